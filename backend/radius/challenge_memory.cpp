#include "backend/radius/challenge_memory.hpp"

#include "radiuslib/attribute/attribute.hpp"

namespace talvane {

bool ChallengeMemory::isFirstPacket(std::string_view state) const {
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

void ChallengeMemory::clearPreviousPacket() {
  std::lock_guard lock(packetMu);
  previousPacket.reset();
}

}  // namespace talvane
