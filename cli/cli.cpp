/*
 * Turns a command line into the run of one command and an exit status. run() finds the group in a
 * table, asks it which options the action takes, parses the rest of the line against those and the
 * common ones, and calls the group's command function with an Invocation. The Invocation holds the
 * options, the terminal and the preset store, and remembers the secrets it hands out so that
 * print() and usageError() can mask them. A command therefore has to fetch a secret through it
 * before printing text that may contain that secret.
 */
#include "cli/cli.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "backend/idp/idp_operations.hpp"
#include "cli/invocation.hpp"
#include "common/log.hpp"

namespace talvane::cli {
namespace {

constexpr std::string_view kUsage = R"(usage: talvane-cli <group> <command> [options]

  radius auth      send an Access-Request (--method pap|chap|mschapv2;
                   --count N --parallel P: a load of N)
  radius acct start|interim|stop
                   send an Accounting-Request to the accounting port (1813)
  radius status    send a Status-Server probe (--blastradius: and the posture report)
  radius coa|disconnect
                   send a CoA-Request or Disconnect-Request to a NAS (port 3799)
  idp user|password|pin|otp|yubikey|factors|profile
                   one request to the IdP appliance's REST API
  ciam alive|session|password
                   the CIAM service's liveness, a session, a session with a password
  presets list|export [--without-secrets] FILE|import FILE
                   the window's connection presets

Settings come from --preset NAME or from options; secrets from the preset,
from the environment variable an option names (--secret-env VAR...), or
from a prompt. Every command takes --json, --quiet, --verbose and
--config FILE. Exit status: 0 accepted or OK, 1 rejected or an error answer,
2 no usable answer, 3 bad usage or configuration. See talvane-cli(1).
)";

constexpr std::size_t kMinMaskedLength = 4;

struct Group {
  std::string_view name;
  // Gives none for an action the group does not have; run() then reports an unknown command and
  // does not call `command`.
  std::optional<std::vector<OptionSpec>> (*options)(std::string_view action);
  int (*command)(Invocation& run, std::string_view action);
};

constexpr Group kGroups[] = {
    {"radius", radiusOptions, radiusCommand},
    {"idp", idpOptions, idpCommand},
    {"ciam", ciamOptions, ciamCommand},
    {"presets", presetsOptions, presetsCommand},
};

}  // namespace

// `output` reads the member `options`, since `parsed` is already moved from, so the class must
// declare options before output. With both --quiet and --json, quiet wins.
Invocation::Invocation(Options parsed, Terminal& term, std::filesystem::path configFile)
    : options(std::move(parsed)),
      terminal(term),
      output(options.has("quiet")  ? Output::Quiet
             : options.has("json") ? Output::Json
                                   : Output::Summary),
      store(std::move(configFile)) {}

Result<std::string> Invocation::secret(std::string_view envOption, const std::string& stored,
                                       std::string_view what) const {
  // A variable that is named but not set is an error, with no fallback to the stored secret or the
  // prompt.
  if (auto variable = options.value(envOption)) {
    auto value = terminal.environment(*variable);
    if (!value) {
      return fail(fmt::format("environment variable {} (--{}) is not set", *variable, envOption));
    }
    return remembered(std::move(*value));
  }
  if (!stored.empty()) return remembered(stored);
  return askSecret(fmt::format("{}: ", what));
}

Result<std::string> Invocation::askSecret(std::string_view prompt) const {
  return remembered(terminal.askSecret(prompt));
}

Result<std::string> Invocation::remembered(Result<std::string> secret) const {
  // Shorter ones would mask innocent text (a port, a time) in every output.
  if (secret && secret->size() >= kMinMaskedLength) {
    secrets_.push_back(*secret);
    // Longest first: with "abcd" and "abcdef", masking "abcd" first would leave "ef" readable
    // behind the mask.
    std::ranges::sort(secrets_, std::greater{}, &std::string::size);
  }
  return secret;
}

std::string Invocation::masked(std::string text) const {
  for (const std::string& secret : secrets_) {
    // The search goes on behind the inserted mask; a secret such as "****" would otherwise be
    // found in the mask again without end.
    for (auto at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kSecretMask.size())) {
      text.replace(at, secret.size(), kSecretMask);
    }
  }
  return text;
}

// Recurses through arrays and objects and masks string values; member names, numbers and booleans
// stay as they are.
json::Ordered Invocation::masked(json::Ordered document) const {
  if (document.is_string()) return masked(document.get<std::string>());
  if (document.is_structured()) {
    for (auto& member : document) member = masked(std::move(member));
  }
  return document;
}

void Invocation::print(std::string_view summary, const json::Ordered& document) const {
  switch (output) {
    case Output::Summary:
      terminal.out << masked(std::string(summary));
      break;
    case Output::Json:
      // Masked before it is dumped, because dumping escapes quotes and backslashes and a secret
      // containing one would no longer match.
      terminal.out << json::dump(masked(document), 2) << '\n';
      break;
    case Output::Quiet:
      break;
  }
  terminal.out.flush();
}

// Under --json the error goes to standard output; --quiet does not silence it.
int Invocation::usageError(const Error& error) const {
  if (output == Output::Json) {
    terminal.out << json::dump(json::Ordered{{"error", masked(error.text())}}, 2) << '\n';
  } else {
    terminal.err << "talvane-cli: " << masked(error.text()) << '\n';
  }
  return kExitUsage;
}

int run(std::span<const std::string> args, Terminal& terminal) {
  if (args.empty()) {
    terminal.err << kUsage;
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    terminal.out << kUsage;
    return kExitOk;
  }
  const Group* group = nullptr;
  for (const Group& candidate : kGroups) {
    if (candidate.name == args[0]) group = &candidate;
  }
  const std::string action = args.size() > 1 ? args[1] : std::string();
  auto specs = group != nullptr ? group->options(action) : std::nullopt;
  if (!specs) {
    terminal.err << "talvane-cli: unknown command: " << args[0] << (group ? " " + action : "")
                 << "\n\n"
                 << kUsage;
    return kExitUsage;
  }
  specs->insert(specs->end(), std::begin(kCommonOptions), std::end(kCommonOptions));
  // subspan(2) needs at least two arguments, so each group's options function has to give none for
  // the empty action of a one-word command line.
  auto options = parseOptions(args.subspan(2), *specs);
  if (!options) {
    terminal.err << "talvane-cli: " << options.error().text() << '\n';
    return kExitUsage;
  }
  // presets export and import name a file; radius acct the accounting status.
  const bool takesWords = group->name == "presets" || (group->name == "radius" && action == "acct");
  if (!takesWords && !options->operands.empty()) {
    terminal.err << "talvane-cli: unexpected argument " << options->operands.front() << '\n';
    return kExitUsage;
  }
  if (options->has("help")) {
    terminal.out << kUsage;
    return kExitOk;
  }
  const std::filesystem::path configFile =
      options->value("config")
          .transform([](std::string p) { return std::filesystem::path(p); })
          .value_or(configPath());
  // Read here because `options` is moved into the Invocation below.
  const bool verbose = options->has("verbose");
  // The features log every step; the command line shows those lines only when asked.
  log::ScopedCapture logs([&terminal, verbose](std::string_view line) {
    if (verbose) terminal.err << line;
  });
  Invocation invocation(std::move(*options), terminal, configFile);
  return group->command(invocation, action);
}

}  // namespace talvane::cli
