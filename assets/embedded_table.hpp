// The embedded tree as a generated table (assets/embed_table.py), for builds
// without GResource: files sorted by relative path, and the icon.
#pragma once

#include <cstddef>
#include <string_view>

namespace talvane::assets {

struct EmbeddedFile {
  std::string_view path;
  std::string_view body;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;
extern const std::string_view kEmbeddedIcon;

}  // namespace talvane::assets
