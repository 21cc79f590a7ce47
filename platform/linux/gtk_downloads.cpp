/*
 * Routes WebKit downloads through a GTK save dialog and reports each result to the page. A
 * starting download gets its own watch record, shared by three signal handlers: one opens the
 * dialog, one notes a failure, and the last sends the page its event. The dialog's answer arrives
 * later through the main loop and either sets the destination or cancels. A separate check tells
 * the app's own blob addresses from others.
 */
#include "platform/linux/gtk_downloads.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "common/json.hpp"

namespace talvane::platform {

namespace {

constexpr std::string_view kBlobPrefix = "blob:";
constexpr char kAppOrigin[] = "talvane://app";

// What one download is known to have come to, once it has failed.
struct DownloadWatch {
  WebKitWebView* view = nullptr;
  bool failed = false;
  bool cancelled = false;
  std::string error;
};

void tellPage(WebKitWebView* view, const json::Ordered& detail) {
  // JSON text is a valid JavaScript expression, so the dump serves as the event's detail without a
  // parse step.
  std::string script =
      "window.dispatchEvent(new CustomEvent('talvane-download', {detail: " + json::dump(detail) +
      "}));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::string downloadFolder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // The folder is null when the desktop defines none, and may no longer exist; both fall back to
  // home.
  if (folder != nullptr && g_file_test(folder, G_FILE_TEST_IS_DIR)) return folder;
  return g_get_home_dir();
}

void onFailed(WebKitDownload*, GError* error, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  watch->failed = true;
  // WebKit reports a cancel as a failure too, so only the error code tells them apart; a null
  // error matches nothing.
  watch->cancelled =
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  watch->error = error != nullptr ? error->message : "the download failed";
}

// Emitted after "failed" too: the one place that speaks to the page.
void onFinished(WebKitDownload* download, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  if (watch->cancelled) {
    tellPage(watch->view, {{"outcome", "cancelled"}});
  } else if (watch->failed) {
    tellPage(watch->view, {{"outcome", "failed"}, {"error", watch->error}});
  } else {
    char* path = g_filename_from_uri(webkit_download_get_destination(download), nullptr, nullptr);
    if (path != nullptr) {
      // The file may hold secrets in clear: for this user's eyes only.
      g_chmod(path, 0600);
      // File names need not be UTF-8, but JSON text must be, hence the display form.
      char* shown = g_filename_display_name(path);
      tellPage(watch->view, {{"outcome", "saved"}, {"path", shown}});
      g_free(shown);
      g_free(path);
    } else {
      tellPage(watch->view, {{"outcome", "saved"}, {"path", ""}});
    }
  }
}

void onChooserResponse(GtkNativeDialog* chooser, gint response, gpointer data) {
  auto* download = WEBKIT_DOWNLOAD(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    char* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(chooser));
    // The chooser has asked before replacing a file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } else {
    // Leads to onFailed with the cancelled-by-user code, then to onFinished, so the page hears
    // "cancelled".
    webkit_download_cancel(download);
  }
  g_object_unref(chooser);
  g_object_unref(download);
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggestedName, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  // Gives the view itself when it sits in no window, hence the check before using it as parent.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(watch->view));
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      "Save File", gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
      GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* fileChooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(fileChooser, TRUE);
  gtk_file_chooser_set_current_folder(fileChooser, downloadFolder().c_str());
  gtk_file_chooser_set_current_name(fileChooser,
                                    suggestedName != nullptr ? suggestedName : "download");
  // The extra reference keeps the download alive while the dialog is open; onChooserResponse drops
  // it.
  g_signal_connect(chooser, "response", G_CALLBACK(onChooserResponse), g_object_ref(download));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;  // the destination follows from the dialog
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer view) {
  auto* watch = new DownloadWatch;
  watch->view = WEBKIT_WEB_VIEW(view);
  // The download owns the watch and deletes it when finalized, so the handlers borrow the bare
  // pointer.
  g_object_set_data_full(G_OBJECT(download), "talvane-watch", watch,
                         [](gpointer data) { delete static_cast<DownloadWatch*>(data); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), watch);
  g_signal_connect(download, "failed", G_CALLBACK(onFailed), watch);
  g_signal_connect(download, "finished", G_CALLBACK(onFinished), watch);
}

}  // namespace

bool isAppBlobUri(const char* uri) {
  if (uri == nullptr || !g_str_has_prefix(uri, kBlobPrefix.data())) return false;
  // blob:talvane://app/<uuid>, and nothing under another origin.
  std::string_view rest(uri + kBlobPrefix.size());
  std::string_view origin(kAppOrigin);
  return rest.size() > origin.size() && rest.starts_with(origin) && rest[origin.size()] == '/';
}

// The view is kept as a bare pointer, so it must outlive the context's downloads.
void saveDownloadsThroughDialog(WebKitWebContext* context, WebKitWebView* view) {
  g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), view);
}

}  // namespace talvane::platform
