// Persistent worker threads serving a queue of tasks. A task never waits
// behind another while the pool may still grow: when no worker is idle, a
// new one starts, up to a cap; workers stay once started, so a burst pays
// for its threads once and later calls only hand over. A worker that ran
// out of tasks looks for the next one for a millisecond before it sleeps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace talvane::bridge {

class WorkerPool {
 public:
  // At most `maxWorkers` threads (at least one); none until the first task.
  explicit WorkerPool(std::size_t maxWorkers);
  // Runs the tasks still queued, then joins every worker.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the task; throws std::system_error when no thread can be started
  // and none is running. `handOff`, when given, runs on the same worker right
  // after `task`, with the worker already counted idle: a quick delivery of
  // the task's outcome whose receiver may submit again at once, and should
  // find this worker free rather than start another.
  void submit(std::function<void()> task, std::function<void()> handOff = {});

  // Threads started so far.
  std::size_t workers() const;

 private:
  void work();

  const std::size_t maxWorkers_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  struct Queued {
    std::function<void()> task;
    std::function<void()> handOff;
  };
  std::deque<Queued> queue_;
  // queue_.size(), readable without the lock by lingering workers.
  std::atomic<std::size_t> queued_ = 0;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// The pool bridge calls run on, shared by every Bridge of the process and
// never destroyed: a call still waiting for a server when the program ends
// must not hold the exit up.
WorkerPool& callPool();

}  // namespace talvane::bridge
