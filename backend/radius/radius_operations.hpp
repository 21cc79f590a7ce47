// The RADIUS test operations: one Access-Request per call, following
// challenge sequences through the remembered answer's State; the details of
// the last exchange; and a Status-Server probe of a server.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "backend/presets/preset_operations.hpp"
#include "backend/radius/accounting.hpp"
#include "backend/radius/challenge_memory.hpp"
#include "backend/radius/dictionary_setting.hpp"
#include "backend/radius/dynamic_authorization.hpp"
#include "backend/radius/models.hpp"
#include "common/error.hpp"

namespace talvane {

class RadiusOperations {
 public:
  // With `presets`, the dictionary file of the preferences is read on first
  // use; without, only the built-in dictionary and SetRadiusDictionary's.
  explicit RadiusOperations(PresetOperations* presets = nullptr) : presets_(presets) {}

  // Sends the form's Access-Request and remembers the answer. A non-empty
  // form State carries the remembered answer's State attribute.
  Result<RadiusResponse> Auth(AuthRequestForm form);
  // Forgets the remembered answer and the last exchange; answers
  // "Package Cleared!".
  std::string ClearPacket();
  // The last Auth exchange: none before the first request, after
  // ClearPacket, or when the last Auth failed before sending anything.
  std::optional<RadiusExchange> GetRadiusExchange() const;
  // Sends the form's Accounting-Request (RFC 2866) to its accounting port.
  // A server that does not answer is a result with a diagnosis; only bad
  // input fails. Leaves the remembered answer and the last exchange alone.
  Result<RadiusAccountingResult> Accounting(AccountingRequestForm form);
  // Sends one Status-Server request (RFC 5997) to the form's server. A server
  // that does not answer is a result (not reachable, with a diagnosis); only
  // bad input fails. Leaves the remembered answer and the last exchange alone.
  Result<RadiusProbeResult> CheckRadiusServer(RadiusProbeForm form);
  // The BlastRADIUS (CVE-2024-3596) posture of the form's server for this
  // client: an Access-Request without Message-Authenticator, one with it (for
  // a made-up user with a random password), then a Status-Server request,
  // and one finding each. Silence is a finding; only bad input fails. Leaves
  // the remembered answer and the last exchange alone.
  Result<RadiusPosture> CheckRadiusPosture(RadiusProbeForm form);
  // Sends one CoA-Request or Disconnect-Request (RFC 5176) to the form's NAS
  // with the session identifiers and extra attributes. A NAS that does not
  // answer is a result (with a diagnosis); only bad input fails. Leaves the
  // remembered answer and the last exchange alone.
  Result<DynamicAuthorizationResult> SendDynamicAuthorization(DynamicAuthorizationForm form);

  // The dictionary file in use, what it adds, and why it failed to load.
  RadiusDictionaryState GetRadiusDictionary();
  // Names the dictionary file ("" for none), keeps it in the preferences and
  // reads it. A file that does not load is a state with its error, the
  // built-in dictionary staying in use; only failing to store the preference
  // fails.
  Result<RadiusDictionaryState> SetRadiusDictionary(std::string path);

  ChallengeMemory& memory() { return memory_; }

 private:
  // The dictionary in use, reading the preferences' file the first time.
  radius::DictionaryPtr dictionary();

  ChallengeMemory memory_;
  PresetOperations* presets_;
  std::once_flag preferenceRead_;
  DictionarySetting dictionary_;
};

}  // namespace talvane
