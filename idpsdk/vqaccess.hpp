// The access object of one IdP appliance: application credentials, realm,
// address, behaviour flags and a ready signed transport, built from a list of
// options and then used through its endpoint methods.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "idpsdk/auth/auth.hpp"
#include "idpsdk/client/client.hpp"
#include "idpsdk/model/response/response.hpp"

namespace talvane::vqaccess {

struct VQAuth {
  std::string ApplicationID;
  std::string ApplicationKey;  // hexadecimal; decoded when a request is signed
  std::string Realm;
};

struct VQBaseURL {
  std::string Appliance;  // host name or address, no scheme or port
  std::string Port;       // decimal text
  bool UseSSL = true;
  bool SelfSigned = false;  // accept the appliance's certificate unverified

  // "https://appliance:port" (nothing in the program needs it).
  std::string ApplianceURL() const;
};

struct VQConfig {
  bool OldIdPSupport = false;  // date in "X-VQ-Date" (older appliance releases)
};

class VQAccess;
using Option = std::function<void(VQAccess&)>;

class VQAccess {
 public:
  VQAuth auth;
  VQBaseURL baseURL;
  VQConfig config;
  std::string requestID;                // fixed request ID; empty: a new one per request
  std::chrono::nanoseconds timeout{0};  // zero or negative: the transport's 30 seconds
  std::string caFile;                   // see WithCAFile
  std::string caFileForTests;           // see WithCAFileForTests
  client::RequestObserver observer;     // see WithRequestObserver

  // Every configuration problem, or none.
  Status validate() const;

  const client::Client& transport() const { return client_; }

  // The endpoints, with this object's transport. The realm is the argument,
  // not the one stored here.
  auth::Answer<response::ResponseObject> ValidateUser(std::string_view realm,
                                                      std::string_view userID) const;
  auth::Answer<response::ResponseObject> ValidateUserByDomain(std::string_view realm,
                                                              std::string_view userID,
                                                              std::string_view password) const;
  auth::Answer<response::ResponseObject> ValidatePin(std::string_view realm,
                                                     std::string_view userID,
                                                     std::string_view pin) const;
  auth::Answer<response::ResponseObject> ValidateYubicoOTP(std::string_view realm,
                                                           std::string_view userID,
                                                           std::string_view otp) const;
  auth::Answer<response::ValidateOTPResponse> ValidateOTP(std::string_view realm,
                                                          std::string_view userID,
                                                          std::string_view otp) const;
  auth::Answer<response::FactorsResponse> GetFactors(std::string_view realm,
                                                     std::string_view userID) const;
  auth::Answer<response::ResponseObject> GetUserProfile(std::string_view realm,
                                                        std::string_view userID) const;

 private:
  friend Result<VQAccess> New(const std::vector<Option>& options);
  client::Client client_;
};

// Defaults (loopback host, port 443, HTTPS with verification), then the
// options in order, then validation ("vqaccess.New: invalid configuration:"
// with one "\n  - " line per problem), the port's parse ("vqaccess.New:
// invalid port: <text>") and the transport's own checks.
Result<VQAccess> New(const std::vector<Option>& options = {});

Option WithHost(std::string host);
Option WithPort(std::int64_t port);
Option WithSSL(bool on);
Option WithSelfSignedCert(bool on);
Option WithRealm(std::string realm);
Option WithAppCredentials(std::string appID, std::string appKey);
Option WithTimeout(std::chrono::nanoseconds limit);
// Not used by the program: older appliances and a fixed request ID.
Option WithOldIdPSupport(bool on);
Option WithRequestID(std::string id);
// Trust the CA certificates in this PEM file besides the system's roots (a
// private CA); empty: the system's roots alone.
Option WithCAFile(std::string path);
// Tests only: trust the roots in this PEM file instead of the system's.
Option WithCAFileForTests(std::string path);
// Sees every request sent (with its string to sign) and its outcome.
Option WithRequestObserver(client::RequestObserver observer);

// Decimal text of n: "0", "-5", "65535".
std::string itoa(std::int64_t n);

}  // namespace talvane::vqaccess
