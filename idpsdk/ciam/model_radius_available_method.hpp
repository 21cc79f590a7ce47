// An authentication method the user may choose in a challenge.
#pragma once

#include <string>

#include "idpsdk/ciam/utils.hpp"

namespace talvane::ciam {

// Shaped like RadiusAvailableIDP, but with a "label" key where that one has "name". A new field
// needs both a declaration and a line in describe.
class RadiusAvailableMethod : public MappedNullable {
  TALVANE_CIAM_OPTIONAL(std::string, Id)
  TALVANE_CIAM_OPTIONAL(std::string, Label)
  TALVANE_CIAM_OPTIONAL(std::string, Type)

 public:
  MemberMap ToMap() const override { return collectMembers(*this); }
  std::string MarshalJSON() const { return encodeJson(Json(ToMap())); }
  bool operator==(const RadiusAvailableMethod&) const = default;

  // The non-const reference lets a visitor assign members as well as read them.
  template <class Fields>
  friend void describe(RadiusAvailableMethod& m, Fields& f) {
    f("id", m.Id_);
    f("label", m.Label_);
    f("type", m.Type_);
  }
};

}  // namespace talvane::ciam
