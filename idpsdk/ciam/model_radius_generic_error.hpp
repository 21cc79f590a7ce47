// The body of a 400 or 404 answer of the session service.
#pragma once

#include <string>

#include "idpsdk/ciam/utils.hpp"

namespace talvane::ciam {

// describe ties each member to its JSON key; error_code and error_hint differ from the member
// names in spelling, so the strings must be kept as they are. MarshalJSON goes through ToMap.
class RadiusGenericError : public MappedNullable {
  TALVANE_CIAM_OPTIONAL(std::string, Error)
  TALVANE_CIAM_OPTIONAL(std::string, ErrorCode)
  TALVANE_CIAM_OPTIONAL(std::string, ErrorHint)

 public:
  MemberMap ToMap() const override { return collectMembers(*this); }
  std::string MarshalJSON() const { return encodeJson(Json(ToMap())); }
  bool operator==(const RadiusGenericError&) const = default;

  template <class Fields>
  friend void describe(RadiusGenericError& m, Fields& f) {
    f("error", m.Error_);
    f("error_code", m.ErrorCode_);
    f("error_hint", m.ErrorHint_);
  }
};

}  // namespace talvane::ciam
