// The interface assets (frontend/dist) embedded into the executable, and the
// rules for answering a request path from them: history routing for the
// page's client-side routes, 404 for missing files, our own MIME types.
// Shared by the window shell and the test bridge server.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace talvane::assets {

// The answer to one request. `body` points into static storage; `mimeType`
// is a bare type such as "text/html", without parameters.
struct Asset {
  std::string_view body;
  std::string_view mimeType;
  int status = 200;
};

// The answer for a path that names nothing.
inline constexpr Asset kNotFound{"404 page not found\n", "text/plain", 404};

// Content-Security-Policy sent with every answer: same-origin scripts,
// styles, fonts and fetches only; no plug-ins, no base or form targets.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; font-src 'self'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'";

// Looks up one file of an asset tree by its relative path ("index.html",
// "assets/index-abc.js"); nullopt when there is no such file.
using Lookup = std::function<std::optional<std::string_view>(std::string_view relativePath)>;

// Answers a request path such as "/radius?x=1#top" from the embedded tree.
// A full URL ("talvane://app/radius") is accepted too; only its path counts.
Asset resolve(std::string_view requestPath);

// The same rules over any tree (tests, tools).
Asset resolve(std::string_view requestPath, const Lookup& lookup);

// One embedded file by relative path, without routing.
std::optional<std::string_view> embeddedFile(std::string_view relativePath);

// The application icon (a .ico with 64, 32, 24 and 16 pixel images).
std::string_view applicationIcon();

// The MIME type for a file name, from its extension.
std::string_view mimeTypeFor(std::string_view fileName);

}  // namespace talvane::assets
