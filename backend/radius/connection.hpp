// The server a RADIUS test talks to and how it tries: the connection fields of
// the Auth, Status-Server and Accounting forms, defaults put in and checked the same way
// for each before anything is sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "backend/radius/models.hpp"
#include "common/error.hpp"
#include "radiuslib/client/client.hpp"

namespace talvane {

struct AccountingRequestForm;

inline constexpr std::int64_t kMaxAttempts = 100;

// What an empty host, port, time-out or retries field takes.
inline constexpr std::string_view kDefaultHost = "127.0.0.1";
inline constexpr std::string_view kDefaultPort = "1812";
inline constexpr std::string_view kDefaultTimeout = "10";
inline constexpr std::string_view kDefaultRetries = "3";

// Told apart so that Auth can log it in its own words.
inline const ErrorKind kEmptySharedSecret{"shared secret cannot be empty"};

struct RadiusConnection {
  std::string Host;
  std::uint16_t Port = 0;
  std::string SharedSecret;
  std::chrono::seconds Timeout{0};  // per attempt, 1 to 600
  std::int64_t Attempts = 0;        // 1 to 100
  bool MessageAuthenticator = false;
};

// Empty fields take their defaults; a secret is required,
// the port is 1 to 65535. A Status-Server request always carries
// Message-Authenticator (RFC 5997 §3).
Result<RadiusConnection> connectionOf(const AuthRequestForm& form);
Result<RadiusConnection> connectionOf(const RadiusProbeForm& form);
// The accounting port field is 1813 when empty.
Result<RadiusConnection> connectionOf(const AccountingRequestForm& form);

radius::Client newRadiusClient(const RadiusConnection& connection);

// Puts the defaults into the form's empty connection fields, for a caller
// that shows them.
void prepareValues(AuthRequestForm& form);

}  // namespace talvane
