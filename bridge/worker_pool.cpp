#include "bridge/worker_pool.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace talvane::bridge {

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

void WorkerPool::submit(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(task));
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
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, nothing left
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // whatever it captured goes before the lock is taken again
    lock.lock();
  }
}

WorkerPool& callPool() {
  // Enough for several calls waiting on servers at once beside quick store
  // operations; beyond it calls queue.
  static auto* pool = new WorkerPool(32);
  return *pool;
}

}  // namespace talvane::bridge
