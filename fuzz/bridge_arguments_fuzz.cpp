// libFuzzer target for the bridge's argument decoding: the page's arguments
// for any operation, whatever they hold, decode to the operation's parameters
// or fail with a text naming the operation, and never throw. The operations
// are bound with their real parameter types, but run nothing: a decoded call
// goes nowhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backend/app.hpp"
#include "bridge/bridge.hpp"

using namespace talvane;

namespace {

// Binds `name` with the parameters of `method` to a call that does nothing.
template <class Object, class R, class... Params>
void bindDecodeOnly(bridge::Bridge& bridge, std::string name, R (Object::*)(Params...)) {
  bridge.bind<Params...>(std::move(name), [](Params...) -> Status { return {}; });
}

const bridge::Bridge& decodingBridge() {
  static const bridge::Bridge bridge = [] {
    bridge::Bridge b;
    bindDecodeOnly(b, "Auth", &RadiusOperations::Auth);
    bindDecodeOnly(b, "CheckRadiusServer", &RadiusOperations::CheckRadiusServer);
    bindDecodeOnly(b, "SaveConfig", &PresetOperations::SaveConfig);
    bindDecodeOnly(b, "DeleteConfig", &PresetOperations::DeleteConfig);
    bindDecodeOnly(b, "ImportConfigs", &PresetOperations::ImportConfigs);
    bindDecodeOnly(b, "SetSidebarCollapsed", &PresetOperations::SetSidebarCollapsed);
    bindDecodeOnly(b, "SetWindowSize", &PresetOperations::SetWindowSize);
    bindDecodeOnly(b, "ValidateUser", &IdpOperations::ValidateUser);
    bindDecodeOnly(b, "ValidatePassword", &IdpOperations::ValidatePassword);
    bindDecodeOnly(b, "ValidateOtp", &IdpOperations::ValidateOtp);
    bindDecodeOnly(b, "GetFactors", &IdpOperations::GetFactors);
    bindDecodeOnly(b, "CiamAlive", &CiamOperations::CiamAlive);
    bindDecodeOnly(b, "CiamCreateSession", &CiamOperations::CiamCreateSession);
    bindDecodeOnly(b, "CiamSubmitPassword", &CiamOperations::CiamSubmitPassword);
    return b;
  }();
  return bridge;
}

}  // namespace

// The first octet picks the operation, the rest is the arguments' JSON text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& operations = decodingBridge().operations();
  const auto& operation = operations[data[0] % operations.size()];
  const std::string_view arguments(reinterpret_cast<const char*>(data + 1), size - 1);

  bridge::CallResult outcome = decodingBridge().callText(operation.name, arguments);
  if (!outcome) {
    // A refusal says which call it was; a throw while decoding is a fault.
    if (!outcome.error().starts_with(operation.name)) std::abort();
    if (outcome.error().starts_with(operation.name + ": internal error")) std::abort();
  }
  if (outcome && !outcome->is_null()) std::abort();
  return 0;
}
