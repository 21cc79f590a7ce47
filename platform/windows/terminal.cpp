#include "platform/terminal.hpp"

#include <windows.h>

namespace talvane::platform {
namespace {

// The console and its mode to put back, for the control handler too.
HANDLE console = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;

BOOL WINAPI restoreOnInterrupt(DWORD) {
  SetConsoleMode(console, savedMode);
  return FALSE;  // the default handler ends the program
}

}  // namespace

EchoOff::EchoOff() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  terminal_ = input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0;
  if (!terminal_) return;
  console = input;
  savedMode = mode;
  SetConsoleCtrlHandler(restoreOnInterrupt, TRUE);
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

EchoOff::~EchoOff() {
  if (!terminal_) return;
  SetConsoleMode(console, savedMode);
  SetConsoleCtrlHandler(restoreOnInterrupt, FALSE);
}

}  // namespace talvane::platform
