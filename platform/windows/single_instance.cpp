#include "platform/single_instance.hpp"

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <memory>
#include <string>
#include <utility>

#include "platform/windows/single_instance.hpp"
#include "platform/windows/wide.hpp"

namespace talvane::platform {
namespace {

// The current user's SID as text ("S-1-5-21-..."); empty when not told.
std::wstring userSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::wstring sid;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  auto buffer = std::make_unique<unsigned char[]>(size);
  if (size != 0 && GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
      sid = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return sid;
}

// "<name>-<SID>": one name per user, in the session's namespace.
std::wstring perUserName(std::string_view name) { return windows::widen(name) + L"-" + userSid(); }

}  // namespace

namespace windows {

unsigned presentRequestMessage(std::string_view name) {
  return RegisterWindowMessageW((perUserName(name) + L"-present").c_str());
}

}  // namespace windows

InstanceClaim InstanceClaim::claim(std::string_view name) {
  const std::wstring mutexName = L"Local\\" + perUserName(name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
  if (mutex == nullptr) return InstanceClaim(-1, false);  // run alone
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    return InstanceClaim(reinterpret_cast<std::intptr_t>(mutex), false);
  }
  CloseHandle(mutex);
  // The running instance may take the foreground: this process was just
  // started by the user and so holds the right to give it.
  AllowSetForegroundWindow(ASFW_ANY);
  PostMessageW(HWND_BROADCAST, windows::presentRequestMessage(name), 0, 0);
  return InstanceClaim(-1, true);
}

InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), handedOver_(other.handedOver_) {}

InstanceClaim::~InstanceClaim() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Requests are window messages (windows::presentRequestMessage), none waits here.
bool InstanceClaim::takePresentRequest() const { return false; }

}  // namespace talvane::platform
