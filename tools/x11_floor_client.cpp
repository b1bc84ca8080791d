// The least an X11 client must do to show each pointer move, measured beside the game's window.
//
//   x11_floor_client [--busy]
//     Opens a 640x480 window that cannot be resized, titled "ZEPHORANDULE floor", on the display
//     named by DISPLAY, and shows a 16x16 pointer-like shape wherever the pointer moves over it,
//     the way the game's window shows a pointer move: XInput2 motion from all master devices, one
//     MIT-SHM put of the rectangle that changed (the old place and the new), a flush, and a sleep
//     in poll() on the connection. --busy never sleeps (poll with a timeout of 0), as the game's
//     busy-polling build.
//
// Runs until SIGTERM or SIGINT, which end it with status 0. Status 1 when the display cannot be
// opened, lacks MIT-SHM or XInput 2, has no 24-bit colour visual, cannot share the image's memory,
// or the connection is lost; 64 on a wrong command line. Every message is one line on stderr.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kShape = 16;  // the pointer's square, in pixels
constexpr uint32_t kBackground = 0x0000AA;
constexpr uint32_t kEdge = 0x000000;
constexpr uint32_t kFill = 0xFFFFFF;
constexpr const char* kTitle = "ZEPHORANDULE floor";

// The pointer-like shape, its hot spot at the top left: 'X' the edge, 'o' the fill, ' ' the
// background left as it is.
// clang-format off
constexpr const char* kShapeRows[kShape] = {
    "X               ",
    "XX              ",
    "XoX             ",
    "XooX            ",
    "XoooX           ",
    "XooooX          ",
    "XoooooX         ",
    "XooooooX        ",
    "XoooooooX       ",
    "XooooooooX      ",
    "XoooooXXXXX     ",
    "XooXooX         ",
    "XoX XooX        ",
    "XX  XooX        ",
    "X    XooX       ",
    "     XXXX       ",
};
// clang-format on

// A rectangle of the window, [left, right) x [top, bottom).
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

// The shape's square with its hot spot at (x, y), clipped to the window (empty when outside).
Rect ShapeAt(int x, int y) {
  return Rect{std::max(x, 0), std::max(y, 0), std::min(x + kShape, kWidth),
              std::min(y + kShape, kHeight)};
}

// The smallest rectangle holding a and b (either may be empty).
Rect Union(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Paints the square at (x, y) of the image (pitch pixels a row, kWidth x kHeight) with the
// background (shape false) or draws the shape there (shape true), clipped to the window.
void Paint(uint32_t* pixels, int pitch, int x, int y, bool shape) {
  const Rect r = ShapeAt(x, y);
  for (int py = r.top; py < r.bottom; ++py) {
    uint32_t* row = pixels + static_cast<ptrdiff_t>(py) * pitch;
    for (int px = r.left; px < r.right; ++px) {
      if (!shape) {
        row[px] = kBackground;
        continue;
      }
      const char c = kShapeRows[py - y][px - x];
      if (c != ' ') row[px] = c == 'X' ? kEdge : kFill;
    }
  }
}

// Ends the process with status 0; async-signal-safe. Nothing needs undoing: the image's segment
// is removed once both sides let go, the connection when the process ends.
void OnSignal(int) { _exit(0); }

// One line on stderr; returns status 1.
int Fail(const char* why) {
  std::fprintf(stderr, "x11_floor_client: %s\n", why);
  return 1;
}

// A lost connection: one line and status 1, instead of Xlib's several lines.
int OnIoError(Display*) {
  static const char kLost[] = "x11_floor_client: the X connection was lost\n";
  (void)!write(2, kLost, sizeof kLost - 1);
  _exit(1);
}

bool g_attach_failed = false;
// The error handler while the shared memory is attached (the only request whose error is waited
// for): notes that it failed.
int OnXError(Display*, XErrorEvent*) {
  g_attach_failed = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool busy = false;
  if (argc == 2 && std::strcmp(argv[1], "--busy") == 0) {
    busy = true;
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: x11_floor_client [--busy]\n");
    return 64;
  }
  // SIGTERM and SIGINT wait until the image's segment is marked for removal.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  XInitThreads();  // as SDL does: Xlib then locks the display around each call
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return Fail("cannot open the display");
  XSetIOErrorHandler(OnIoError);
  if (!XShmQueryExtension(d)) return Fail("the display has no MIT-SHM");
  int xi_opcode = 0, xi_event = 0, xi_error = 0, xi_major = 2, xi_minor = 0;
  if (!XQueryExtension(d, "XInputExtension", &xi_opcode, &xi_event, &xi_error) ||
      XIQueryVersion(d, &xi_major, &xi_minor) != Success || xi_major < 2)
    return Fail("the display has no XInput 2");
  const int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  const int depth = DefaultDepth(d, screen);
  if ((depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
    return Fail("the display's visual is not 24-bit colour");

  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;  // the first picture is the image's
  const Window w = XCreateWindow(d, RootWindow(d, screen), 0, 0, kWidth, kHeight, 0, depth,
                                 InputOutput, visual, CWBackPixmap, &attributes);
  XStoreName(d, w, kTitle);
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PMinSize | PMaxSize;
  hints->min_width = hints->max_width = kWidth;
  hints->min_height = hints->max_height = kHeight;
  XSetWMNormalHints(d, w, hints);
  XFree(hints);
  unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask_bits, XI_Motion);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof mask_bits), mask_bits};
  XISelectEvents(d, w, &mask, 1);
  XSelectInput(d, w, ExposureMask | StructureNotifyMask);

  XShmSegmentInfo info{};
  XImage* image = XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &info,
                                  kWidth, kHeight);
  if (image == nullptr || image->bits_per_pixel != 32)
    return Fail("the display's image format is not 32 bits a pixel");
  info.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
  if (info.shmid < 0) return Fail("no shared memory segment of the window's size");
  void* addr = shmat(info.shmid, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(info.shmid, IPC_RMID, nullptr);
    return Fail("the shared memory segment cannot be attached");
  }
  info.shmaddr = image->data = static_cast<char*>(addr);
  info.readOnly = False;
  XErrorHandler previous = XSetErrorHandler(OnXError);
  XShmAttach(d, &info);
  XSync(d, False);
  XSetErrorHandler(previous);
  shmctl(info.shmid, IPC_RMID, nullptr);  // freed once both sides let go
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  if (g_attach_failed) return Fail("the X server cannot attach shared memory (a remote display?)");

  auto* pixels = reinterpret_cast<uint32_t*>(addr);
  const int pitch = image->bytes_per_line / 4;
  std::fill(pixels, pixels + static_cast<ptrdiff_t>(pitch) * kHeight, kBackground);
  const GC gc = XCreateGC(d, w, 0, nullptr);
  XMapWindow(d, w);
  XFlush(d);

  bool drawn = false;  // the shape is in the image at (at_x, at_y)
  int at_x = 0, at_y = 0;
  pollfd connection{ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    bool exposed = false, moved = false;
    int to_x = at_x, to_y = at_y;
    // One read takes all the connection holds (Xlib reads until nothing is left); then only the
    // queue, as a second read would find nothing.
    for (int n = XEventsQueued(d, QueuedAfterReading); n > 0; n = XEventsQueued(d, QueuedAlready)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == Expose) {
        exposed = true;
      } else if (e.type == GenericEvent && e.xcookie.extension == xi_opcode &&
                 XGetEventData(d, &e.xcookie)) {
        if (e.xcookie.evtype == XI_Motion) {
          const auto* m = static_cast<const XIDeviceEvent*>(e.xcookie.data);
          to_x = static_cast<int>(m->event_x);  // as SDL does
          to_y = static_cast<int>(m->event_y);
          moved = true;
        }
        XFreeEventData(d, &e.xcookie);
      }
    }
    Rect changed;
    if (moved && (!drawn || to_x != at_x || to_y != at_y)) {
      if (drawn) {
        Paint(pixels, pitch, at_x, at_y, false);
        changed = ShapeAt(at_x, at_y);
      }
      Paint(pixels, pitch, to_x, to_y, true);
      changed = Union(changed, ShapeAt(to_x, to_y));
      drawn = true;
      at_x = to_x;
      at_y = to_y;
    }
    if (exposed) changed = Rect{0, 0, kWidth, kHeight};
    if (!changed.empty()) {
      XShmPutImage(d, w, gc, image, changed.left, changed.top, changed.left, changed.top,
                   static_cast<unsigned>(changed.right - changed.left),
                   static_cast<unsigned>(changed.bottom - changed.top), False);
      XFlush(d);  // its read may queue events the descriptor no longer shows
    }
    if (XEventsQueued(d, QueuedAlready) > 0) continue;
    poll(&connection, 1, busy ? 0 : -1);
  }
}
