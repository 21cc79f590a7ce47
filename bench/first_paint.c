/* Starts a program and watches a screen area until it shows content:
 *
 *   first_paint X Y WIDTH HEIGHT -- PROGRAM ARGS...
 *
 * Polls the area of the root window every 10 ms through shared memory and
 * prints "mapped MS content MS pid PID": when the area first differed from
 * how it looked before the start, and when it first held at least 32
 * distinct colours (text with antialiasing), in milliseconds after the
 * start; -1 for what did not happen within 30 s. The program keeps running
 * (its pid is printed) for whoever measures it further. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

enum { kContentColours = 32, kTableSize = 4096 };

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Distinct pixel values, counted up to `enough`. */
static int distinctColours(const XImage* image, int enough) {
  static uint32_t table[kTableSize];
  static uint8_t used[kTableSize];
  memset(used, 0, sizeof used);
  int found = 0;
  for (int y = 0; y < image->height; y += 2) {
    const uint32_t* row = (const uint32_t*)(image->data + (size_t)y * image->bytes_per_line);
    for (int x = 0; x < image->width; ++x) {
      const uint32_t pixel = row[x] & 0xffffff;
      uint32_t slot = (pixel * 2654435761u) % kTableSize;
      while (used[slot] && table[slot] != pixel) slot = (slot + 1) % kTableSize;
      if (!used[slot]) {
        used[slot] = 1;
        table[slot] = pixel;
        if (++found >= enough) return found;
      }
    }
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc < 7 || strcmp(argv[5], "--") != 0) {
    fprintf(stderr, "usage: first_paint X Y WIDTH HEIGHT -- PROGRAM ARGS...\n");
    return 2;
  }
  const int x = atoi(argv[1]), y = atoi(argv[2]), width = atoi(argv[3]), height = atoi(argv[4]);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL || !XShmQueryExtension(display)) {
    fprintf(stderr, "first_paint: no display with MIT-SHM\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  XShmSegmentInfo segment;
  XImage* image =
      XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                      ZPixmap, NULL, &segment, width, height);
  segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * height, IPC_CREAT | 0600);
  segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
  segment.readOnly = False;
  XShmAttach(display, &segment);
  shmctl(segment.shmid, IPC_RMID, NULL);
  const size_t bytes = (size_t)image->bytes_per_line * height;
  char* before = malloc(bytes);
  XShmGetImage(display, RootWindow(display, screen), image, x, y, AllPlanes);
  memcpy(before, image->data, bytes);

  const double start = nowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    /* The program must not hold our output open after we are done. */
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[6], argv + 6);
    _exit(127);
  }
  double mapped = -1, content = -1;
  while (nowMs() - start < 30000) {
    XShmGetImage(display, RootWindow(display, screen), image, x, y, AllPlanes);
    const double seen = nowMs() - start;
    if (mapped < 0 && memcmp(before, image->data, bytes) != 0) mapped = seen;
    if (mapped >= 0 && distinctColours(image, kContentColours) >= kContentColours) {
      content = seen;
      break;
    }
    usleep(10000);
  }
  printf("mapped %.1f content %.1f pid %d\n", mapped, content, (int)pid);
  fflush(stdout);
  XShmDetach(display, &segment);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
  return 0;
}
