// The RADIUS test operations: one Access-Request per call, following
// challenge sequences through the remembered answer's State.
#pragma once

#include <string>

#include "backend/radius/challenge_memory.hpp"
#include "backend/radius/models.hpp"
#include "common/error.hpp"

namespace talvane {

class RadiusOperations {
 public:
  // Sends the form's Access-Request and remembers the answer. A non-empty
  // form State carries the remembered answer's State attribute.
  Result<RadiusResponse> Auth(AuthRequestForm form);
  // Forgets the remembered answer; answers "Package Cleared!".
  std::string ClearPacket();

  ChallengeMemory& memory() { return memory_; }

 private:
  ChallengeMemory memory_;
};

}  // namespace talvane
