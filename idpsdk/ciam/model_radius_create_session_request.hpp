// The body that opens a RADIUS session for a user identifier.
#pragma once

#include <string>
#include <string_view>

#include "common/error.hpp"
#include "idpsdk/ciam/utils.hpp"

namespace talvane::ciam {

class RadiusCreateSessionRequest : public MappedNullable {
  TALVANE_CIAM_OPTIONAL(std::string, CallingStationId)
  TALVANE_CIAM_OPTIONAL(std::string, ClientIp)
  TALVANE_CIAM_REQUIRED(std::string, Identifier)
  TALVANE_CIAM_OPTIONAL(std::string, IdpId)
  TALVANE_CIAM_OPTIONAL(std::string, NasIdentifier)
  TALVANE_CIAM_OPTIONAL(std::string, NasIp)
  TALVANE_CIAM_OPTIONAL(std::string, Protocol)

 public:
  MemberMap ToMap() const override { return collectMembers(*this); }
  std::string MarshalJSON() const { return encodeJson(Json(ToMap())); }
  // Strict read: "identifier" must be present (null counts as present and
  // reads as empty), and a key that is no member fails. On failure the
  // model is left unchanged.
  Status UnmarshalJSON(std::string_view data);
  bool operator==(const RadiusCreateSessionRequest&) const = default;

  template <class Fields>
  friend void describe(RadiusCreateSessionRequest& m, Fields& f) {
    f("calling_station_id", m.CallingStationId_);
    f("client_ip", m.ClientIp_);
    f("identifier", m.Identifier_);
    f("idp_id", m.IdpId_);
    f("nas_identifier", m.NasIdentifier_);
    f("nas_ip", m.NasIp_);
    f("protocol", m.Protocol_);
  }
};

// A request with the identifier set and nothing else.
RadiusCreateSessionRequest NewRadiusCreateSessionRequest(std::string identifier);

}  // namespace talvane::ciam
