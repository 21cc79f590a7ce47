// What the session service asks for next (a password, a method choice, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "idpsdk/ciam/model_radius_available_idp.hpp"
#include "idpsdk/ciam/model_radius_available_method.hpp"
#include "idpsdk/ciam/utils.hpp"

namespace talvane::ciam {

// The two list members hold models that bring their own describe, while the others are plain
// values. Each member is tied to its snake_case JSON key in describe below, so a new field must be
// added in both places.
class RadiusChallenge : public MappedNullable {
  TALVANE_CIAM_OPTIONAL(std::string, Action)
  TALVANE_CIAM_OPTIONAL(std::vector<RadiusAvailableIDP>, AvailableIdps)
  TALVANE_CIAM_OPTIONAL(std::vector<RadiusAvailableMethod>, AvailableMethods)
  TALVANE_CIAM_OPTIONAL(bool, CanChangeMethod)
  TALVANE_CIAM_OPTIONAL(std::string, Message)
  TALVANE_CIAM_OPTIONAL(int64_t, PollIntervalSeconds)
  TALVANE_CIAM_OPTIONAL(int64_t, PollTimeoutSeconds)
  TALVANE_CIAM_OPTIONAL(int64_t, RemainingAttempts)
  TALVANE_CIAM_OPTIONAL(std::string, Symbol)

 public:
  MemberMap ToMap() const override { return collectMembers(*this); }
  std::string MarshalJSON() const { return encodeJson(Json(ToMap())); }
  // Lists compare element by element in order, so the same methods in another order make two
  // challenges unequal.
  bool operator==(const RadiusChallenge&) const = default;

  // The key strings are the wire names; changing one changes the JSON, not just a label in the
  // code.
  template <class Fields>
  friend void describe(RadiusChallenge& m, Fields& f) {
    f("action", m.Action_);
    f("available_idps", m.AvailableIdps_);
    f("available_methods", m.AvailableMethods_);
    f("can_change_method", m.CanChangeMethod_);
    f("message", m.Message_);
    f("poll_interval_seconds", m.PollIntervalSeconds_);
    f("poll_timeout_seconds", m.PollTimeoutSeconds_);
    f("remaining_attempts", m.RemainingAttempts_);
    f("symbol", m.Symbol_);
  }
};

}  // namespace talvane::ciam
