// The CIAM test operations: liveness probe, session creation and password
// submission against the CIAM service of a stored preset. Every call reads
// its preset, requests its own token (unless given one) and builds its own
// HTTP and API clients; nothing is kept between calls.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "backend/ciam/ciam_client.hpp"
#include "backend/ciam/models.hpp"
#include "backend/presets/preset_operations.hpp"
#include "common/error.hpp"

namespace talvane {

class CiamOperations {
 public:
  explicit CiamOperations(PresetOperations& presets) : presets_(presets) {}

  // GET <service>/alive: "<code> <reason>\n\n<body>", the body re-indented
  // with sorted members when it is JSON, else as received. Every status is an
  // answer; only a transport failure is an error.
  Result<std::string> CiamAlive(const std::string& presetName);

  // Opens a session for the identifier. A null token means: request one
  // first; a given token (even empty) is used as it is.
  Result<CiamSessionResult> CiamCreateSession(const std::string& presetName,
                                              CiamCreateSessionRequest request,
                                              std::optional<std::string> token);

  // Opens a session and, when it asks for a password ("prompt_password"),
  // submits `password`; any other challenge fails with "unexpected challenge
  // action: %q".
  Result<CiamSessionResult> CiamSubmitPassword(const std::string& presetName,
                                               const std::string& identifier,
                                               const std::string& password);

  // The same three against the service settings given rather than a stored
  // preset (the command line's options); `presetName` is the name the log shows.
  Result<std::string> CiamAliveWith(const CiamConfig& settings);
  Result<CiamSessionResult> CiamCreateSessionWith(const CiamConfig& settings,
                                                  std::string_view presetName,
                                                  CiamCreateSessionRequest request,
                                                  std::optional<std::string> token);
  Result<CiamSessionResult> CiamSubmitPasswordWith(const CiamConfig& settings,
                                                   std::string_view presetName,
                                                   const std::string& identifier,
                                                   const std::string& password);

  // The last operation's exchanges with the service, masked.
  CiamExchange GetCiamExchange() const;

  // The local address sent as client and NAS address (tests replace it).
  std::function<std::string()> localAddress = localIP;

  // Tests only: trust the roots in this PEM file instead of the system's.
  void setCaFileForTests(std::string caFile);

 private:
  class Recording;
  // A new HTTP client for one request of an operation on `preset`, its
  // exchanges recorded into `recording`.
  std::shared_ptr<ciam::HttpClient> httpClient(const CiamConfig& preset,
                                               Recording& recording) const;

  PresetOperations& presets_;
  mutable std::mutex mu_;  // guards the members below
  std::string caFileForTests_;
  CiamExchange exchange_;
};

}  // namespace talvane
