#include "common/port.hpp"

#include <charconv>

namespace talvane {

std::optional<std::uint16_t> parsePort(std::string_view text) {
  std::uint16_t port = 0;
  const char* end = text.data() + text.size();
  // from_chars refuses a sign on unsigned types and numbers beyond 65535.
  auto [stop, ec] = std::from_chars(text.data(), end, port);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return port;
}

}  // namespace talvane
