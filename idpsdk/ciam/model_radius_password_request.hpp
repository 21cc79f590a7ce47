// The body that answers a password challenge.
#pragma once

#include <string>
#include <string_view>

#include "common/error.hpp"
#include "idpsdk/ciam/utils.hpp"

namespace talvane::ciam {

class RadiusPasswordRequest : public MappedNullable {
  TALVANE_CIAM_REQUIRED(std::string, Password)

 public:
  MemberMap ToMap() const override { return collectMembers(*this); }
  std::string MarshalJSON() const;
  // Strict read: "password" must be present (null reads as empty), and a key
  // that is no member fails. On failure the model is left unchanged.
  Status UnmarshalJSON(std::string_view data);
  bool operator==(const RadiusPasswordRequest&) const = default;

  template <class Fields>
  friend void describe(RadiusPasswordRequest& m, Fields& f) {
    f("password", m.Password_);
  }
};

RadiusPasswordRequest NewRadiusPasswordRequest(std::string password);

}  // namespace talvane::ciam
