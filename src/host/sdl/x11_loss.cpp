// Display loss under X11: one line and the display-lost status instead of Xlib's error dumps.
#include "host/sdl/x11_loss.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/host.h"

namespace zp::x11 {
namespace {

using SetErrorHandlerFn = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandlerFn = XIOErrorHandler (*)(XIOErrorHandler);
using GetErrorTextFn = int (*)(Display*, int, char*, int);
using DisplayStringFn = char* (*)(Display*);

GetErrorTextFn g_error_text = nullptr;
DisplayStringFn g_display_string = nullptr;
unsigned long g_window = 0;
const char* g_program = "zephorandule";
std::string* g_reason = nullptr;  // never freed: read by handlers until the process ends

std::string& Reason() {
  if (g_reason == nullptr) g_reason = new std::string;
  return *g_reason;
}

// Writes "<program>: <text>\n" with one write, as a handler may run where stdio is busy.
void WriteLine(const char* text) {
  char line[512];
  const int n = std::snprintf(line, sizeof line, "%s: %s\n", g_program, text);
  if (n > 0) {
    const size_t len =
        static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    ssize_t ignored = write(STDERR_FILENO, line, len);
    (void)ignored;
  }
}

int OnIOError(Display* display) {
  char text[256];
  const char* name =
      display != nullptr && g_display_string != nullptr ? g_display_string(display) : "";
  std::snprintf(
      text, sizeof text,
      "the display %s was lost (the X server went away or closed the window's connection)",
      name != nullptr ? name : "");
  WriteLine(text);
  _exit(kExitDisplayLost);
}

int OnError(Display* display, XErrorEvent* e) {
  if (!Reason().empty()) return 0;  // already lost: releasing the window may fail again
  char what[128] = "unknown error";
  if (g_error_text != nullptr) g_error_text(display, e->error_code, what, sizeof what);
  char text[256];
  if (g_window != 0 &&
      (e->resourceid == g_window || e->error_code == BadWindow || e->error_code == BadDrawable)) {
    std::snprintf(text, sizeof text, "the window was destroyed from outside (X error: %s)", what);
  } else {
    std::snprintf(text, sizeof text, "the display refused a request (X error: %s, request %d.%d)",
                  what, e->request_code, e->minor_code);
  }
  Reason() = text;
  return 0;
}

}  // namespace

bool InstallLossHandlers(const char* program) {
  // The library SDL loaded, if it did; never a second copy.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return false;
  auto set_error = reinterpret_cast<SetErrorHandlerFn>(dlsym(xlib, "XSetErrorHandler"));
  auto set_io_error = reinterpret_cast<SetIOErrorHandlerFn>(dlsym(xlib, "XSetIOErrorHandler"));
  g_error_text = reinterpret_cast<GetErrorTextFn>(dlsym(xlib, "XGetErrorText"));
  g_display_string = reinterpret_cast<DisplayStringFn>(dlsym(xlib, "XDisplayString"));
  dlclose(xlib);  // SDL keeps it loaded
  if (set_error == nullptr || set_io_error == nullptr) return false;
  g_window = 0;
  if (program != nullptr) g_program = program;
  Reason().clear();
  set_error(OnError);
  set_io_error(OnIOError);
  return true;
}

void WatchWindow(unsigned long window) { g_window = window; }

void ForgetWindow() { g_window = 0; }

void MarkLost(const std::string& reason) {
  if (Reason().empty()) Reason() = reason;
}

const std::string& LostReason() { return Reason(); }

}  // namespace zp::x11
