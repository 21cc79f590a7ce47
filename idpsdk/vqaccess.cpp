/*
 * Builds an access object from a list of options and forwards its calls to the free functions of
 * auth and factors. New starts from defaults, applies the options in order, validates the result,
 * parses the port and copies the settings into a transport configuration. The transport made from
 * it ends up in client_, which the forwarding methods pass along with their arguments. Options
 * therefore only fill in fields; nothing is checked until New has run them all.
 */
#include "idpsdk/vqaccess.hpp"

#include <fmt/format.h>

#include <charconv>

#include "idpsdk/factors/factors.hpp"

namespace talvane::vqaccess {
namespace {

// Base-10 with an optional sign; leading zeros allowed, nothing else.
std::optional<std::int64_t> parsePort(std::string_view text) {
  // "+443" and "0443" both give 443, while " 443" and "443x" give no value. The only range limit
  // here is that of a signed 64-bit integer.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Rejects an empty text, a lone sign and a doubled one such as "+-5".
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  // Parsed as its magnitude so that the most negative number fits.
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // The error code catches a number beyond 64 bits. The end pointer catches trailing characters:
  // "443x" parses as 443 without an error but stops at the x.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The negative side reaches one further: 9223372036854775808 is accepted only with a minus sign.
  const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
  if (magnitude > limit) return std::nullopt;
  // Subtracting while still unsigned wraps around instead of overflowing, which matters for the
  // most negative number, whose magnitude has no signed counterpart.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::string VQBaseURL::ApplianceURL() const {
  return fmt::format("{}://{}:{}", UseSSL ? "https" : "http", Appliance, Port);
}

std::string itoa(std::int64_t n) { return std::to_string(n); }

// Gathers all problems before failing, so the caller sees them in one message, one line each. The
// port is not covered here; New parses it afterwards.
Status VQAccess::validate() const {
  std::string problems;
  const auto check = [&](bool failed, std::string_view message) {
    if (failed) problems += fmt::format("\n  - {}", message);
  };
  check(auth.ApplicationID.empty(), "ApplicationID (appID) must not be empty");
  check(auth.ApplicationKey.empty(), "ApplicationKey (appKey) must not be empty");
  check(baseURL.Appliance.empty(), "Appliance host must not be empty");
  check(auth.Realm.empty(), "Realm must not be empty");
  if (problems.empty()) return {};
  return fail("vqaccess.New: invalid configuration:" + problems);
}

Result<VQAccess> New(const std::vector<Option>& options) {
  VQAccess access;
  access.baseURL.Appliance = "localhost";
  access.baseURL.Port = "443";
  for (const auto& option : options) {
    // A later option overwrites an earlier one for the same field. An empty option is skipped,
    // because calling an empty std::function throws.
    if (option) option(access);
  }
  if (auto valid = access.validate(); !valid) return fail(valid.error());
  // Parsed only after validation, so missing fields are reported ahead of a bad port.
  const auto port = parsePort(access.baseURL.Port);
  if (!port) return fail("vqaccess.New: invalid port: " + access.baseURL.Port);

  client::Config cfg;
  cfg.AppID = access.auth.ApplicationID;
  cfg.AppKey = access.auth.ApplicationKey;
  cfg.Host = access.baseURL.Appliance;
  cfg.Port = *port;
  cfg.UseSSL = access.baseURL.UseSSL;
  cfg.SelfSigned = access.baseURL.SelfSigned;
  cfg.Realm = access.auth.Realm;
  cfg.IsLegacyIdP = access.config.OldIdPSupport;
  cfg.RequestID = access.requestID;
  cfg.Timeout = access.timeout;
  cfg.CAFile = access.caFile;
  cfg.CAFileForTests = access.caFileForTests;
  cfg.Observer = access.observer;
  // cfg is moved from here and must not be read afterwards.
  auto transport = client::New(std::move(cfg));
  if (!transport) return fail(transport.error());
  // Stored last, so an object handed to the caller has gone through validation and holds its
  // transport.
  access.client_ = std::move(*transport);
  return access;
}

Option WithHost(std::string host) {
  // The option owns its text and copies it on each call instead of moving it out, so the same
  // option can serve several calls of New. The other text options work the same way.
  return [host = std::move(host)](VQAccess& a) { a.baseURL.Appliance = host; };
}
Option WithPort(std::int64_t port) {
  // Kept as text: 8443 becomes "8443", which New turns back into a number.
  return [port](VQAccess& a) { a.baseURL.Port = itoa(port); };
}
Option WithSSL(bool on) {
  return [on](VQAccess& a) { a.baseURL.UseSSL = on; };
}
Option WithSelfSignedCert(bool on) {
  return [on](VQAccess& a) { a.baseURL.SelfSigned = on; };
}
Option WithRealm(std::string realm) {
  return [realm = std::move(realm)](VQAccess& a) { a.auth.Realm = realm; };
}
Option WithAppCredentials(std::string appID, std::string appKey) {
  return [appID = std::move(appID), appKey = std::move(appKey)](VQAccess& a) {
    a.auth.ApplicationID = appID;
    a.auth.ApplicationKey = appKey;
  };
}
Option WithTimeout(std::chrono::nanoseconds limit) {
  return [limit](VQAccess& a) { a.timeout = limit; };
}
Option WithOldIdPSupport(bool on) {
  return [on](VQAccess& a) { a.config.OldIdPSupport = on; };
}
Option WithRequestID(std::string id) {
  return [id = std::move(id)](VQAccess& a) { a.requestID = id; };
}
Option WithCAFile(std::string path) {
  return [path = std::move(path)](VQAccess& a) { a.caFile = path; };
}
Option WithCAFileForTests(std::string path) {
  // Fills a different field from WithCAFile, so neither option overwrites the other and both paths
  // reach the transport configuration.
  return [path = std::move(path)](VQAccess& a) { a.caFileForTests = path; };
}
Option WithRequestObserver(client::RequestObserver observer) {
  return [observer = std::move(observer)](VQAccess& a) { a.observer = observer; };
}

auth::Answer<response::ResponseObject> VQAccess::ValidateUser(std::string_view realm,
                                                              std::string_view userID) const {
  // The realm is passed on as the caller gave it, with no fallback here to the one set by
  // WithRealm, which goes to the transport configuration. The methods below do the same.
  return auth::ValidateUser(client_, realm, userID);
}
auth::Answer<response::ResponseObject> VQAccess::ValidateUserByDomain(
    std::string_view realm, std::string_view userID, std::string_view password) const {
  return auth::ValidateUserByDomain(client_, realm, userID, password);
}
auth::Answer<response::ResponseObject> VQAccess::ValidatePin(std::string_view realm,
                                                             std::string_view userID,
                                                             std::string_view pin) const {
  return auth::ValidatePin(client_, realm, userID, pin);
}
auth::Answer<response::ResponseObject> VQAccess::ValidateYubicoOTP(std::string_view realm,
                                                                   std::string_view userID,
                                                                   std::string_view otp) const {
  return auth::ValidateYubicoOTP(client_, realm, userID, otp);
}
auth::Answer<response::ValidateOTPResponse> VQAccess::ValidateOTP(std::string_view realm,
                                                                  std::string_view userID,
                                                                  std::string_view otp) const {
  return auth::ValidateOTP(client_, realm, userID, otp);
}
auth::Answer<response::FactorsResponse> VQAccess::GetFactors(std::string_view realm,
                                                             std::string_view userID) const {
  return auth::GetFactors(client_, realm, userID);
}
auth::Answer<response::ResponseObject> VQAccess::GetUserProfile(std::string_view realm,
                                                                std::string_view userID) const {
  // Goes to the factors functions, unlike GetFactors, which goes to auth.
  return factors::GetUserProfile(client_, realm, userID);
}

}  // namespace talvane::vqaccess
