// What the WebView2 SDK's static loader (WebView2LoaderStatic.lib, built by
// MSVC) takes from the MSVC runtime, for a program linked by mingw: the /GS
// stack cookie, the Control Flow Guard dispatch, thread-safe local statics
// and the nothrow operator new. Nothing else in the program uses these.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

extern "C" {

// /GS: each protected frame stores this value XORed with its stack pointer
// and checks it on return. Made random before main (the loader runs later).
std::uintptr_t __security_cookie = 0x00002B992DDFA232ull;

void __security_check_cookie(std::uintptr_t cookie) {
  if (cookie != __security_cookie) std::abort();  // a smashed stack: end at once
}

// Thread-safe local statics as MSVC compiles them: a guard starts at 0
// (uninitialized), is -1 while one thread runs the initializer and then
// holds the epoch at which it completed.
int _Init_thread_epoch_global = 0;

}  // extern "C"

namespace {

std::mutex& guardMutex() {
  static std::mutex mutex;
  return mutex;
}
std::condition_variable& guardDone() {
  static std::condition_variable done;
  return done;
}

struct CookieInit {
  CookieInit() {
    std::uintptr_t value = 0;
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    value ^= static_cast<std::uintptr_t>(counter.QuadPart) << 16;
    value ^= GetCurrentProcessId() ^ (static_cast<std::uintptr_t>(GetCurrentThreadId()) << 32);
    value ^= reinterpret_cast<std::uintptr_t>(&value);
    if (value == 0x00002B992DDFA232ull || value == 0) value = 0x00002B992DDFA233ull;
    __security_cookie = value & 0x0000FFFFFFFFFFFFull;
  }
} cookieInit;

}  // namespace

extern "C" {

void _Init_thread_header(int* guard) {
  std::unique_lock lock(guardMutex());
  if (*guard == 0) {
    *guard = -1;  // this thread initializes
    return;
  }
  guardDone().wait(lock, [guard] { return *guard != -1; });
}

void _Init_thread_footer(int* guard) {
  {
    std::lock_guard lock(guardMutex());
    *guard = ++_Init_thread_epoch_global;
  }
  guardDone().notify_all();
}

}  // extern "C"

// operator new(size_t, const std::nothrow_t&) and std::nothrow under their
// MSVC names.
void* msvcNewNothrow(std::size_t size, const std::nothrow_t&) noexcept
    __asm__("\"??2@YAPEAX_KAEBUnothrow_t@std@@@Z\"");
void* msvcNewNothrow(std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}
extern "C" const std::nothrow_t msvcNothrow __asm__("\"?nothrow@std@@3Unothrow_t@1@B\"");
extern "C" const std::nothrow_t msvcNothrow{};

// Control Flow Guard: indirect calls go through this pointer with the target
// in rax; without the guard, the dispatch is a plain jump. _Init_thread_epoch
// is a thread-local variable in MSVC's code (read through the TLS directory):
// it only lets a thread skip _Init_thread_header, and 0 never does.
__asm__(
    ".text\n"
    ".globl talvaneGuardDispatch\n"
    "talvaneGuardDispatch:\n"
    "  jmp *%rax\n"
    ".data\n"
    ".globl __guard_dispatch_icall_fptr\n"
    ".p2align 3\n"
    "__guard_dispatch_icall_fptr:\n"
    "  .quad talvaneGuardDispatch\n"
    ".section .tls$ZZZ,\"dw\"\n"
    ".globl _Init_thread_epoch\n"
    ".p2align 2\n"
    "_Init_thread_epoch:\n"
    "  .long 0\n"
    ".text\n");
