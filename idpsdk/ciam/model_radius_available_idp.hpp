// An identity provider the user may choose in a challenge.
#pragma once

#include <string>

#include "idpsdk/ciam/utils.hpp"

namespace talvane::ciam {

// describe pairs each stored member with its JSON key, so a new field needs a line there as well
// as its declaration. MarshalJSON encodes the map that ToMap returns.
class RadiusAvailableIDP : public MappedNullable {
  TALVANE_CIAM_OPTIONAL(std::string, Id)
  TALVANE_CIAM_OPTIONAL(std::string, Name)
  TALVANE_CIAM_OPTIONAL(std::string, Type)

 public:
  MemberMap ToMap() const override { return collectMembers(*this); }
  std::string MarshalJSON() const { return encodeJson(Json(ToMap())); }
  bool operator==(const RadiusAvailableIDP&) const = default;

  // The model is taken by non-const reference.
  template <class Fields>
  friend void describe(RadiusAvailableIDP& m, Fields& f) {
    f("id", m.Id_);
    f("name", m.Name_);
    f("type", m.Type_);
  }
};

}  // namespace talvane::ciam
