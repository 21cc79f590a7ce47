// The user a session resolved to, with the data the service releases for it.
#pragma once

#include <string>
#include <vector>

#include "idpsdk/ciam/utils.hpp"

namespace talvane::ciam {

// Stores the user's data as optionals and writes only those that are set, since collectMembers
// skips an empty optional while visiting `describe`. Equality compares the optionals too, so a
// user with an empty group list differs from one with none.
class RadiusUser : public MappedNullable {
  TALVANE_CIAM_OPTIONAL(AttributeMap, Attributes)
  TALVANE_CIAM_OPTIONAL(std::string, Email)
  TALVANE_CIAM_OPTIONAL(std::vector<std::string>, Groups)
  TALVANE_CIAM_OPTIONAL(std::string, Id)
  TALVANE_CIAM_OPTIONAL(std::string, Identifier)
  TALVANE_CIAM_OPTIONAL(std::string, IdpId)
  TALVANE_CIAM_OPTIONAL(std::string, IdpType)
  TALVANE_CIAM_OPTIONAL(std::string, PhoneNumber)

 public:
  MemberMap ToMap() const override { return collectMembers(*this); }
  std::string MarshalJSON() const { return encodeJson(Json(ToMap())); }
  bool operator==(const RadiusUser&) const = default;

  // Takes the model non-const so that a visitor may also fill the members.
  template <class Fields>
  friend void describe(RadiusUser& m, Fields& f) {
    f("attributes", m.Attributes_);
    f("email", m.Email_);
    f("groups", m.Groups_);
    f("id", m.Id_);
    f("identifier", m.Identifier_);
    f("idp_id", m.IdpId_);
    f("idp_type", m.IdpType_);
    f("phone_number", m.PhoneNumber_);
  }
};

}  // namespace talvane::ciam
