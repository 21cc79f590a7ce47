// presets list|export|import: the window's preset file.
#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "cli/invocation.hpp"
#include "common/quote.hpp"
#include "platform/files.hpp"

namespace talvane::cli {
namespace {

// Larger files are refused before they are read.
constexpr std::uintmax_t kMaxImportBytes = 16 * 1024 * 1024;

template <class Presets>
json::Ordered namesOf(const Presets& presets) {
  json::Ordered names = json::Ordered::array();
  for (const auto& [name, preset] : presets) names.push_back(name);
  return names;
}

int list(Invocation& run) {
  auto configs = run.presets.GetConfigs();
  if (!configs) return run.usageError(configs.error());
  json::Ordered document = {{"file", run.store.path().string()},
                            {"idp", namesOf(configs->Idp)},
                            {"radius", namesOf(configs->Radius)},
                            {"ciam", namesOf(configs->Ciam)},
                            {"unreadableSecrets", json::toJson(configs->UnreadableSecrets)}};
  std::string text;
  const auto line = [&](const char* kind, const std::string& name, const std::string& where) {
    const auto unreadable = configs->UnreadableSecrets.find(kind);
    const bool lost = unreadable != configs->UnreadableSecrets.end() &&
                      std::ranges::find(unreadable->second, name) != unreadable->second.end();
    text += fmt::format("{:<7} {}  {}{}\n", kind, escapeControls(name), escapeControls(where),
                        lost ? "  (secret unreadable: enter it again)" : "");
  };
  for (const auto& [name, p] : configs->Radius) {
    line("radius", name, fmt::format("{}:{}", p.Host, p.Port));
  }
  for (const auto& [name, p] : configs->Idp) line("idp", name, p.Host);
  for (const auto& [name, p] : configs->Ciam) {
    line("ciam", name, fmt::format("{}:{}", p.Host, p.Port));
  }
  if (text.empty()) text = fmt::format("no presets in {}\n", run.store.path().string());
  run.print(text, document);
  return kExitOk;
}

// The export with every secret member empty, for a file that may be shared.
Result<std::string> withoutSecrets(const ConfigStore& store) {
  auto file = store.read(Secrets::Sealed);
  if (!file) return fail(file.error());
  json::forEachSecret(*file, [](std::string& secret) { secret.clear(); });
  return formatConfigs(*file);
}

std::optional<std::string> onlyOperand(const Invocation& run) {
  if (run.options.operands.size() != 1) return std::nullopt;
  return run.options.operands.front();
}

int exportTo(Invocation& run) {
  auto path = onlyOperand(run);
  if (!path) return run.usageError("presets export takes one FILE");
  auto text =
      run.options.has("without-secrets") ? withoutSecrets(run.store) : run.presets.ExportConfigs();
  if (!text) return run.usageError(text.error());
  // A new file of the user's alone: it holds the secrets in clear.
  if (Status written = platform::writeNewFile(*path, *text, run.options.has("force")); !written) {
    if (written.error().is(platform::kFileExists)) {
      return run.usageError(fmt::format("{} exists: give --force to replace it", *path));
    }
    return run.usageError(written.error());
  }
  run.print(fmt::format("exported the presets to {}\n", *path), {{"file", *path}});
  return kExitOk;
}

int importFrom(Invocation& run) {
  auto path = onlyOperand(run);
  if (!path) return run.usageError("presets import takes one FILE");
  std::error_code error;
  const auto size = std::filesystem::file_size(*path, error);
  if (error) return run.usageError(fmt::format("cannot read {}: {}", *path, error.message()));
  if (size > kMaxImportBytes) {
    return run.usageError(fmt::format("{} is larger than {} octets", *path, kMaxImportBytes));
  }
  std::ifstream in(*path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return run.usageError(fmt::format("cannot read {}", *path));
  if (Status imported = run.presets.ImportConfigs(text.str()); !imported) {
    return run.usageError(imported.error());
  }
  run.print(fmt::format("imported the presets of {} into {}\n", *path, run.store.path().string()),
            {{"file", *path}, {"into", run.store.path().string()}});
  return kExitOk;
}

}  // namespace

std::optional<std::vector<OptionSpec>> presetsOptions(std::string_view action) {
  if (action == "list" || action == "import") return std::vector<OptionSpec>{};
  if (action == "export") {
    return std::vector<OptionSpec>{{"force", false}, {"without-secrets", false}};
  }
  return std::nullopt;
}

int presetsCommand(Invocation& run, std::string_view action) {
  if (action == "list")
    return run.options.operands.empty() ? list(run) : run.usageError("presets list takes no FILE");
  return action == "export" ? exportTo(run) : importFrom(run);
}

}  // namespace talvane::cli
