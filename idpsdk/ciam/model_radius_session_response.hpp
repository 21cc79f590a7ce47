// The answer of both session operations: the session's state, a challenge or
// a final result with the user's data and RADIUS attributes.
#pragma once

#include <string>

#include "idpsdk/ciam/model_radius_challenge.hpp"
#include "idpsdk/ciam/model_radius_user.hpp"
#include "idpsdk/ciam/utils.hpp"

namespace talvane::ciam {

// Keeps each field of the answer as an optional, so a field that was left out stays distinct from
// one that came empty. `describe` ties the JSON keys to the members, and ToMap, which MarshalJSON
// builds on, gathers the set ones through it.
class RadiusSessionResponse : public MappedNullable {
  // The macro ends in a private section, so `public:` must be stated again before the methods
  // below.
  TALVANE_CIAM_OPTIONAL(RadiusChallenge, Challenge)
  TALVANE_CIAM_OPTIONAL(std::string, Message)
  TALVANE_CIAM_OPTIONAL(AttributeMap, RadiusAttributes)
  TALVANE_CIAM_OPTIONAL(std::string, RejectReason)
  TALVANE_CIAM_OPTIONAL(std::string, SessionId)
  TALVANE_CIAM_OPTIONAL(std::string, State)
  TALVANE_CIAM_OPTIONAL(std::string, Status)
  TALVANE_CIAM_OPTIONAL(RadiusUser, User)

 public:
  MemberMap ToMap() const override { return collectMembers(*this); }
  std::string MarshalJSON() const { return encodeJson(Json(ToMap())); }
  bool operator==(const RadiusSessionResponse&) const = default;

  template <class Fields>
  friend void describe(RadiusSessionResponse& m, Fields& f) {
    f("challenge", m.Challenge_);
    f("message", m.Message_);
    f("radius_attributes", m.RadiusAttributes_);
    f("reject_reason", m.RejectReason_);
    f("session_id", m.SessionId_);
    f("state", m.State_);
    f("status", m.Status_);
    f("user", m.User_);
  }
};

}  // namespace talvane::ciam
