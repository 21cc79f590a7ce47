// The window shell on GTK 3 + WebKitGTK 4.1: one window whose web view shows
// the embedded interface from the "talvane" URI scheme, with the page's calls
// of the bound operations carried over a script message handler with reply.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "assets/assets.hpp"
#include "common/json.hpp"
#include "platform/files.hpp"
#include "platform/linux/gtk_downloads.hpp"
#include "platform/single_instance.hpp"
#include "platform/window_shell.hpp"

namespace talvane::platform {

// What the start-up callback receives: the window and its web view, owned by
// the shell and alive while its message loop runs.
struct ShellContext {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

namespace {

constexpr char kScheme[] = "talvane";
constexpr char kHost[] = "app";
constexpr char kStartUri[] = "talvane://app/";
constexpr char kMessageHandler[] = "talvane";

// True for talvane://app/... and nothing else (no other host, port or user).
bool isAppUri(const char* uri) {
  if (uri == nullptr) return false;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* host = g_uri_get_host(parsed);
  bool app = g_strcmp0(g_uri_get_scheme(parsed), kScheme) == 0 && g_strcmp0(host, kHost) == 0 &&
             g_uri_get_port(parsed) == -1 && g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return app;
}

// ---- Embedded assets over the custom scheme --------------------------------

void serveAsset(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const assets::Asset asset = isAppUri(uri) ? assets::resolve(uri) : assets::kNotFound;

  // The body lives in the program's static data: no copy, nothing to free.
  GInputStream* stream = g_memory_input_stream_new_from_data(
      asset.body.data(), static_cast<gssize>(asset.body.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(asset.status), nullptr);
  std::string mimeType(asset.mimeType);
  webkit_uri_scheme_response_set_content_type(response, mimeType.c_str());

  // The content type given above is not among the headers that fetch() sees.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mimeType.c_str());
  std::string policy(assets::kContentSecurityPolicy);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Referrer-Policy", "no-referrer");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership

  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---- The bridge -------------------------------------------------------------

// The page half: posts {op, args} as JSON text to the handler, whose promise
// resolves with the result's JSON text or rejects; a rejection becomes the
// plain error text.
constexpr std::string_view kTransport = R"js((() => {
    const handler = window.webkit.messageHandlers.talvane;
    const stringify = JSON.stringify;
    const text = (e) => typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e);
    return (op, args) => {
      let message;
      try {
        message = stringify({op, args});
      } catch (e) {
        return Promise.reject(text(e));
      }
      return handler.postMessage(message).then((answer) => JSON.parse(answer), (e) => { throw text(e); });
    };
  })())js";

// One call in flight: the reply to answer and the JS context to build the
// answer in, both kept until the main loop delivers the outcome.
struct PendingCall {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  bridge::CallResult outcome;

  PendingCall(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingCall() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;
};

// The outcome crosses to the page as JSON text, parsed there. A reply value
// that is an object reaches the page with its members in no defined order
// (WebKit carries it to the web process as a dictionary), and the page lists
// presets in the order of the record's keys. A string has no NUL: JSON
// escapes it.
JSCValue* pageValue(JSCContext* js, const json::Ordered& result) {
  std::string text = json::dump(result);
  return jsc_value_new_string(js, text.c_str());
}

// Answers the page's promise; on the main thread only.
void answer(WebKitScriptMessageReply* reply, JSCContext* js, const bridge::CallResult& outcome) {
  if (!outcome) {
    webkit_script_message_reply_return_error_message(reply, outcome.error().c_str());
    return;
  }
  JSCValue* value = pageValue(js, *outcome);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// Runs on the main thread: the reply may only be answered there.
gboolean deliverOutcome(gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  answer(call->reply, call->js, call->outcome);
  return G_SOURCE_REMOVE;
}

struct CallMessage {
  std::string operation;
  json::Json arguments;
};

// The message is parsed once; its arguments go to the operation as they are.
std::optional<CallMessage> parseCallMessage(JSCValue* value) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  char* raw = jsc_value_to_string(value);
  auto parsed = json::parse(raw == nullptr ? "" : raw);
  g_free(raw);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto op = parsed->find("op");
  auto args = parsed->find("args");
  if (op == parsed->end() || !op->is_string() || args == parsed->end()) return std::nullopt;
  return CallMessage{std::move(op->get_ref<std::string&>()), std::move(*args)};
}

gboolean onCallMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer data) {
  const auto* bridge = static_cast<const bridge::Bridge*>(data);
  auto message = parseCallMessage(value);
  if (!message) {
    webkit_script_message_reply_return_error_message(reply, "bridge: malformed call message");
    return TRUE;
  }
  // Operations that cannot block are answered here and now, with no thread
  // hand-over or wake-up at all.
  if (bridge->runsInline(message->operation)) {
    answer(reply, jsc_value_get_context(value),
           bridge->call(message->operation, message->arguments));
    return TRUE;
  }
  JSCContext* js = jsc_value_get_context(value);
  auto pending = std::make_unique<PendingCall>(reply, js);
  std::optional<bridge::CallResult> outcome;
  try {
    // A quick operation (a preference, the store, a RADIUS server nearby) is
    // answered here, which saves two thread wake-ups. A slower one comes back
    // through the main loop; a reload meanwhile only leaves the old page's
    // reply unanswered by anyone listening.
    outcome = bridge->callAwaiting(
        std::move(message->operation), std::move(message->arguments), bridge::kAnswerAtOnceWithin,
        [late = pending.get()](bridge::CallResult result) {
          late->outcome = std::move(result);
          // At default priority: an idle source would
          // wait behind the view's layout and redraw work.
          g_idle_add_full(G_PRIORITY_DEFAULT, deliverOutcome, late, nullptr);
        });
  } catch (const std::exception& e) {
    outcome = std::unexpected(std::string("bridge: cannot start the call: ") + e.what());
  }
  if (outcome) {
    answer(reply, js, *outcome);
  } else {
    pending.release();  // the worker posts it
  }
  return TRUE;
}

// ---- Locking the view down --------------------------------------------------

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (isAppUri(uri)) {
        webkit_policy_decision_use(decision);
      } else if (isAppBlobUri(uri)) {
        // The page's own file (Export): saved where the user says.
        webkit_policy_decision_download(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // What the view cannot show would become a download.
      if (webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    default:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
}

gboolean suppressContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                             gpointer) {
  return TRUE;
}

void closeWindow(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

// ---- Test automation ---------------------------------------------------------

WebKitWebView* automationWebView(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Talvane");
  webkit_application_info_set_version(info, 3, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automationWebView), view);
}

// ---- Window --------------------------------------------------------------------

int clampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, 0, INT_MAX)); }

// The saved size, no larger than the screen's work area: a size saved on a
// larger screen, or written by hand, would open the window past its edges.
std::pair<int, int> sizeOnScreen(int64_t width, int64_t height) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display == nullptr ? nullptr : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  if (area.width > 0) width = std::min<int64_t>(width, area.width);
  if (area.height > 0) height = std::min<int64_t>(height, area.height);
  return {clampToInt(width), clampToInt(height)};
}

void setWindowIcon(GtkWindow* window) {
  auto icon = assets::applicationIcon();
  if (icon.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool loaded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon.data()),
                                        icon.size(), nullptr) &&
                gdk_pixbuf_loader_close(loader, nullptr);
  if (loaded) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
      gtk_window_set_icon(window, pixbuf);
      gtk_window_set_default_icon(pixbuf);
    }
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

// The page's storage is the user's alone: WebKit would create these folders
// readable by all. One the user owns with wider bits is taken back to 0700.
void makeStorageFolder(const char* folder) {
  if (!makePrivateFolders(folder)) return;  // WebKit then reports it
  struct stat info {};
  if (::lstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & 077) != 0) {
    ::chmod(folder, 0700);
  }
}

// Page-local storage survives restarts only with explicit directories; it is
// keyed by scheme and host, so talvane://app must stay the origin.
WebKitWebContext* newWebContext() {
  char* dataDir = g_build_filename(g_get_user_data_dir(), "talvane", nullptr);
  char* cacheDir = g_build_filename(g_get_user_cache_dir(), "talvane", nullptr);
  makeStorageFolder(dataDir);
  makeStorageFolder(cacheDir);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
  g_free(dataDir);
  g_free(cacheDir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  // Secure and CORS-enabled, never "local": module scripts, crossorigin
  // stylesheets and fetch fail from a local scheme.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(context, kScheme, serveAsset, nullptr, nullptr);
  return context;
}

WebKitUserContentManager* newContentManager(const bridge::Bridge& bridge) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler,
                                                                         nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::talvane",
                   G_CALLBACK(onCallMessage), const_cast<bridge::Bridge*>(&bridge));

  // Defined before any page script runs, on every load, in the top frame of
  // our own pages only.
  std::string source = bridge::pageScript(bridge, kTransport, "savesDownloads: true");
  const char* const allowList[] = {"talvane://app/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  return manager;
}

}  // namespace

// Only then may the inspector server variables stay.
bool automationRequested() {
  const char* value = g_getenv("TALVANE_AUTOMATION");
  return value != nullptr && std::string_view(value) == "1";
}

Status runWindowShell(const WindowOptions& options, const bridge::Bridge& bridge,
                      const std::function<void(ShellContext*)>& startup) {
  const bool automation = automationRequested();
  if (!automation) {
    // Either variable makes WebKit listen on a TCP port, release build or not.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  g_set_prgname("talvane");
  g_set_application_name(options.title.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("cannot open the window: no display available (DISPLAY or WAYLAND_DISPLAY)");
  }

  // One window per user and instance name, as desktop programs do: a second
  // start shows the running window and ends. Test automation starts its own
  // windows.
  std::optional<InstanceClaim> instance;
  if (!automation) {
    instance.emplace(InstanceClaim::claim(options.instance));
    if (instance->handedOver()) return {};
  }

  WebKitWebContext* context = newWebContext();
  WebKitUserContentManager* contentManager = newContentManager(bridge);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Forms and text need no GPU compositing: without it the web process skips
  // setting up GL at start and keeps no layer tiles, so the window shows its
  // content sooner and holds about 100 MiB less. Test automation keeps
  // WebKit's default: there, WebKitWebDriver's screenshot can wait for good
  // on a frame that never comes (seen after clicking a switch).
  if (!automation) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", contentManager,
      "settings", settings, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(contentManager);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  const auto [width, height] = sizeOnScreen(options.width, options.height);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GdkGeometry hints{};
  hints.min_width = clampToInt(options.minWidth);
  hints.min_height = clampToInt(options.minHeight);
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  setWindowIcon(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  saveDownloadsThroughDialog(context, view);
  g_signal_connect(view, "context-menu", G_CALLBACK(suppressContextMenu), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(closeWindow), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), view);
  }

  // Lives until gtk_main returns, as long as the watch that reads it.
  std::pair<InstanceClaim*, GtkWindow*> presentTarget{instance ? &*instance : nullptr,
                                                      GTK_WINDOW(window)};
  if (instance && instance->requests() >= 0) {
    g_unix_fd_add(
        instance->requests(), G_IO_IN,
        [](int, GIOCondition, gpointer data) -> gboolean {
          auto* target = static_cast<std::pair<InstanceClaim*, GtkWindow*>*>(data);
          if (target->first->takePresentRequest()) gtk_window_present(target->second);
          return G_SOURCE_CONTINUE;
        },
        &presentTarget);
  }

  ShellContext shell{GTK_WINDOW(window), view};
  if (startup) startup(&shell);

  webkit_web_view_load_uri(view, kStartUri);
  gtk_widget_show_all(window);
  gtk_main();
  // The web context and its processes go with the program, which ends now.
  return {};
}

}  // namespace talvane::platform
