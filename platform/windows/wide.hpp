// UTF-8 at the boundary with the wide Windows APIs, and the system's texts
// for its error codes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace talvane::platform::windows {

// UTF-16 from UTF-8; an invalid sequence becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-8 from UTF-16; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view wide);

// A path from its UTF-8 name and back.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8Of(const std::filesystem::path& path);

// The system's message for an error code (GetLastError, WSAGetLastError), in
// lower case and without the closing full stop, like the Linux texts
// ("access is denied").
std::string systemMessage(unsigned long code);

}  // namespace talvane::platform::windows
