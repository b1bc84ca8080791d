// Times a window's start: runs a command and reports when its first window is mapped and when it
// first shows the title's pixels.
//
//   first-picture [--board] COMMAND [ARG...]
//     Runs COMMAND on the X display named by DISPLAY (which must have no window manager: the
//     command's window is a child of the root) and prints one line,
//       map MS picture MS rss KB libs N
//     the milliseconds from just before the exec to the first top-level window mapped, and to
//     the first time that window shows coloured pixels (neither black nor grey: the title's
//     text) in the band of rows 35%..50% of its height, then the command's peak resident
//     memory (VmHWM) and the number of shared libraries it has mapped. With --board the pointer is
//     then moved over the window so that a game starts, and the memory is read 1.5 s later;
//     without, 0.5 s after the picture. The command is then ended with SIGTERM (SIGKILL after 2 s).
//
// Exit status 0; 1 when the display cannot be opened, the command cannot start, ends early,
// or shows nothing within 10 s; 64 on a wrong command line. The reason goes to stderr.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void Sleep(long micros) {
  timespec ts{micros / 1000000, (micros % 1000000) * 1000};
  nanosleep(&ts, nullptr);
}

// The process's VmHWM in KiB, or -1.
long PeakRssKb(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kb;
}

// True when the band of rows 35%..50% of the window has a pixel whose channels differ.
bool ShowsColour(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)
    return false;
  const int top = attributes.height * 35 / 100;
  const int rows = attributes.height * 15 / 100;
  if (attributes.width <= 0 || rows <= 0) return false;
  XImage* image = XGetImage(display, window, 0, top, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(rows), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool found = false;
  for (int y = 0; y < rows && !found; ++y) {
    for (int x = 0; x < attributes.width && !found; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const unsigned long r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      found = r != g || g != b;
    }
  }
  XDestroyImage(image);
  return found;
}

// How many shared objects the process maps (the dynamic loader included), or -1.
long SharedObjects(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/maps";
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return -1;
  std::set<std::string> seen;
  char line[4096];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const char* name = std::strchr(line, '/');
    if (name == nullptr) continue;
    std::string file(name);
    if (!file.empty() && file.back() == '\n') file.pop_back();
    const size_t slash = file.rfind('/');
    const std::string base = file.substr(slash + 1);
    if (base.find(".so") != std::string::npos) seen.insert(file);
  }
  std::fclose(f);
  return static_cast<long>(seen.size());
}

int Fail(const char* why) {
  std::fprintf(stderr, "first-picture: %s\n", why);
  return 1;
}

// Ends the child: SIGTERM, then SIGKILL after 2 s.
void End(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    Sleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool board = false;
  if (first < argc && std::strcmp(argv[first], "--board") == 0) {
    board = true;
    ++first;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: first-picture [--board] COMMAND [ARG...]\n");
    return 64;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return Fail("cannot open the display");
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const double start = NowMs();
  const pid_t child = fork();
  if (child < 0) return Fail("cannot fork");
  if (child == 0) {
    close(ConnectionNumber(display));
    execvp(argv[first], argv + first);
    _exit(127);
  }
  Window window = 0;
  double mapped = 0, shown = 0;
  while (shown == 0) {
    if (NowMs() - start > 10000) {
      End(child);
      return Fail("nothing shown within 10 s");
    }
    if (waitpid(child, nullptr, WNOHANG) == child) return Fail("the command ended");
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && window == 0 && event.xmap.event == root) {
        window = event.xmap.window;
        mapped = NowMs();
      }
    }
    if (window != 0 && ShowsColour(display, window)) {
      shown = NowMs();
      break;
    }
    Sleep(window == 0 ? 200 : 500);
  }
  if (board) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    for (int i = 1; i <= 10; ++i) {
      XWarpPointer(display, None, window, 0, 0, 0, 0, attributes.width * i / 20,
                   attributes.height / 2);
      XFlush(display);
      Sleep(50000);
    }
    Sleep(1000000);
  } else {
    Sleep(500000);
  }
  const long rss = PeakRssKb(child);
  const long libs = SharedObjects(child);
  End(child);
  XCloseDisplay(display);
  std::printf("map %.1f picture %.1f rss %ld libs %ld\n", mapped - start, shown - start, rss, libs);
  return 0;
}
