#include "bridge/worker_pool.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace talvane::bridge {
namespace {

// How long a worker that ran out of tasks keeps looking before it sleeps.
constexpr auto kLinger = std::chrono::milliseconds(1);

}  // namespace

WorkerPool::WorkerPool(std::size_t maxWorkers)
    : maxWorkers_(std::max<std::size_t>(maxWorkers, 1)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::submit(std::function<void()> task, std::function<void()> handOff) {
  std::unique_lock lock(mutex_);
  queue_.push_back({std::move(task), std::move(handOff)});
  queued_.store(queue_.size(), std::memory_order_relaxed);
  // Every queued task beyond the idle workers gets a thread of its own while
  // the cap allows: a call blocked on the network never delays another.
  if (queue_.size() > idle_ && threads_.size() < maxWorkers_) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      if (threads_.empty()) {
        queue_.pop_back();
        throw;
      }
      // The running workers will get to it.
    }
  }
  lock.unlock();
  wake_.notify_one();
}

std::size_t WorkerPool::workers() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  ++idle_;
  for (;;) {
    if (queue_.empty() && !stopping_) {
      // Calls come in bursts, one right after the answer to the previous:
      // looking for the next task a moment before sleeping spares it the
      // wake-up of a sleeping thread.
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + kLinger;
      while (queued_.load(std::memory_order_relaxed) == 0 &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
      lock.lock();
    }
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, nothing left
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_relaxed);
    lock.unlock();
    next.task();
    next.task = nullptr;  // whatever it captured goes before the lock is taken again
    lock.lock();
    ++idle_;
    if (next.handOff) {
      lock.unlock();
      next.handOff();
      next.handOff = nullptr;
      lock.lock();
    }
  }
}

WorkerPool& callPool() {
  // Enough for several calls waiting on servers at once beside quick store
  // operations; beyond it calls queue.
  static auto* pool = new WorkerPool(32);
  return *pool;
}

}  // namespace talvane::bridge
