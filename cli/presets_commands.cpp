// presets list|export|import: the window's preset file.
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cli/invocation.hpp"
#include "common/quote.hpp"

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

// Writes the export into a new file of the user's alone: it holds the secrets
// in clear. An existing file is replaced only under --force.
Status writeExport(const std::string& path, const std::string& text, bool replace) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? O_TRUNC : O_EXCL);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return fail(fmt::format("{} exists: give --force to replace it", path));
    return fail(fmt::format("cannot create {}: {}", path, std::strerror(errno)));
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = errno;
      ::close(fd);
      return fail(fmt::format("cannot write {}: {}", path, std::strerror(error)));
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) return fail(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
  return {};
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
  if (Status written = writeExport(*path, *text, run.options.has("force")); !written) {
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
