// Display loss under Wayland: SDL's quit on a broken connection becomes the display-lost status.
#include "host/sdl/wayland_loss.h"

#include <dlfcn.h>

#include "host/sdl/sdl_library.h"

namespace zp::wayland {
namespace {

using GetErrorFn = int (*)(void*);

GetErrorFn g_get_error = nullptr;
void* g_display = nullptr;
Uint32 g_inert_type = 0;          // what a quit becomes once the display is lost
std::string* g_reason = nullptr;  // never freed: the filter may run until the process ends
std::string* g_name = nullptr;

std::string& Reason() {
  if (g_reason == nullptr) g_reason = new std::string;
  return *g_reason;
}

int Filter(void*, SDL_Event* event) {
  if (event->type != SDL_QUIT || g_display == nullptr || g_get_error == nullptr) return 1;
  if (g_get_error(g_display) == 0) return 1;  // a real close request
  if (Reason().empty()) {
    Reason() = "the Wayland display " + (g_name != nullptr ? *g_name : std::string()) +
               " was lost (the compositor went away or closed the window's connection)";
  }
  event->type = g_inert_type;
  return 1;
}

}  // namespace

bool WatchDisplay(void* display, const std::string& name) {
  if (display == nullptr) return false;
  // The library SDL loaded; never a second copy.
  void* lib = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (lib == nullptr) return false;
  g_get_error = reinterpret_cast<GetErrorFn>(dlsym(lib, "wl_display_get_error"));
  dlclose(lib);  // SDL keeps it loaded
  if (g_get_error == nullptr) return false;
  if (g_inert_type == 0) {
    g_inert_type = SDL_RegisterEvents(1);
    if (g_inert_type == static_cast<Uint32>(-1)) g_inert_type = SDL_FIRSTEVENT;
  }
  if (g_name == nullptr) g_name = new std::string;
  *g_name = name.empty() ? "wayland-0" : name;
  g_display = display;
  Reason().clear();
  SDL_SetEventFilter(Filter, nullptr);
  return true;
}

void Forget() {
  if (g_display == nullptr) return;
  g_display = nullptr;
  SDL_SetEventFilter(nullptr, nullptr);
}

const std::string& LostReason() { return Reason(); }

}  // namespace zp::wayland
