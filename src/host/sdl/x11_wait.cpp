// Waiting on X11: Xlib's queue, its flush and read, its connection number, through the library SDL
// loaded.
#include "host/sdl/x11_wait.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace zp::x11 {
namespace {

using EventsQueuedFn = int (*)(Display*, int);
using ConnectionNumberFn = int (*)(Display*);

Display* g_display = nullptr;
EventsQueuedFn g_events_queued = nullptr;
int g_fd = -1;

}  // namespace

bool WatchConnection(void* display) {
  ForgetConnection();
  if (display == nullptr) return false;
  // The library SDL loaded, if it did; never a second copy.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return false;
  auto queued = reinterpret_cast<EventsQueuedFn>(dlsym(xlib, "XEventsQueued"));
  auto number = reinterpret_cast<ConnectionNumberFn>(dlsym(xlib, "XConnectionNumber"));
  dlclose(xlib);  // SDL keeps it loaded
  if (queued == nullptr || number == nullptr) return false;
  g_display = static_cast<Display*>(display);
  g_events_queued = queued;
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
  g_fd = -1;
}

bool EventsQueued() {
  return g_display != nullptr && g_events_queued(g_display, QueuedAlready) > 0;
}

bool EventsAfterFlush() {
  return g_display != nullptr && g_events_queued(g_display, QueuedAfterFlush) > 0;
}

int ConnectionFd() { return g_fd; }

}  // namespace zp::x11
