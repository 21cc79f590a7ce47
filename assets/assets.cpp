#include "assets/assets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace talvane::assets {
namespace {

constexpr std::string_view kIndex = "index.html";

const Asset kBadRequest{"400 bad request\n", "text/plain", 400};

// The path part of a request: a full URL loses its scheme and authority,
// every form loses its query and fragment.
std::string_view pathOf(std::string_view request) {
  if (auto scheme = request.find("://"); scheme != std::string_view::npos) {
    request.remove_prefix(scheme + 3);
    auto slash = request.find_first_of("/?#");
    request = slash == std::string_view::npos ? std::string_view{} : request.substr(slash);
  }
  return request.substr(0, request.find_first_of("?#"));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes a path; nullopt for a broken escape or a decoded NUL.
std::optional<std::string> percentDecode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      if (i + 2 >= path.size()) return std::nullopt;
      int high = hexValue(path[i + 1]), low = hexValue(path[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

// A relative path is safe when no segment climbs or stays ("..", ".") and no
// backslash could pass for a separator.
bool isSafe(std::string_view relative) {
  if (relative.find('\\') != std::string_view::npos) return false;
  while (!relative.empty()) {
    auto slash = relative.find('/');
    auto segment = relative.substr(0, slash);
    if (segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return true;
}

std::string_view baseName(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension of a file name without its dot, empty when there is none
// (a leading dot, as in ".env", names a file without an extension).
std::string_view extensionOf(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string_view mimeTypeFor(std::string_view fileName) {
  auto name = baseName(fileName);
  if (equalsIgnoringCase(name, "manifest.json")) return "application/manifest+json";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"txt", "text/plain"},
  }};
  auto extension = extensionOf(name);
  for (const auto& [known, type] : kTypes) {
    if (equalsIgnoringCase(extension, known)) return type;
  }
  return "application/octet-stream";
}

Asset resolve(std::string_view requestPath, const Lookup& lookup) {
  auto decoded = percentDecode(pathOf(requestPath));
  if (!decoded) return kBadRequest;
  std::string_view relative = *decoded;
  while (relative.starts_with('/')) relative.remove_prefix(1);
  if (!isSafe(relative)) return kBadRequest;

  auto serve = [&](std::string_view file) -> std::optional<Asset> {
    auto body = lookup(file);
    if (!body) return std::nullopt;
    return Asset{*body, mimeTypeFor(file), 200};
  };

  auto name = baseName(relative);
  if (!name.empty()) {
    if (auto found = serve(relative)) return *found;
  }
  // Missing bundle files and anything that looks like a file stay missing;
  // every other path is a client-side route of the page.
  bool underAssets = relative == "assets" || relative.starts_with("assets/");
  if (underAssets || !extensionOf(name).empty()) return kNotFound;
  return serve(kIndex).value_or(kNotFound);
}

Asset resolve(std::string_view requestPath) { return resolve(requestPath, embeddedFile); }

}  // namespace talvane::assets
