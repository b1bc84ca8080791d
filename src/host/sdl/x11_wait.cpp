// Waiting on X11: Xlib's queue, its flush and read, its connection number, through the library SDL
// loaded.
#include "host/sdl/x11_wait.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XI2.h>
#include <X11/extensions/XInput2.h>
#include <dlfcn.h>

namespace zp::x11 {
namespace {

using EventsQueuedFn = int (*)(Display*, int);
using ConnectionNumberFn = int (*)(Display*);
using NextEventFn = int (*)(Display*, XEvent*);
using QueryExtensionFn = int (*)(Display*, const char*, int*, int*, int*);
using PutBackEventFn = int (*)(Display*, XEvent*);

Display* g_display = nullptr;
EventsQueuedFn g_events_queued = nullptr;
NextEventFn g_next_event = nullptr;
PutBackEventFn g_put_back = nullptr;
XEvent g_last_motion;         // the last motion TakeMotions took
bool g_put_back_due = false;  // ... which SDL has not seen
int g_fd = -1;
int g_xi_opcode = -1;  // XInput's major opcode; -1: none

constexpr unsigned kButtons = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

// The pointer's place of a motion event TakeMotions may take (false for any other event), and
// whether it is a place at all (XInput2's raw motion is not).
bool Takeable(const XEvent& e, unsigned long window, int w, int h, bool raw_matters, int& x, int& y,
              bool& motion) {
  motion = false;
  unsigned buttons = 0;
  if (e.type == GenericEvent) {
    if (g_xi_opcode < 0 || e.xcookie.extension != g_xi_opcode) return false;
    if (e.xcookie.evtype == XI_RawMotion) return !raw_matters;
    // SDL takes the window's pointer motion from XInput2 where the server has it. Xlib keeps a
    // queued event's data with it until it is taken.
    if (e.xcookie.evtype != XI_Motion || e.xcookie.data == nullptr) return false;
    const auto* d = static_cast<const XIDeviceEvent*>(e.xcookie.data);
    if (d->event != window || (d->flags & XIPointerEmulated) != 0) return false;
    for (int i = 0; i < d->buttons.mask_len; ++i) buttons |= d->buttons.mask[i];
    x = static_cast<int>(d->event_x);  // as SDL does
    y = static_cast<int>(d->event_y);
  } else if (e.type == MotionNotify) {
    if (e.xmotion.window != window) return false;
    buttons = e.xmotion.state & kButtons;
    x = e.xmotion.x;
    y = e.xmotion.y;
  } else {
    return false;
  }
  // Outside the window, or with a button held, SDL changes the pointer's focus or its capture:
  // SDL's.
  if (buttons != 0 || x < 0 || y < 0 || x >= w || y >= h) return false;
  motion = true;
  return true;
}

}  // namespace

bool WatchConnection(void* display) {
  ForgetConnection();
  if (display == nullptr) return false;
  // The library SDL loaded, if it did; never a second copy.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return false;
  auto queued = reinterpret_cast<EventsQueuedFn>(dlsym(xlib, "XEventsQueued"));
  auto number = reinterpret_cast<ConnectionNumberFn>(dlsym(xlib, "XConnectionNumber"));
  auto next = reinterpret_cast<NextEventFn>(dlsym(xlib, "XNextEvent"));
  auto query = reinterpret_cast<QueryExtensionFn>(dlsym(xlib, "XQueryExtension"));
  auto put_back = reinterpret_cast<PutBackEventFn>(dlsym(xlib, "XPutBackEvent"));
  dlclose(xlib);  // SDL keeps it loaded
  if (queued == nullptr || number == nullptr) return false;
  g_display = static_cast<Display*>(display);
  g_events_queued = queued;
  g_next_event =
      put_back != nullptr ? next : nullptr;  // motion is taken only if it can be put back
  g_put_back = put_back;
  g_put_back_due = false;
  int event_base = 0, error_base = 0;
  if (query == nullptr ||
      !query(g_display, "XInputExtension", &g_xi_opcode, &event_base, &error_base))
    g_xi_opcode = -1;
  g_fd = number(g_display);
  if (g_fd < 0) {
    ForgetConnection();
    return false;
  }
  return true;
}

void ForgetConnection() {
  g_display = nullptr;
  g_events_queued = nullptr;
  g_next_event = nullptr;
  g_put_back = nullptr;
  g_put_back_due = false;
  g_xi_opcode = -1;
  g_fd = -1;
}

bool EventsQueued() {
  // Xlib's count, read in place (Xlibint.h) as XEventsQueued(QueuedAlready) reads it, without its
  // lock: the display is used from this thread only, and this is asked at every poll.
  return g_display != nullptr && g_display->qlen > 0;
}

bool EventsAfterFlush() {
  return g_display != nullptr && g_events_queued(g_display, QueuedAfterFlush) > 0;
}

int ConnectionFd() { return g_fd; }

bool TakeMotions(unsigned long window, int w, int h, bool raw_matters, std::vector<Motion>& out) {
  if (g_display == nullptr || g_next_event == nullptr) return false;
  const int n = g_events_queued(g_display, QueuedAfterReading);
  if (n <= 0) return false;
  // Xlib's queue, looked at in place (Xlibint.h): nothing is taken unless all of it may be.
  const size_t first = out.size();
  int seen = 0;
  for (const _XQEvent* q = g_display->head; q != nullptr; q = q->next, ++seen) {
    int x = 0, y = 0;
    bool motion = false;
    if (!Takeable(q->event, window, w, h, raw_matters, x, y, motion)) {
      out.resize(first);
      return false;
    }
    if (!motion) continue;
    out.push_back(Motion{x, y});
    // What SDL is given back: the same place as plain motion, which it takes alike.
    XEvent& back = g_last_motion;
    back = XEvent{};
    back.xmotion.type = MotionNotify;
    back.xmotion.serial = q->event.xany.serial;
    back.xmotion.display = g_display;
    back.xmotion.window = window;
    back.xmotion.x = x;
    back.xmotion.y = y;
    back.xmotion.same_screen = True;
  }
  if (seen != n || out.size() == first) {
    out.resize(first);
    return false;
  }
  for (int i = 0; i < n; ++i) {
    XEvent e;
    g_next_event(g_display, &e);  // queued: no system call (its data is freed at the next one)
  }
  g_put_back_due = true;
  return true;
}

bool PutBackLastMotion(Motion& at) {
  if (!g_put_back_due || g_display == nullptr) return false;
  g_put_back_due = false;
  g_put_back(g_display, &g_last_motion);
  at = Motion{g_last_motion.xmotion.x, g_last_motion.xmotion.y};
  return true;
}

}  // namespace zp::x11
