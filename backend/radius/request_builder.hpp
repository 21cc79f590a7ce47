// Building the Access-Request of a RADIUS test from the form the interface
// fills in.
#pragma once

#include <map>
#include <string>

#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane {

// An Access-Request with the extra attributes by dictionary name (those that
// cannot be added are left out) and, last, the State attribute when given.
radius::Packet buildAccessRequest(const std::string& userName, const std::string& password,
                                  const std::map<std::string, std::string>& attributes,
                                  radius::AttributePtr state);

}  // namespace talvane
