/*
 * Keeps the last answer and the last exchange as shared pointers to constant objects, guarded by
 * one mutex. Writers build the new object before locking and then swap the pointer; readers copy
 * what they need, so nothing handed out is tied to the slot.
 */
#include "backend/radius/challenge_memory.hpp"

#include "radiuslib/attribute/attribute.hpp"

namespace talvane {

bool ChallengeMemory::isFirstPacket(std::string_view state) const {
  // An empty text settles the matter without the lock; a follow-up also needs something
  // remembered.
  if (state.empty()) return true;
  std::lock_guard lock(packetMu);
  return previousPacket == nullptr;
}

radius::AttributePtr ChallengeMemory::getPreviousState() const {
  std::lock_guard lock(packetMu);
  if (!previousPacket) return nullptr;
  const radius::AttributePtr state = previousPacket->GetAttribute(radius::kStateType);
  if (!state) return nullptr;
  // A copy with the same octets: adding an attribute to a request changes its
  // dictionary, and the remembered one may be read by other calls meanwhile.
  radius::AttributePtr copy =
      radius::attribute::New(state->Dictionary(), state->VendorID(), state->Type());
  copy->SetData(state->Data());
  return copy;
}

void ChallengeMemory::setPreviousPacket(radius::Packet packet) {
  auto stored = std::make_shared<const radius::Packet>(std::move(packet));
  std::lock_guard lock(packetMu);
  previousPacket = std::move(stored);
}

void ChallengeMemory::setPreviousPacket(radius::Packet packet, RadiusExchange exchange) {
  auto stored = std::make_shared<const radius::Packet>(std::move(packet));
  auto details = std::make_shared<const RadiusExchange>(std::move(exchange));
  // Both pointers change under one lock, so no other call can slip in between and pair this answer
  // with a different exchange.
  std::lock_guard lock(packetMu);
  previousPacket = std::move(stored);
  lastExchange = std::move(details);
}

void ChallengeMemory::clearPreviousPacket() {
  std::lock_guard lock(packetMu);
  previousPacket.reset();
  lastExchange.reset();
}

std::optional<RadiusExchange> ChallengeMemory::getExchange() const {
  std::shared_ptr<const RadiusExchange> details;
  {
    std::lock_guard lock(packetMu);
    // Only the pointer is copied under the lock. The object behind it is constant and kept alive
    // by this reference, so the full copy can wait until the lock is released.
    details = lastExchange;
  }
  if (!details) return std::nullopt;
  return *details;
}

void ChallengeMemory::setExchange(std::optional<RadiusExchange> exchange) {
  std::shared_ptr<const RadiusExchange> details;
  if (exchange) details = std::make_shared<const RadiusExchange>(std::move(*exchange));
  std::lock_guard lock(packetMu);
  lastExchange = std::move(details);
}

}  // namespace talvane
