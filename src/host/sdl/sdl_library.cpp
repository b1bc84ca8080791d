// Loading libSDL2 at run time and filling the table of its functions (host/sdl/sdl_library.h).
// The table by its members' names, not the calls through it.
#define ZP_SDL_TABLE_ONLY
#include "host/sdl/sdl_library.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace zp::sdl {

Functions g_functions;

namespace {
bool g_loaded = false;
constexpr const char* kNeeded = "the window needs SDL 2.26 or later (libsdl2-2.0-0)";

#ifndef _WIN32
// One line of the loader's own reason, or a stand-in when it gives none.
std::string LoaderError(const char* fallback) {
  const char* why = dlerror();
  std::string line = why != nullptr && *why != '\0' ? why : fallback;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}
#endif
}  // namespace

#ifdef _WIN32
// On Windows SDL is linked in (statically): the table is filled from it, and there is nothing
// to load by name.
bool LoadFrom(const char* library, Functions&, std::string& error) {
  error = std::string("SDL cannot be loaded: ") + (library != nullptr ? library : "") +
          ": SDL is linked into this build";
  return false;
}

bool LoadOverStandIns(const char* library, const std::vector<StandIn>&, Functions& into,
                      std::string& error) {
  return LoadFrom(library, into, error);
}

bool Load(std::string&, bool) {
  if (g_loaded) return true;
#define ZP_SDL_LINKED(name) g_functions.name = &::name;
  ZP_SDL_FUNCTIONS(ZP_SDL_LINKED)
#undef ZP_SDL_LINKED
  g_loaded = true;
  return true;
}
#else
bool LoadFrom(const char* library, Functions& into, std::string& error) {
  if (library == nullptr || *library == '\0') {
    error = "SDL cannot be loaded: no library named";
    return false;
  }
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = "SDL cannot be loaded (" + LoaderError("not found") + "); " + kNeeded;
    return false;
  }
  Functions found;
  const char* missing = nullptr;
#define ZP_SDL_RESOLVE(name)                                                   \
  if (missing == nullptr) {                                                    \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(handle, #name)); \
    if (found.name == nullptr) missing = #name;                                \
  }
  ZP_SDL_FUNCTIONS(ZP_SDL_RESOLVE)
#undef ZP_SDL_RESOLVE
  if (missing != nullptr) {
    dlclose(handle);
    error = std::string("SDL cannot be loaded: ") + library + " has no " + missing + "; " + kNeeded;
    return false;
  }
  // Kept loaded for the rest of the process: SDL's threads and handlers may outlive its Quit.
  into = found;
  return true;
}

bool LoadOverStandIns(const char* library, const std::vector<StandIn>& which, Functions& into,
                      std::string& error) {
  std::vector<void*> stand_ins = LoadStandIns(which);
  if (LoadFrom(library, into, error)) return true;  // the stand-ins stay with the library
  if (stand_ins.empty()) return false;
  UnloadStandIns(stand_ins);
  return LoadFrom(library, into, error);
}

bool Load(std::string& error, bool without_dbus) {
  if (g_loaded) return true;
  std::vector<StandIn> which{PulseStandIn()};
  if (without_dbus) {
    which.push_back(DbusStandIn());
  } else {
    // SDL's own D-Bus stays loaded for good, as it did when the real libpulse needed it: SDL
    // unloads it at its Quit, while the session connection it opened keeps its memory.
    dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
  }
  g_loaded = LoadOverStandIns(kLibraryName, which, g_functions, error);
  return g_loaded;
}
#endif

}  // namespace zp::sdl
