// The embedded tree: a GResource compiled from frontend/dist (or the
// placeholder page) plus the application icon, linked into the program.
#include <gio/gio.h>

#include <string>

#include "assets/assets.hpp"

extern "C" GResource* talvane_assets_get_resource(void);

namespace talvane::assets {
namespace {

constexpr std::string_view kContentPrefix = "/talvane/dist/";
constexpr std::string_view kIconPath = "/talvane/icon/VQicon.ico";

// Resources are stored uncompressed, so the looked-up bytes point into the
// program's static data and outlive the GBytes wrapper.
std::optional<std::string_view> lookupResource(const std::string& path) {
  GBytes* bytes = g_resource_lookup_data(talvane_assets_get_resource(), path.c_str(),
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string_view body = size == 0 ? std::string_view{} : std::string_view(data, size);
  g_bytes_unref(bytes);
  return body;
}

}  // namespace

std::optional<std::string_view> embeddedFile(std::string_view relativePath) {
  // Resource paths name files only; an empty path or a trailing slash would
  // name a directory.
  if (relativePath.empty() || relativePath.ends_with('/')) return std::nullopt;
  return lookupResource(std::string(kContentPrefix) + std::string(relativePath));
}

std::string_view applicationIcon() {
  return lookupResource(std::string(kIconPath)).value_or(std::string_view{});
}

}  // namespace talvane::assets
