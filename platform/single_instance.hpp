// One running program per user: the first start claims the user's instance
// name; a later start asks the running one to show its window, then ends.
#pragma once

#include <cstdint>
#include <string_view>

namespace talvane::platform {

class InstanceClaim {
 public:
  // Claims `name` for this user. When another process of this user holds it,
  // asks that one to present its window (handedOver() is then true).
  static InstanceClaim claim(std::string_view name);

  InstanceClaim(InstanceClaim&& other) noexcept;
  InstanceClaim& operator=(InstanceClaim&&) = delete;
  ~InstanceClaim();

  // Another instance runs and was asked to present itself: end this one.
  bool handedOver() const { return handedOver_; }
  // On Linux the descriptor on which present requests arrive (-1 when none:
  // handed over, or the name could not be claimed and this instance runs
  // alone). On Windows the claim's own handle: requests come as a window
  // message there (platform/windows/single_instance.hpp).
  std::intptr_t requests() const { return handle_; }
  // Takes one waiting request; true when it came from this user and asks
  // for the window to be presented.
  bool takePresentRequest() const;

 private:
  InstanceClaim(std::intptr_t handle, bool handedOver) : handle_(handle), handedOver_(handedOver) {}
  std::intptr_t handle_;
  bool handedOver_;
};

}  // namespace talvane::platform
