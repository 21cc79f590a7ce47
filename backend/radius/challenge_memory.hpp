// The challenge memory: the last decoded RADIUS answer, whose State attribute
// the follow-up request of an Access-Challenge sequence carries, and the
// details of the last exchange. Each method holds the lock for its own step
// only, never across network traffic.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "backend/radius/models.hpp"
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
  // Remembers the answer together with the exchange that brought it.
  void setPreviousPacket(radius::Packet packet, RadiusExchange exchange);
  // Forgets the remembered answer and the last exchange.
  void clearPreviousPacket();

  // The last exchange's details, or none.
  std::optional<RadiusExchange> getExchange() const;
  // Replaces the last exchange (none: no request went out); the remembered
  // answer stays.
  void setExchange(std::optional<RadiusExchange> exchange);

 private:
  mutable std::mutex packetMu;
  // Never changed once stored: requests only copy its State attribute.
  std::shared_ptr<const radius::Packet> previousPacket;
  // Copied out, never changed once stored.
  std::shared_ptr<const RadiusExchange> lastExchange;
};

}  // namespace talvane
