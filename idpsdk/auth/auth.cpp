/*
 * Turns each validation call into one HTTP exchange through the caller's client. The four calls on
 * the auth path differ only in the body they build and share postAuth to send it, while the
 * one-time password check and the factor list use paths of their own. Realm and user ID are
 * escaped as a path is built; bodies take the user ID unescaped. No state is kept between calls.
 */
#include "idpsdk/auth/auth.hpp"

#include <fmt/format.h>

#include "common/json.hpp"
#include "idpsdk/http/http.hpp"
#include "idpsdk/model/request/request.hpp"

namespace talvane::vqaccess::auth {
namespace {

// The YubiKey call's body: every member written, also when empty, and the
// one-time password under "otp" rather than "token".
struct yubicoRequest {
  std::string UserID;
  std::string Type;
  std::string Token;
};
// Names the keys in the order in which they appear in the body: user_id, type, otp.
template <class Fields>
void describe(yubicoRequest& r, Fields& f) {
  f("user_id", r.UserID);
  f("type", r.Type);
  f("otp", r.Token);
}

// A template because the YubiKey body and AuthRequest are unrelated types that share only the path
// and the answer record.
template <class Request>
Answer<response::ResponseObject> postAuth(const client::Client& c, std::string_view realm,
                                          const Request& body) {
  response::ResponseObject out;
  // Post fills the record in place, so the record may be moved into the pair only after this line.
  Status status = c.Post(authPath(realm), &body, &out);
  return {std::move(out), std::move(status)};
}

// Leaves Token unset, so ValidateUser sends no token key at all. A caller that assigns it gets the
// key even for an empty secret: password "" is sent as "token":"".
request::AuthRequest authRequest(std::string_view userID, std::string_view type) {
  request::AuthRequest r;
  r.UserID = std::string(userID);
  r.Type = std::string(type);
  return r;
}

}  // namespace

// Escaping keeps a slash in the realm from adding a path level: "r/1" gives "/r%2F1/api/v1/auth".
std::string authPath(std::string_view realm) {
  return fmt::format("/{}/api/v1/auth", http::escapePathSegment(realm));
}

std::string factorsPath(std::string_view realm, std::string_view userID) {
  return fmt::format("/{}/api/v1/users/{}/factors", http::escapePathSegment(realm),
                     http::escapePathSegment(userID));
}

Answer<response::ResponseObject> ValidateUser(const client::Client& c, std::string_view realm,
                                              std::string_view userID) {
  return postAuth(c, realm, authRequest(userID, "user_id"));
}

Answer<response::ResponseObject> ValidateUserByDomain(const client::Client& c,
                                                      std::string_view realm,
                                                      std::string_view userID,
                                                      std::string_view password) {
  auto body = authRequest(userID, "password");
  body.Token = std::string(password);
  return postAuth(c, realm, body);
}

Answer<response::ResponseObject> ValidatePin(const client::Client& c, std::string_view realm,
                                             std::string_view userID, std::string_view pin) {
  auto body = authRequest(userID, "pin");
  body.Token = std::string(pin);
  return postAuth(c, realm, body);
}

Answer<response::ResponseObject> ValidateYubicoOTP(const client::Client& c, std::string_view realm,
                                                   std::string_view userID, std::string_view otp) {
  return postAuth(c, realm, yubicoRequest{std::string(userID), "yubikey", std::string(otp)});
}

Answer<response::ValidateOTPResponse> ValidateOTP(const client::Client& c, std::string_view realm,
                                                  std::string_view userID, std::string_view otp) {
  request::ValidateOTPRequest body;
  body.UserID = std::string(userID);
  body.OTP = std::string(otp);
  response::ValidateOTPResponse out;
  // Does not go through postAuth, since both the path and the record type differ.
  Status status =
      c.Post(fmt::format("/{}/api/v1/otp/validate", http::escapePathSegment(realm)), &body, &out);
  return {std::move(out), std::move(status)};
}

Answer<response::FactorsResponse> GetFactors(const client::Client& c, std::string_view realm,
                                             std::string_view userID) {
  response::FactorsResponse out;
  Status status = c.Get(factorsPath(realm, userID), &out);
  return {std::move(out), std::move(status)};
}

}  // namespace talvane::vqaccess::auth
