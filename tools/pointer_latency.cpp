// Measures end-to-end pointer latency on an X display: from moving the real pointer to the game's
// window showing its pointer there, as the X server's damage reports on the window say.
//
//   pointer_latency [--burst K] WINDOW X Y MOVES
//     WINDOW  the game's X window id (decimal or 0x hex); X Y the root coordinates of its logical
//             (0, 0), the window shown at 1x.
//     Moves the pointer MOVES times (at most 100000), 10 ms apart, round a circle of radius 100
//     about logical (320, 330), with XWarpPointer. Each move's latency runs from just before the
//     warp is sent to the first damage of the window that covers the pointer's new place; on a
//     server without a screen of its own (Xvfb) damage is reported when the pixels are in the
//     picture. A move not shown within 100 ms counts as missed.
//     --burst K (1..16, default 1): each move is K warps 200 us apart, timed from the last, which
//     goes to the move's place (20 pixels above or below the circle, in turn); the others go 40
//     pixels above that, so that no picture before the last warp's covers its place: input that
//     comes while the game is busy showing the input before, which a game that sleeps with input
//     unread does not show. Prints one line: "warp->visible moves N shown S missed M min A p50 B
//     p99 C max D" (ms).
//
// Exit status 0; 1 when the display, the DAMAGE extension or the window cannot be used or no move
// was shown; 64 on a wrong command line. The message goes to stderr.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kMoveGapUs = 10'000;
constexpr int kShownWithinUs = 100'000;
constexpr int kBurstGapUs = 200;

uint64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

bool ParseLong(const char* text, long min, long max, long& out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

int g_x_error = 0;
int OnXError(Display*, XErrorEvent* e) {
  g_x_error = e->error_code;
  return 0;
}

// The value at fraction q (0..1) of sorted samples, nearest rank.
double Quantile(const std::vector<double>& sorted, double q) {
  const size_t n = sorted.size();
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(n)));
  rank = std::clamp<size_t>(rank, 1, n);
  return sorted[rank - 1];
}

}  // namespace

void SleepUntil(uint64_t when_us) {
  for (uint64_t now = NowUs(); now < when_us; now = NowUs()) {
    const uint64_t left = when_us - now;
    timespec ts{static_cast<time_t>(left / 1'000'000u),
                static_cast<long>(left % 1'000'000u) * 1000};
    nanosleep(&ts, nullptr);
  }
}

int main(int argc, char** argv) {
  long window = 0, ox = 0, oy = 0, moves = 0, burst = 1;
  int first = 1;
  if (argc == 7 && std::string(argv[1]) == "--burst") {
    if (!ParseLong(argv[2], 1, 16, burst)) argc = 0;
    first = 3;
  }
  if (argc - first != 4 || !ParseLong(argv[first], 1, 0x7FFFFFFF, window) ||
      !ParseLong(argv[first + 1], -100000, 100000, ox) ||
      !ParseLong(argv[first + 2], -100000, 100000, oy) ||
      !ParseLong(argv[first + 3], 1, 100000, moves)) {
    std::fprintf(stderr, "usage: pointer_latency [--burst K] WINDOW X Y MOVES\n");
    return 64;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "pointer_latency: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(OnXError);
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
    std::fprintf(stderr, "pointer_latency: the display has no DAMAGE extension\n");
    return 1;
  }
  const Window win = static_cast<Window>(window);
  const Damage damage = XDamageCreate(dpy, win, XDamageReportRawRectangles);
  XSync(dpy, False);
  if (g_x_error != 0) {
    std::fprintf(stderr, "pointer_latency: window 0x%lx cannot be watched (X error %d)\n",
                 static_cast<unsigned long>(win), g_x_error);
    return 1;
  }
  const Window root = DefaultRootWindow(dpy);
  std::vector<double> shown_ms;
  long missed = 0;
  const int fd = ConnectionNumber(dpy);
  for (long i = 1; i <= moves; ++i) {
    const double a = 6.283185307 * static_cast<double>(i) / 200.0;
    const int lx = static_cast<int>(std::lround(320 + 100 * std::cos(a)));
    // In bursts a move goes 20 pixels up or down, 40 away from the one before.
    const int ly = static_cast<int>(std::lround(330 + 100 * std::sin(a))) + (burst == 1   ? 0
                                                                             : i % 2 == 0 ? 20
                                                                                          : -20);
    // Damage that came before this move (the last move's other rows) is not this move's.
    while (XPending(dpy) > 0) {
      XEvent e;
      XNextEvent(dpy, &e);
    }
    uint64_t start = 0;
    for (long k = 1; k <= burst; ++k) {
      if (k > 1) SleepUntil(start + kBurstGapUs);
      start = NowUs();
      const int step = k < burst ? static_cast<int>(k % 2) : 0;  // each warp a motion of its own
      XWarpPointer(dpy, None, root, 0, 0, 0, 0, static_cast<int>(ox) + lx + step,
                   static_cast<int>(oy) + ly - (k < burst ? 40 : 0));
      XFlush(dpy);
    }
    bool shown = false;
    for (;;) {
      while (!shown && XPending(dpy) > 0) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type != damage_event + XDamageNotify) continue;
        const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
        const XRectangle& r = d.area;
        if (lx >= r.x && lx < r.x + r.width && ly >= r.y && ly < r.y + r.height) {
          shown_ms.push_back(static_cast<double>(NowUs() - start) / 1000.0);
          shown = true;
        }
      }
      if (shown) break;
      const uint64_t now = NowUs();
      if (now - start >= kShownWithinUs) {
        ++missed;
        break;
      }
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, static_cast<int>((kShownWithinUs - (now - start) + 999) / 1000));
    }
    SleepUntil(start + kMoveGapUs);
  }
  XDamageDestroy(dpy, damage);
  XCloseDisplay(dpy);
  if (shown_ms.empty()) {
    std::fprintf(stderr, "pointer_latency: no move was shown within %d ms\n",
                 kShownWithinUs / 1000);
    return 1;
  }
  std::sort(shown_ms.begin(), shown_ms.end());
  std::printf("warp->visible moves %ld shown %zu missed %ld min %.3f p50 %.3f p99 %.3f max %.3f\n",
              moves, shown_ms.size(), missed, shown_ms.front(), Quantile(shown_ms, 0.50),
              Quantile(shown_ms, 0.99), shown_ms.back());
  return 0;
}
