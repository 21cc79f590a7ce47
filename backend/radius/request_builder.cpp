#include "backend/radius/request_builder.hpp"

#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/access.hpp"

namespace talvane {

radius::Packet buildAccessRequest(const std::string& userName, const std::string& password,
                                  const std::map<std::string, std::string>& attributes,
                                  radius::AttributePtr state) {
  radius::Packet request =
      radius::packet::NewAccessRequest(userName, password, radius::DefaultDictionary());
  for (const auto& [name, value] : attributes) {
    (void)request.AddAttributeByName(name, value);  // what does not fit is left out
  }
  if (state) request.AddAttribute(std::move(state));
  return request;
}

}  // namespace talvane
