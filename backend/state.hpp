// The remembered RADIUS response: one process-wide slot holding the last
// decoded answer, whose State attribute a follow-up request of a challenge
// sequence carries. Each function holds the lock for its own step only.
#pragma once

#include <string_view>

#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane {

// True when the form's state text is empty or nothing is remembered.
bool isFirstPacket(std::string_view state);

// A copy of the remembered answer's first State attribute, or null.
radius::AttributePtr getPreviousState();

void setPreviousPacket(radius::Packet packet);

void clearPreviousPacket();

}  // namespace talvane
