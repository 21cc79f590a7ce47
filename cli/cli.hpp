// talvane-cli: the window's tests from a shell, for scripts and monitoring.
//
//   talvane-cli radius auth|status ...   talvane-cli idp <operation> ...
//   talvane-cli ciam alive|session|password ...   talvane-cli presets list|export|import ...
//
// Connection settings come from a preset of the window's preset file or from
// options; secrets never from the command line: from the preset, from an
// environment variable an option names, or from a prompt.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace talvane::cli {

// Exit statuses, as the manual page documents them.
enum Exit : int {
  kExitOk = 0,        // accepted, or an OK answer
  kExitRejected = 1,  // rejected, challenged without a response, or an error answer
  kExitNoAnswer = 2,  // no usable answer: timed out, unreachable, refused
  kExitUsage = 3,     // bad usage or configuration
};

// What one run reads and writes besides the network and the preset file.
struct Terminal {
  std::ostream& out;
  std::ostream& err;
  // The environment's variable, or none when unset.
  std::function<std::optional<std::string>(const std::string& name)> environment;
  // Asks for a secret (`prompt` names it) without echoing what is typed.
  std::function<Result<std::string>(std::string_view prompt)> askSecret;
};

// Runs the command line `args` (without the program name) and gives the exit status.
int run(std::span<const std::string> args, Terminal& terminal);

}  // namespace talvane::cli
