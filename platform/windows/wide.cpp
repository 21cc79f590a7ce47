/*
 * Converts text between UTF-8 and the UTF-16 that Windows works in, and turns a system error code
 * into a short UTF-8 phrase. The path helpers and the message function all go through the two
 * converters, which measure the result first and then fill it.
 */
#include "platform/windows/wide.hpp"

#include <windows.h>

#include <cwctype>

namespace talvane::platform::windows {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // Without an output buffer the call returns just the needed size; passing the input length keeps
  // a terminator out of the count.
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), static_cast<int>(utf8.size()),
                      nullptr, nullptr);
  return utf8;
}

std::filesystem::path pathFromUtf8(std::string_view utf8) { return widen(utf8); }

std::string utf8Of(const std::filesystem::path& path) { return narrow(path.native()); }

std::string systemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  // Inserts stay unexpanded because no arguments are passed to fill them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer),
      0, nullptr);
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (std::iswspace(text.back()) || text.back() == L'.')) text.pop_back();
  // A failed lookup leaves an empty text, so the number itself is reported.
  if (text.empty()) return "error " + std::to_string(code);
  text[0] = static_cast<wchar_t>(std::towlower(text[0]));
  return narrow(text);
}

}  // namespace talvane::platform::windows
