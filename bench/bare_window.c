/* The anchor of the window benchmarks: a bare GTK 3 + WebKitGTK 4.1 window
 * (1280x800, default web context) showing a one-line page from a custom URI
 * scheme, with a script message handler that answers each message on the
 * main loop at once. It is drawn as the program draws: without GPU
 * compositing, except under automation (BARE_AUTOMATION=1, which lets
 * WebKitWebDriver drive it), where the program keeps WebKit's default. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><body style=\"font:20px sans-serif;margin:24px\">"
    "A bare WebKitGTK window, its page from a custom scheme.</body></html>";

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  /* The stream reads kPage in place and gets no free function, which works because the array lives
     as long as the process. */
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, strlen(kPage), NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(kPage), "text/html");
  g_object_unref(stream);
}

static gboolean reply(WebKitUserContentManager* manager, JSCValue* value,
                      WebKitScriptMessageReply* answer, gpointer data) {
  (void)manager;
  (void)data;
  webkit_script_message_reply_return_value(answer, value);
  return TRUE;
}

/* Hands a driver session the window's existing view, so it drives the page already on show. */
static WebKitWebView* automationView(WebKitAutomationSession* session, gpointer view) {
  (void)session;
  return WEBKIT_WEB_VIEW(view);
}

static void automationStarted(WebKitWebContext* context, WebKitAutomationSession* session,
                              gpointer view) {
  (void)context;
  g_signal_connect(session, "create-web-view", G_CALLBACK(automationView), view);
}

static void closeWindow(WebKitWebView* view, gpointer window) {
  (void)view;
  gtk_widget_destroy(GTK_WIDGET(window));
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const gboolean automation = g_strcmp0(g_getenv("BARE_AUTOMATION"), "1") == 0;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bare", NULL);
  g_signal_connect(manager, "script-message-with-reply-received::bare", G_CALLBACK(reply), NULL);

  WebKitSettings* settings = webkit_settings_new();
  if (!automation) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                   "settings", settings, "is-controlled-by-automation", automation, NULL));
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(view, "close", G_CALLBACK(closeWindow), window);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automationStarted), view);
  }
  webkit_web_view_load_uri(view, "bare://app/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
