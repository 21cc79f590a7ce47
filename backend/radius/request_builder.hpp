// Building the Access-Request of a RADIUS test from the form the interface
// fills in.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "backend/radius/models.hpp"
#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane {

// An Access-Request with the extra attributes by dictionary name and, last,
// the State attribute when given. An attribute whose name the dictionary does
// not know or whose value cannot be encoded is left out, and named with the
// reason in `leftOut` when given. `dictionary` is the built-in one when null;
// a LayeredDictionary types the names of its file.
// Adds the extra attributes by dictionary name to any request, the same way.
void addExtraAttributes(radius::Packet& request,
                        const std::map<std::string, std::string>& attributes,
                        std::vector<RadiusLeftOutAttribute>* leftOut = nullptr);

radius::Packet buildAccessRequest(const std::string& userName, const std::string& password,
                                  const std::map<std::string, std::string>& attributes,
                                  radius::AttributePtr state,
                                  std::vector<RadiusLeftOutAttribute>* leftOut = nullptr,
                                  radius::DictionaryPtr dictionary = nullptr);

}  // namespace talvane
