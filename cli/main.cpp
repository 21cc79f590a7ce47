// talvane-cli's entry: the real terminal (standard streams, the environment,
// a prompt without echo) around cli::run.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "platform/process.hpp"

namespace {

// A longer line is refused rather than kept.
constexpr std::size_t kMaxSecretLength = 64 * 1024;

// The terminal's settings while a prompt has its echo off: a signal that ends
// the program puts them back first, or the shell would stay without echo.
termios savedTerminal{};
volatile std::sig_atomic_t echoOff = 0;

void restoreAndEnd(int signal) {
  if (echoOff != 0) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// One line from standard input; from a terminal with its echo off and the
// prompt on standard error, else (a pipe, a file) as it comes.
talvane::Result<std::string> askSecret(std::string_view prompt) {
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  if (terminal) {
    // Echo off before the prompt shows: nothing typed after it is echoed or lost.
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
      termios quiet = savedTerminal;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      echoOff = 1;
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::cerr << prompt << std::flush;
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (echoOff != 0) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    echoOff = 0;
  }
  if (terminal) std::cerr << '\n';
  const std::string what(prompt.substr(0, prompt.find(':')));
  if (!read) return talvane::fail("no input for " + what);
  if (line.size() > kMaxSecretLength) return talvane::fail(what + " is too long");
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  // It holds secrets and the key that unseals them, as the window does.
  talvane::platform::keepMemoryPrivate();
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, restoreAndEnd);
  std::vector<std::string> args(argv + 1, argv + argc);
  talvane::cli::Terminal terminal{
      .out = std::cout,
      .err = std::cerr,
      .environment = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      .askSecret = askSecret,
  };
  const int status = talvane::cli::run(args, terminal);
  std::cout.flush();
  // Workers of the features may still hold statics: leave without tearing them down.
  std::_Exit(status);
}
