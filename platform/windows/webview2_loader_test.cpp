// The WebView2 SDK's static loader, an MSVC library, as mingw links it with
// the runtime pieces of msvc_runtime_shim.cpp: it runs, answers its argument
// checks, and finds no runtime under wine, where the shell then says so.
#include <WebView2.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

#include "common/testing/wine.hpp"

namespace {

// Counts its calls; the loader may answer through it or by its return value.
class EnvironmentHandler final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown ||
        riid == IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the test's stack
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) override {
    results.push_back(result);
    if (environment != nullptr) environment->Release();
    return S_OK;
  }
  std::vector<HRESULT> results;
};

TEST(WebView2Loader, ChecksItsArguments) {
  EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, nullptr),
            E_POINTER);
}

TEST(WebView2Loader, FindsNoRuntimeUnderWine) {
  if (!talvane::testing::runningUnderWine()) GTEST_SKIP() << "a real Windows may have the runtime";
  // From several threads at once: the loader's local statics are guarded by
  // the shim's _Init_thread_header and _Init_thread_footer.
  std::vector<HRESULT> results(4, S_OK);
  std::vector<EnvironmentHandler> handlers(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      results[i] =
          CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, &handlers[i]);
    });
  }
  for (auto& thread : threads) thread.join();
  for (HRESULT result : results) EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

}  // namespace
