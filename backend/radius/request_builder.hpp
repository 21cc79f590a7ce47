// Building the requests of a RADIUS test from the forms the interface fills
// in.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "backend/radius/models.hpp"
#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane {

// Appends the extra attributes by the request's dictionary names (a
// LayeredDictionary types the names of its file). An attribute whose name the
// dictionary does not know or whose value cannot be encoded is left out, and
// named with the reason in `leftOut` when given.
void addExtraAttributes(radius::Packet& request,
                        const std::map<std::string, std::string>& attributes,
                        std::vector<RadiusLeftOutAttribute>* leftOut);

// An Access-Request with the extra attributes and, last, the State attribute
// when given. `dictionary` is the built-in one when null.
radius::Packet buildAccessRequest(const std::string& userName, const std::string& password,
                                  const std::map<std::string, std::string>& attributes,
                                  radius::AttributePtr state,
                                  std::vector<RadiusLeftOutAttribute>* leftOut = nullptr,
                                  radius::DictionaryPtr dictionary = nullptr);

}  // namespace talvane
