/*
 * Builds a session request from its identifier alone, and reads one from JSON, failing when that
 * key is absent.
 */
#include "idpsdk/ciam/model_radius_create_session_request.hpp"

namespace talvane::ciam {

RadiusCreateSessionRequest NewRadiusCreateSessionRequest(std::string identifier) {
  RadiusCreateSessionRequest request;
  request.SetIdentifier(std::move(identifier));
  return request;
}

Status RadiusCreateSessionRequest::UnmarshalJSON(std::string_view data) {
  return readStrict(data, {"identifier"}, *this);
}

}  // namespace talvane::ciam
