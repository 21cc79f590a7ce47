// The server a RADIUS test talks to and how it tries: the connection fields of
// the Auth and Status-Server forms, defaults put in and checked the same way
// for both before anything is sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "backend/radius/models.hpp"
#include "common/error.hpp"
#include "radiuslib/client/client.hpp"

namespace talvane {

inline constexpr std::int64_t kMaxAttempts = 100;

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

// Empty fields take "127.0.0.1", "1812", "10" and "3"; a secret is required,
// the port is 1 to 65535. A Status-Server request always carries
// Message-Authenticator (RFC 5997 §3).
Result<RadiusConnection> connectionOf(const AuthRequestForm& form);
Result<RadiusConnection> connectionOf(const RadiusProbeForm& form);

// A bare IPv6 literal host is taken as if written in brackets.
radius::Client newRadiusClient(const RadiusConnection& connection);

}  // namespace talvane
