// The embedded tree looked up in the generated table (builds without GResource).
#include "assets/embedded_table.hpp"

#include <algorithm>
#include <span>

#include "assets/assets.hpp"

namespace talvane::assets {

std::optional<std::string_view> embeddedFile(std::string_view relativePath) {
  const std::span files(kEmbeddedFiles, kEmbeddedFileCount);
  const auto found = std::ranges::lower_bound(files, relativePath, {}, &EmbeddedFile::path);
  if (found == files.end() || found->path != relativePath) return std::nullopt;
  return found->body;
}

std::string_view applicationIcon() { return kEmbeddedIcon; }

}  // namespace talvane::assets
