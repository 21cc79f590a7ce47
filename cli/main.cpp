// talvane-cli's entry: the real terminal (standard streams, the environment,
// a prompt without echo) around cli::run.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "platform/process.hpp"
#include "platform/terminal.hpp"

namespace {

// A longer line is refused rather than kept.
constexpr std::size_t kMaxSecretLength = 64 * 1024;

// One line from standard input; from a terminal with its echo off and the
// prompt on standard error, else (a pipe, a file) as it comes.
talvane::Result<std::string> askSecret(std::string_view prompt) {
  std::string line;
  bool read = false;
  bool terminal = false;
  {
    // Echo off before the prompt shows: nothing typed after it is echoed or lost.
    const talvane::platform::EchoOff quiet;
    terminal = quiet.terminal();
    if (terminal) std::cerr << prompt << std::flush;
    read = static_cast<bool>(std::getline(std::cin, line));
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
