// Building the RADIUS client and the Access-Request of a RADIUS test from the
// form the interface fills in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backend/radius/models.hpp"
#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/client/client.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane {

// Puts "127.0.0.1", "1812", "10" and "3" into an empty host, port, time-out
// and attempt count.
void prepareValues(AuthRequestForm& form);

// The number a field holds as decimal text (optional sign, digits), or 0.
std::int64_t portInt(const AuthRequestForm& form);
std::int64_t timeoutInt(const AuthRequestForm& form);
std::int64_t retriesInt(const AuthRequestForm& form);

// An Access-Request with the extra attributes by dictionary name and, last,
// the State attribute when given. An attribute whose name the dictionary does
// not know or whose value cannot be encoded is left out, and named with the
// reason in `leftOut` when given.
radius::Packet buildAccessRequest(const std::string& userName, const std::string& password,
                                  const std::map<std::string, std::string>& attributes,
                                  radius::AttributePtr state,
                                  std::vector<RadiusLeftOutAttribute>* leftOut = nullptr);

// A client for the form's server with its port, per-attempt time-out in
// seconds and attempt count.
radius::Client newRadiusClient(const AuthRequestForm& form);

}  // namespace talvane
