#include "bridge/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "common/testing/latch.hpp"

namespace talvane::bridge {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, ABlockedTaskDoesNotDelayTheNext) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> blockedStarted;
  std::promise<int> quick;
  WorkerPool pool(4);  // destroyed first: its workers still read the promises
  pool.submit([&] {
    blockedStarted.set_value();
    released.wait();
  });
  blockedStarted.get_future().wait();

  pool.submit([&] { quick.set_value(7); });
  auto answer = quick.get_future();
  // Bounded wait: without a second worker the quick task would never run.
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answer.get(), 7);
  release.set_value();
}

TEST(WorkerPool, ManyTasksAllRunOnFewReusedThreads) {
  std::atomic<int> ran = 0;
  constexpr int kTasks = 2000;
  {
    WorkerPool pool(3);
    talvane::testing::Latch done(kTasks);
    for (int i = 0; i < kTasks; ++i) {
      pool.submit([&] {
        ++ran;
        done.count_down();
      });
    }
    done.wait();
    EXPECT_LE(pool.workers(), 3u);
    EXPECT_GE(pool.workers(), 1u);
  }
  EXPECT_EQ(ran, kTasks);
}

TEST(WorkerPool, ACallerAnsweringFromTheHandOffFindsTheSameWorker) {
  // Each hand-off submits the next task at once, as a caller awaiting one
  // result before its next call does: the worker handing over already counts
  // as idle, so no second thread starts.
  constexpr int kCalls = 200;
  std::promise<void> finished;
  std::function<void(int)> call;
  WorkerPool pool(8);  // destroyed first: its worker still reads the two above
  call = [&](int left) {
    pool.submit([] {},
                [&, left] {
                  if (left == 0) {
                    finished.set_value();
                  } else {
                    call(left - 1);
                  }
                });
  };
  call(kCalls);
  finished.get_future().wait();
  EXPECT_EQ(pool.workers(), 1u);
}

TEST(WorkerPool, DestructionRunsQueuedTasksAndJoins) {
  std::atomic<int> ran = 0;
  {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    WorkerPool pool(1);  // destroyed first: its worker still reads `released`
    pool.submit([&] {
      released.wait();
      ++ran;
    });
    for (int i = 0; i < 10; ++i) pool.submit([&] { ++ran; });
    release.set_value();
  }  // joins here: every task has run, no thread is left behind
  EXPECT_EQ(ran, 11);
}

TEST(WorkerPool, DestroyingAnUnusedPoolStartsNothing) {
  WorkerPool pool(4);
  EXPECT_EQ(pool.workers(), 0u);
}

}  // namespace
}  // namespace talvane::bridge
