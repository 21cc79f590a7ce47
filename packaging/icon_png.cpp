// Build tool: renders the application icon (.ico) as a square PNG for the
// desktop icon theme. Usage: talvane_icon_png ICON.ico SIZE OUT.png
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ICON.ico SIZE OUT.png\n", argv[0]);
    return 2;
  }
  int size = std::atoi(argv[2]);
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
  if (pixbuf == nullptr || !gdk_pixbuf_save(pixbuf, argv[3], "png", &error, nullptr)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error != nullptr ? error->message : "failed");
    return 1;
  }
  g_object_unref(pixbuf);
  return 0;
}
