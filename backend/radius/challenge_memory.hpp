// The challenge memory: the last decoded RADIUS answer, whose State attribute
// the follow-up request of an Access-Challenge sequence carries. Each method
// holds the lock for its own step only, never across network traffic.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/packet/packet.hpp"

namespace talvane {

class ChallengeMemory {
 public:
  // True when the form's state text is empty or nothing is remembered.
  bool isFirstPacket(std::string_view state) const;

  // A copy of the remembered answer's first State attribute, or null.
  radius::AttributePtr getPreviousState() const;

  void setPreviousPacket(radius::Packet packet);

  void clearPreviousPacket();

 private:
  mutable std::mutex packetMu;
  // Never changed once stored: requests only copy its State attribute.
  std::shared_ptr<const radius::Packet> previousPacket;
};

}  // namespace talvane
