// How the test tools stop: SIGINT and SIGTERM, blocked in every thread and
// taken by the one that waits for them with sigwait.
#pragma once

#include <pthread.h>

#include <csignal>

namespace talvane::tools {

// Blocks the stop signals in this thread and the threads it starts later:
// call it before any thread starts. Gives the set to wait on.
inline sigset_t blockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  return stopSignals;
}

}  // namespace talvane::tools
