/*
 * Turns terminal echo off while an EchoOff lives, and restores the settings when it ends or an
 * ending signal arrives. The signal handler shares the saved settings and the flag with the
 * object, so only one may live at a time.
 */
#include "platform/terminal.hpp"

#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace talvane::platform {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The settings to put back, for the signal handler too.
termios saved{};
volatile std::sig_atomic_t echoIsOff = 0;

void restoreAndEnd(int signal) {
  if (echoIsOff != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  // With the default action back, the raised signal ends the process as that signal normally
  // would.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

EchoOff::EchoOff() {
  terminal_ = ::isatty(STDIN_FILENO) == 1;
  if (!terminal_ || ::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  for (int signal : kEndingSignals) std::signal(signal, restoreAndEnd);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Set before the change, so that a signal arriving in between still restores the settings.
  echoIsOff = 1;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
}

EchoOff::~EchoOff() {
  if (echoIsOff == 0) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  echoIsOff = 0;
  for (int signal : kEndingSignals) std::signal(signal, SIG_DFL);
}

}  // namespace talvane::platform
