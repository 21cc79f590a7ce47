// Test support: a single-use count-down latch on a mutex and a condition
// variable. std::latch waits on std::atomic::wait, which loses wake-ups with
// mingw's libstdc++ (a waiter then sleeps for ever); this one does not.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace talvane::testing {

class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_(count) {}
  Latch(const Latch&) = delete;
  Latch& operator=(const Latch&) = delete;

  void count_down() {
    std::lock_guard lock(mu_);
    if (--count_ <= 0) zero_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    zero_.wait(lock, [this] { return count_ <= 0; });
  }
  void arrive_and_wait() {
    std::unique_lock lock(mu_);
    if (--count_ <= 0) zero_.notify_all();
    zero_.wait(lock, [this] { return count_ <= 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable zero_;
  std::ptrdiff_t count_;
};

}  // namespace talvane::testing
