// Downloads the page starts (Export's file) go through the desktop's save
// dialog; the page hears how each ended.
#pragma once

#include <webkit2/webkit2.h>

namespace talvane::platform {

// True for a blob: address made by the app's own pages, the only downloads
// the window lets through.
bool isAppBlobUri(const char* uri);

// Asks where to save each download of `context` with GTK's file chooser
// (the suggested name in the user's download folder) and, once it ended,
// tells the page of `view` with a "talvane-download" event whose detail is
// {outcome: "saved", path} | {outcome: "cancelled"} | {outcome: "failed", error}.
void saveDownloadsThroughDialog(WebKitWebContext* context, WebKitWebView* view);

}  // namespace talvane::platform
