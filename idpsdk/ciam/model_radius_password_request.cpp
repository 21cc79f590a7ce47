/*
 * Builds a password body, writes it as JSON and reads it back strictly.
 */
#include "idpsdk/ciam/model_radius_password_request.hpp"

namespace talvane::ciam {

RadiusPasswordRequest NewRadiusPasswordRequest(std::string password) {
  RadiusPasswordRequest request;
  request.SetPassword(std::move(password));
  return request;
}

std::string RadiusPasswordRequest::MarshalJSON() const {
  Json body = Json::object();
  // Set directly, without ToMap, so the key is written even for an empty password.
  body["password"] = Password_;
  return encodeJson(body);
}

Status RadiusPasswordRequest::UnmarshalJSON(std::string_view data) {
  return readStrict(data, {"password"}, *this);
}

}  // namespace talvane::ciam
