// The window shell on Windows: one Win32 window whose WebView2 shows the
// embedded interface from https://app.talvane.invalid/ (answered in process,
// never from the network), with the page's calls of the bound operations
// carried over postMessage and WebMessageReceived. The same contract as the
// GTK shell: assets, headers and content security policy, the page-side
// window.talvane.App, navigation and new windows locked to the app, Export
// through a save dialog, devtools and the context menu off outside automation.
// clang-format off
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>
#include <shlwapi.h>
// clang-format on

#include <WebView2.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "assets/assets.hpp"
#include "common/json.hpp"
#include "platform/single_instance.hpp"
#include "platform/window_shell.hpp"
#include "platform/windows/single_instance.hpp"
#include "platform/windows/wide.hpp"

namespace talvane::platform {

// What the startup callback receives. Both members are borrowed: Shell::view holds the reference,
// and the context itself lives inside the Shell on runWindowShell's stack, so neither may be used
// after that function returns.
struct ShellContext {
  HWND window = nullptr;
  ICoreWebView2* view = nullptr;
};

namespace {

using windows::narrow;
using windows::widen;

// A name under .invalid (RFC 2606) never resolves: nothing of the app's
// origin can come from the network even if a request slipped through.
constexpr std::wstring_view kOrigin = L"https://app.talvane.invalid";
// Must stay kOrigin plus a slash, or isAppUri would cancel the very first navigation.
constexpr wchar_t kStartUri[] = L"https://app.talvane.invalid/";
constexpr wchar_t kWindowClass[] = L"TalvaneWindow";
// Carries a heap-allocated Outcome in its LPARAM. The WM_APP range is private to the application,
// so it meets neither system messages nor registered ones such as the present request.
constexpr UINT kOutcomeMessage = WM_APP + 1;
constexpr int kIconResource = 1;

// True for https://app.talvane.invalid/... and the page's own blob: URLs.
bool isAppUri(std::wstring_view uri) {
  if (uri.starts_with(L"blob:")) uri.remove_prefix(5);
  // The origin must end the text or be followed by a slash. A longer host name that merely begins
  // like the origin, or the origin with a port, has another character at that place and is
  // refused.
  return uri.starts_with(kOrigin) && (uri.size() == kOrigin.size() || uri[kOrigin.size()] == L'/');
}

// ---- COM plumbing -----------------------------------------------------------

// One WebView2 handler interface around a function: mingw has no WRL.
template <typename Interface, typename... Args>
class Handler final : public Interface {
 public:
  // The IID is kept by reference, so pass one of the SDK's constants and not a temporary. The
  // function is copied or moved in and lives as long as the handler.
  Handler(const IID& iid, std::function<HRESULT(Args...)> fn) : iid_(iid), fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == iid_) {
      *out = static_cast<Interface*>(this);
      // COM's rule: a pointer handed out through QueryInterface carries its own reference, which
      // the receiver releases.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because the member is gone once the object has deleted itself.
    // This also means a handler must be created with new, as handler() does.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  const IID& iid_;
  std::function<HRESULT(Args...)> fn_;
  // Starts at one, the reference of whoever called new; each holder adds its own. Atomic, so that
  // counting is correct from any thread.
  std::atomic<ULONG> references_{1};
};

// The IIDs are the SDK's own: __uuidof knows none of its interfaces in mingw.
template <typename Interface, typename... Args, typename Fn>
Interface* handler(const IID& iid, Fn fn) {
  // Interface and Args must be named by the caller, since a lambda's parameter types cannot be
  // deduced through std::function. Args must match the interface's Invoke, or the override does
  // not compile.
  return new Handler<Interface, Args...>(iid, std::function<HRESULT(Args...)>(std::move(fn)));
}

// Releases a COM pointer at scope end.
template <typename T>
struct Com {
  // Holds one reference. Do not copy a Com: the implicit copy would release the same reference
  // twice. A borrowed pointer needs an AddRef before it is stored here, as onController and
  // onEnvironment do.
  T* p = nullptr;
  ~Com() {
    if (p != nullptr) p->Release();
  }
  // For out parameters. It overwrites without releasing, so use it only while p is null.
  T** put() { return &p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// A string the WebView2 API allocated (CoTaskMemAlloc).
std::wstring taken(LPWSTR text) {
  // Null becomes an empty string. A getter that fails and leaves its pointer null thus yields an
  // address that isAppUri refuses.
  std::wstring copy = text != nullptr ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

// ---- The bridge -------------------------------------------------------------

// The page half: posts {page, id, op, args} as JSON text and resolves by the
// id the answer carries. `page` is new with every document, so an answer
// meant for a page before a reload never settles a call of the next one.
constexpr std::string_view kTransport = R"js((() => {
    const webview = window.chrome.webview;
    const stringify = JSON.stringify;
    const text = (e) => typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e);
    const page = crypto.randomUUID();
    const pending = new Map();
    let next = 0;
    webview.addEventListener('message', (event) => {
      const answer = event.data;
      if (!answer || answer.page !== page || !pending.has(answer.id)) return;
      const call = pending.get(answer.id);
      pending.delete(answer.id);
      if (answer.ok) call.resolve(answer.value); else call.reject(answer.error);
    });
    return (op, args) => {
      let message;
      const id = ++next;
      try {
        message = stringify({page, id, op, args});
      } catch (e) {
        return Promise.reject(text(e));
      }
      return new Promise((resolve, reject) => {
        pending.set(id, {resolve, reject});
        webview.postMessage(message);
      });
    };
  })())js";

// The answer to one call, with the page and id that kTransport needs to match it to a waiting
// promise. The id is handed back as the JSON value it came as.
struct Outcome {
  std::string page;
  json::Json id;
  bridge::CallResult result;
};

// Call it on the window's thread only, because WebView2 objects belong to the thread that created
// them. Results from elsewhere come through kOutcomeMessage.
void postAnswer(ICoreWebView2* view, const Outcome& outcome) {
  json::Ordered answer = {{"page", outcome.page}, {"id", outcome.id}};
  if (outcome.result) {
    answer["ok"] = true;
    answer["value"] = *outcome.result;
  } else {
    answer["ok"] = false;
    answer["error"] = outcome.result.error();
  }
  // Sent as JSON, so the page reads event.data as an object already. The other direction differs:
  // there the page posts a string, which onCallMessage parses.
  view->PostWebMessageAsJson(widen(json::dump(answer)).c_str());
}

// ---- The shell's state --------------------------------------------------------

struct Shell {
  // These three pointers borrow runWindowShell's arguments, which outlive the message loop.
  const WindowOptions* options = nullptr;
  const bridge::Bridge* bridge = nullptr;
  const std::function<void(ShellContext*)>* startup = nullptr;
  // True lets devtools, context menus and browser keys through, and skips the single-instance
  // claim.
  bool automation = false;
  // Zero means that no present request is listened for.
  UINT presentMessage = 0;
  HWND window = nullptr;
  // Members are destroyed in reverse order: the view is released first, then its controller, then
  // the environment that made them.
  Com<ICoreWebView2Environment> environment;
  Com<ICoreWebView2Controller> controller;
  Com<ICoreWebView2> view;
  ShellContext context;
  // Set by the asynchronous start steps, which cannot return an error to runWindowShell. They
  // store it here and destroy the window; the loop then ends and runWindowShell returns the
  // failure.
  std::optional<Error> failure;
};

// Runs on the window's thread for each string message. A call is answered at once when it runs
// inline or finishes quickly; otherwise its callback posts the answer later.
void onCallMessage(Shell& shell, const std::string& text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return;
  auto page = parsed->find("page");
  auto id = parsed->find("id");
  auto op = parsed->find("op");
  auto args = parsed->find("args");
  // Without a page and an id no promise could be found for an answer, so such a message is dropped
  // in silence.
  if (page == parsed->end() || !page->is_string() || id == parsed->end()) return;
  Outcome outcome{page->get<std::string>(), *id, {}};
  // Here the sender is known, so its promise must settle. For example {"page":"p","id":3} lacks op
  // and args and is answered with id 3, ok false and this error.
  if (op == parsed->end() || !op->is_string() || args == parsed->end()) {
    outcome.result = std::unexpected(std::string("bridge: malformed call message"));
    postAnswer(shell.view.p, outcome);
    return;
  }
  std::string operation = op->get<std::string>();
  if (shell.bridge->runsInline(operation)) {
    outcome.result = shell.bridge->call(operation, *args);
    postAnswer(shell.view.p, outcome);
    return;
  }
  std::optional<bridge::CallResult> answered;
  try {
    // A result returned here is answered below; an empty optional leaves the answer to the
    // callback. The callback copies the window handle, page and id, since the parsed message and
    // outcome are gone once this function returns.
    answered = shell.bridge->callAwaiting(
        std::move(operation), std::move(*args), bridge::kAnswerAtOnceWithin,
        [window = shell.window, page = outcome.page, id = outcome.id](bridge::CallResult result) {
          auto late = std::make_unique<Outcome>(Outcome{page, id, std::move(result)});
          // Delivered on the window's thread; a window already gone drops it.
          if (PostMessageW(window, kOutcomeMessage, 0, reinterpret_cast<LPARAM>(late.get()))) {
            // Ownership passes to windowProc only if the message was queued. When posting fails,
            // the unique_ptr frees the outcome.
            late.release();
          }
        });
  } catch (const std::exception& e) {
    // An exception becomes an error answer: the page's promise is rejected instead of waiting
    // forever, and nothing is thrown through the COM callback that led here.
    answered = std::unexpected(std::string("bridge: cannot start the call: ") + e.what());
  }
  if (answered) {
    outcome.result = std::move(*answered);
    postAnswer(shell.view.p, outcome);
  }
}

// ---- Serving the embedded assets ------------------------------------------------

HRESULT serveAsset(Shell& shell, ICoreWebView2WebResourceRequestedEventArgs* args) {
  // Answers each request that the filter in configure catches. Whatever is not found still gets a
  // response, with a status other than 200, so the request does not go on to the network.
  Com<ICoreWebView2WebResourceRequest> request;
  args->get_Request(request.put());
  LPWSTR rawUri = nullptr;
  request->get_Uri(&rawUri);
  const std::wstring uri = taken(rawUri);
  // The path is what follows the origin's 27 characters: the origin plus "/index.html" is looked
  // up as "/index.html".
  const assets::Asset asset =
      isAppUri(uri) ? assets::resolve(narrow(std::wstring_view(uri).substr(kOrigin.size())))
                    : assets::kNotFound;
  Com<IStream> body;
  // SHCreateMemStream copies the bytes and returns a stream with one reference, which body
  // releases at the end.
  body.p = SHCreateMemStream(reinterpret_cast<const BYTE*>(asset.body.data()),
                             static_cast<UINT>(asset.body.size()));
  // Header lines are separated by CRLF with none after the last. The security policy is sent with
  // each response.
  const std::string headers =
      "Content-Type: " + std::string(asset.mimeType) +
      "\r\nContent-Security-Policy: " + std::string(assets::kContentSecurityPolicy) +
      "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: "
      "no-referrer\r\nCache-Control: no-cache";
  Com<ICoreWebView2WebResourceResponse> response;
  shell.environment->CreateWebResourceResponse(body.p, asset.status,
                                               asset.status == 200 ? L"OK" : L"Not Found",
                                               widen(headers).c_str(), response.put());
  return args->put_Response(response.p);
}

// ---- Export: a download becomes a save dialog -------------------------------------

HRESULT onDownloadStarting(Shell& shell, ICoreWebView2DownloadStartingEventArgs* args) {
  LPWSTR suggested = nullptr;
  args->get_ResultFilePath(&suggested);
  // Only the file name is kept from the runtime's suggested path, so that the dialog and not the
  // runtime decides on the folder.
  std::wstring file = std::filesystem::path(taken(suggested)).filename().wstring();
  // The dialog writes the chosen path back into this buffer. An 11-character name gets MAX_PATH
  // (260) characters, a 300-character one gets 301 so that its terminator fits.
  file.resize(std::max<std::size_t>(file.size() + 1, MAX_PATH), L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = shell.window;
  dialog.lpstrFilter = L"JSON files (*.json)\0*.json\0All files\0*.*\0";
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrDefExt = L"json";
  // OFN_NOCHANGEDIR keeps the process's working directory as it was, wherever the user browses to.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  // False stands for a cancelled dialog and for a failed one alike; both drop the download.
  if (!GetSaveFileNameW(&dialog)) return args->put_Cancel(TRUE);
  // c_str() is right here although the buffer is longer: the path ends at its first null.
  args->put_ResultFilePath(file.c_str());
  return args->put_Handled(TRUE);  // no download bar: the dialog said it all
}

// ---- Setting up the view ------------------------------------------------------------

void configure(Shell& shell) {
  ICoreWebView2* view = shell.view.p;
  Com<ICoreWebView2Settings> settings;
  view->get_Settings(settings.put());
  settings->put_AreDevToolsEnabled(shell.automation);
  settings->put_AreDefaultContextMenusEnabled(shell.automation);
  settings->put_IsStatusBarEnabled(FALSE);
  // The bridge depends on this: without web messages no call would reach onCallMessage.
  settings->put_IsWebMessageEnabled(TRUE);
  Com<ICoreWebView2Settings3> keys;
  // A runtime that lacks this interface skips the step and keeps its own setting for these keys.
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                         reinterpret_cast<void**>(keys.put())))) {
    keys->put_AreBrowserAcceleratorKeysEnabled(shell.automation);  // F12, Ctrl+Shift+I...
  }

  // One token is reused and overwritten by each registration, since no handler is ever removed.
  EventRegistrationToken token;
  // WebResourceRequested is raised only for addresses that match a filter, so without this line
  // serveAsset would never run.
  view->AddWebResourceRequestedFilter((std::wstring(kOrigin) + L"/*").c_str(),
                                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view->add_WebResourceRequested(
      handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2WebResourceRequestedEventArgs*>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [&shell](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return serveAsset(shell, args);
          }),
      &token);
  // Pages and frames alike: only the app's own addresses load.
  auto* lockNavigation = handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                 ICoreWebView2NavigationStartingEventArgs*>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        // Whatever is not the app's own is cancelled, about:blank included.
        if (!isAppUri(taken(uri))) args->put_Cancel(TRUE);
        return S_OK;
      });
  view->add_NavigationStarting(lockNavigation, &token);
  view->add_FrameNavigationStarting(lockNavigation, &token);
  lockNavigation->Release();  // the view holds it now
  view->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2NewWindowRequestedEventArgs*>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            return args->put_Handled(TRUE);  // and no window given: none opens
          }),
      &token);
  view->add_WindowCloseRequested(
      handler<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>(
          IID_ICoreWebView2WindowCloseRequestedEventHandler,
          [&shell](ICoreWebView2*, IUnknown*) {
            // The page's window.close() takes the same way out as a closed window: WM_DESTROY,
            // then the end of the loop.
            DestroyWindow(shell.window);
            return S_OK;
          }),
      &token);
  view->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
              ICoreWebView2WebMessageReceivedEventArgs*>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [&shell](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            LPWSTR source = nullptr;
            args->get_Source(&source);
            if (!isAppUri(taken(source))) return S_OK;  // only our own pages call
            LPWSTR message = nullptr;
            // Fails when the page posted something other than a string. kTransport posts only
            // strings, so such a message is no call and is ignored.
            if (FAILED(args->TryGetWebMessageAsString(&message))) return S_OK;
            onCallMessage(shell, narrow(taken(message)));
            return S_OK;
          }),
      &token);
  Com<ICoreWebView2_4> downloads;
  // Downloads are an addition of a later interface; where it is absent they follow the runtime's
  // own behaviour.
  if (SUCCEEDED(
          view->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(downloads.put())))) {
    downloads->add_DownloadStarting(
        handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                ICoreWebView2DownloadStartingEventArgs*>(
            IID_ICoreWebView2DownloadStartingEventHandler,
            [&shell](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
              return onDownloadStarting(shell, args);
            }),
        &token);
  }
  // Defined before any page script runs, on every document.
  view->AddScriptToExecuteOnDocumentCreated(
      widen(bridge::pageScript(*shell.bridge, kTransport)).c_str(), nullptr);
}

void fitViewToWindow(Shell& shell) {
  // WM_SIZE already arrives before the controller has been created. onController calls this again
  // once it exists, so the first size is not lost.
  if (!shell.controller) return;
  RECT bounds;
  GetClientRect(shell.window, &bounds);
  shell.controller->put_Bounds(bounds);
}

// Second asynchronous step of the start, reached from onEnvironment. It stores the controller,
// sets up the view, lets the startup callback see it and only then loads the page.
HRESULT onController(Shell& shell, HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    shell.failure = Error("cannot open the window: the WebView2 runtime could not start (" +
                          windows::systemMessage(static_cast<unsigned long>(result)) + ")");
    // Leads through WM_DESTROY to PostQuitMessage, which ends the loop so that runWindowShell can
    // report the failure.
    DestroyWindow(shell.window);
    return S_OK;
  }
  // The argument is only lent for this call; the added reference is the one that shell.controller
  // releases.
  controller->AddRef();
  shell.controller.p = controller;
  controller->get_CoreWebView2(shell.view.put());
  configure(shell);
  fitViewToWindow(shell);
  shell.context = {shell.window, shell.view.p};
  // An empty std::function is allowed and skipped. The callback runs before Navigate, so what it
  // registers on the view also sees the first page load.
  if (*shell.startup) (*shell.startup)(&shell.context);
  shell.view->Navigate(kStartUri);
  return S_OK;
}

// First asynchronous step, delivered through the window thread's message loop. Its failure is
// handled as in onController; on success the environment is kept, because serveAsset needs it to
// build responses.
HRESULT onEnvironment(Shell& shell, HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    shell.failure = Error("cannot open the window: the WebView2 runtime could not start (" +
                          windows::systemMessage(static_cast<unsigned long>(result)) + ")");
    DestroyWindow(shell.window);
    return S_OK;
  }
  environment->AddRef();
  shell.environment.p = environment;
  return environment->CreateCoreWebView2Controller(
      shell.window,
      handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
              ICoreWebView2Controller*>(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [&shell](HRESULT r, ICoreWebView2Controller* c) { return onController(shell, r, c); }));
}

// ---- The window ------------------------------------------------------------------------

int scaled(int64_t size, UINT dpi) {
  // Sizes are given for 96 dpi: 900 at 144 dpi becomes 1350. The clamp comes before the cast, so a
  // huge or negative size neither wraps nor overflows; 100000 counts as 32767.
  return MulDiv(static_cast<int>(std::clamp<int64_t>(size, 0, 32767)), static_cast<int>(dpi), 96);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* shell = reinterpret_cast<Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    // The Shell pointer given to CreateWindowExW arrives here and is stored with the window for
    // all later messages.
    shell = static_cast<Shell*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shell));
  }
  // Some messages, such as the first WM_GETMINMAXINFO, come before WM_NCCREATE, when no shell is
  // known yet.
  if (shell == nullptr) return DefWindowProcW(window, message, w, l);
  // The test for zero matters: WM_NULL is message 0 and would otherwise count as a present request
  // whenever none is registered.
  if (shell->presentMessage != 0 && message == shell->presentMessage) {
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return 0;
  }
  switch (message) {
    case kOutcomeMessage: {
      // Takes back the ownership that the callback in onCallMessage released, so the outcome is
      // freed even when there is no view to answer.
      std::unique_ptr<Outcome> outcome(reinterpret_cast<Outcome*>(l));
      if (shell->view) postAnswer(shell->view.p, *outcome);
      return 0;
    }
    case WM_GETMINMAXINFO: {
      const UINT dpi = GetDpiForWindow(window);
      auto* limits = reinterpret_cast<MINMAXINFO*>(l);
      // Computed anew for the window's current monitor: a minimum of 600 becomes 1200 pixels at
      // 192 dpi.
      limits->ptMinTrackSize = {scaled(shell->options->minWidth, dpi),
                                scaled(shell->options->minHeight, dpi)};
      return 0;
    }
    case WM_SIZE:
      fitViewToWindow(*shell);
      return 0;
    case WM_DPICHANGED: {
      // Windows proposes a rectangle that suits the new dpi. Taking it over resizes the window,
      // and the WM_SIZE that follows fits the view.
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      // Close shuts the browser view down while its parent window still exists; releasing the
      // references is left to the Shell's destruction.
      if (shell->controller) shell->controller->Close();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

// Page-local storage and the runtime's caches: %LOCALAPPDATA%\Talvane\WebView2
// (beside the executable by default, which an installed program cannot write).
std::wstring userDataFolder() {
  wchar_t* local = nullptr;
  std::wstring folder;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local) == S_OK) {
    folder = std::wstring(local) + L"\\Talvane\\WebView2";
  }
  // Outside the if, because the pointer is to be freed whether or not the call succeeded; null is
  // allowed.
  CoTaskMemFree(local);
  return folder;
}

}  // namespace

bool automationRequested() {
  wchar_t value[8] = {};
  const DWORD length = GetEnvironmentVariableW(L"TALVANE_AUTOMATION", value, 8);
  // Only the exact value "1" counts. Unset or empty gives length 0, "10" gives 2, and a value too
  // long for the buffer gives the size it would need.
  return length == 1 && value[0] == L'1';
}

// Blocks on the calling thread until the window is closed. Steps after CreateWindowExW depend on
// the message loop, so later start failures come back through shell.failure.
Status runWindowShell(const WindowOptions& options, const bridge::Bridge& bridge,
                      const std::function<void(ShellContext*)>& startup) {
  // Window, handlers and callbacks point to this object, so it must stay in place for the whole
  // loop.
  Shell shell;
  shell.options = &options;
  shell.bridge = &bridge;
  shell.startup = &startup;
  shell.automation = automationRequested();
  if (!shell.automation) {
    // It could open a remote debugging port, release build or not.
    SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr);
  }
  // Has to come before any window is created, or the process may already be fixed to another dpi
  // mode.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // WebView2 needs a single-threaded apartment with a message loop. COM already started in this
  // mode gives S_FALSE, which is not a failure.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return fail("cannot open the window: COM could not start");
  }

  // One window per user: a second start brings the first window forward.
  std::optional<InstanceClaim> instance;
  if (!shell.automation) {
    // The claim lives until this function returns, so the instance stays claimed for as long as
    // the window is open.
    instance.emplace(InstanceClaim::claim("talvane-instance"));
    // Handing over is a success: the running instance was asked to show itself and nothing remains
    // to be done here.
    if (instance->handedOver()) return {};
    shell.presentMessage = windows::presentRequestMessage("talvane-instance");
  }

  const HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = module;
  windowClass.hIcon = LoadIconW(module, MAKEINTRESOURCEW(kIconResource));
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);
  const UINT dpi = GetDpiForSystem();
  // The last argument is what windowProc picks up in WM_NCCREATE. The size uses the system's dpi,
  // as the window is not on a monitor yet.
  shell.window = CreateWindowExW(0, kWindowClass, widen(options.title).c_str(), WS_OVERLAPPEDWINDOW,
                                 CW_USEDEFAULT, CW_USEDEFAULT, scaled(options.width, dpi),
                                 scaled(options.height, dpi), nullptr, nullptr, module, &shell);
  if (shell.window == nullptr)
    return fail("cannot open the window: " + windows::systemMessage(GetLastError()));

  const std::wstring dataFolder = userDataFolder();
  // Only starts the creation: the environment arrives later in onEnvironment. A failure known at
  // once, such as a missing runtime, is in the return value instead.
  const HRESULT created = CreateCoreWebView2EnvironmentWithOptions(
      nullptr, dataFolder.empty() ? nullptr : dataFolder.c_str(), nullptr,
      handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
              ICoreWebView2Environment*>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [&shell](HRESULT r, ICoreWebView2Environment* e) { return onEnvironment(shell, r, e); }));
  if (FAILED(created)) {
    DestroyWindow(shell.window);
    const std::string text =
        created == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
            ? "Talvane needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
              "computer. Install the Evergreen WebView2 Runtime from Microsoft, then start "
              "Talvane again."
            : "The WebView2 runtime could not start: " +
                  windows::systemMessage(static_cast<unsigned long>(created));
    MessageBoxW(nullptr, widen(text).c_str(), widen(options.title).c_str(), MB_OK | MB_ICONERROR);
    return fail("cannot open the window: " + text);
  }
  ShowWindow(shell.window, SW_SHOWDEFAULT);

  MSG message;
  // WM_QUIT gives 0 and an error gives -1; the comparison ends the loop for both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The window is gone by now, so the message box has no owner. Without a stored failure the user
  // simply closed the window.
  if (shell.failure) {
    MessageBoxW(nullptr, widen(shell.failure->text()).c_str(), widen(options.title).c_str(),
                MB_OK | MB_ICONERROR);
    return fail(std::move(*shell.failure));
  }
  return {};
}

}  // namespace talvane::platform
