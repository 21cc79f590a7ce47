// One subcommand's run: its parsed options, where its output goes, the preset
// file, and the rules for where a secret comes from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/presets/config_store.hpp"
#include "backend/presets/preset_operations.hpp"
#include "cli/cli.hpp"
#include "cli/command_line.hpp"
#include "common/json.hpp"

namespace talvane::cli {

enum class Output { Summary, Json, Quiet };

// The options every subcommand takes.
inline constexpr OptionSpec kCommonOptions[] = {
    {"json", false}, {"quiet", false}, {"verbose", false}, {"config", true}, {"help", false}};

class Invocation {
 public:
  Invocation(Options options, Terminal& terminal, std::filesystem::path configFile);

  const Options options;
  Terminal& terminal;
  const Output output;
  ConfigStore store;
  mutable PresetOperations presets{store};  // reads the file afresh on every call

  // The secret named `what`: the value of the environment variable that the
  // option --`envOption` names, else `stored` (a preset's) when not empty,
  // else what is typed at the prompt.
  Result<std::string> secret(std::string_view envOption, const std::string& stored,
                             std::string_view what) const;
  // A secret typed at the prompt in the middle of a run (a challenge's answer).
  Result<std::string> askSecret(std::string_view prompt) const;

  // The option's value when given, else `fallback`.
  std::string setting(std::string_view option, std::string fallback) const {
    return options.value(option).value_or(std::move(fallback));
  }

  // Writes the run's result: `summary` (ending in a line feed) by default,
  // `document` under --json, nothing under --quiet. Every secret the run
  // was given is masked in both, should a peer's answer echo one.
  void print(std::string_view summary, const json::Ordered& document) const;

  // A usage or configuration error: "talvane-cli: <text>" on standard error
  // (also under --quiet), or {"error": text} under --json; kExitUsage.
  int usageError(const Error& error) const;
  int usageError(std::string_view text) const { return usageError(Error(std::string(text))); }

 private:
  std::string masked(std::string text) const;
  json::Ordered masked(json::Ordered document) const;
  Result<std::string> remembered(Result<std::string> secret) const;

  mutable std::vector<std::string> secrets_;  // longest first
};

// The subcommands of each group; `action` is the word after the group's.
int radiusCommand(Invocation& run, std::string_view action);
int idpCommand(Invocation& run, std::string_view action);
int ciamCommand(Invocation& run, std::string_view action);
int presetsCommand(Invocation& run, std::string_view action);

// The options of a group's subcommand (none when `action` is not one), the
// common ones not included.
std::optional<std::vector<OptionSpec>> radiusOptions(std::string_view action);
std::optional<std::vector<OptionSpec>> idpOptions(std::string_view action);
std::optional<std::vector<OptionSpec>> ciamOptions(std::string_view action);
std::optional<std::vector<OptionSpec>> presetsOptions(std::string_view action);

}  // namespace talvane::cli
