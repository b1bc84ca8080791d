// SDL2 through a table of its functions, filled by loading libSDL2 when a window first opens.
#pragma once

// The one header of src/host/sdl that includes SDL's (tools/check-layering.sh holds to it): the
// game is not linked to SDL, so a run without a window loads none of SDL's libraries, and a
// missing or damaged SDL is one line and no window, not a failed start.

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>
#include <vector>

#include "host/sdl/stand_ins.h"

// Every SDL function the window calls, once each. A call to one not listed here fails to link
// (the executable is not linked to SDL): add it to this list.
#define ZP_SDL_FUNCTIONS(X)          \
  X(SDL_CreateRenderer)              \
  X(SDL_CreateTexture)               \
  X(SDL_CreateWindow)                \
  X(SDL_DestroyRenderer)             \
  X(SDL_DestroyTexture)              \
  X(SDL_DestroyWindow)               \
  X(SDL_EventState)                  \
  X(SDL_FillRect)                    \
  X(SDL_GameControllerClose)         \
  X(SDL_GameControllerGetJoystick)   \
  X(SDL_GameControllerOpen)          \
  X(SDL_GameControllerUpdate)        \
  X(SDL_GetCurrentVideoDriver)       \
  X(SDL_GetDesktopDisplayMode)       \
  X(SDL_GetDisplayUsableBounds)      \
  X(SDL_GetError)                    \
  X(SDL_GetKeyName)                  \
  X(SDL_GetModState)                 \
  X(SDL_GetMouseState)               \
  X(SDL_GetPerformanceCounter)       \
  X(SDL_GetPerformanceFrequency)     \
  X(SDL_GetRendererOutputSize)       \
  X(SDL_GetWindowDisplayIndex)       \
  X(SDL_GetWindowFlags)              \
  X(SDL_GetWindowPixelFormat)        \
  X(SDL_GetWindowPosition)           \
  X(SDL_GetWindowSize)               \
  X(SDL_GetWindowSizeInPixels)       \
  X(SDL_GetWindowSurface)            \
  X(SDL_GetWindowWMInfo)             \
  X(SDL_Init)                        \
  X(SDL_InitSubSystem)               \
  X(SDL_JoystickAttachVirtualEx)     \
  X(SDL_JoystickClose)               \
  X(SDL_JoystickDetachVirtual)       \
  X(SDL_JoystickGetDeviceInstanceID) \
  X(SDL_JoystickInstanceID)          \
  X(SDL_JoystickOpen)                \
  X(SDL_JoystickPath)                \
  X(SDL_JoystickSetVirtualAxis)      \
  X(SDL_JoystickSetVirtualButton)    \
  X(SDL_LockSurface)                 \
  X(SDL_NumJoysticks)                \
  X(SDL_PeepEvents)                  \
  X(SDL_PollEvent)                   \
  X(SDL_PumpEvents)                  \
  X(SDL_Quit)                        \
  X(SDL_QuitSubSystem)               \
  X(SDL_RegisterEvents)              \
  X(SDL_RenderClear)                 \
  X(SDL_RenderCopy)                  \
  X(SDL_RenderPresent)               \
  X(SDL_ResetHint)                   \
  X(SDL_SetEventFilter)              \
  X(SDL_SetHint)                     \
  X(SDL_SetRelativeMouseMode)        \
  X(SDL_SetRenderDrawColor)          \
  X(SDL_SetTextureScaleMode)         \
  X(SDL_SetWindowFullscreen)         \
  X(SDL_SetWindowPosition)           \
  X(SDL_SetWindowSize)               \
  X(SDL_SetWindowTitle)              \
  X(SDL_ShowCursor)                  \
  X(SDL_ShowWindow)                  \
  X(SDL_StartTextInput)              \
  X(SDL_StopTextInput)               \
  X(SDL_UnlockSurface)               \
  X(SDL_UpdateTexture)               \
  X(SDL_UpdateWindowSurface)         \
  X(SDL_UpdateWindowSurfaceRects)    \
  X(SDL_WaitEventTimeout)            \
  X(SDL_WarpMouseInWindow)           \
  X(SDL_memset)

namespace zp::sdl {

// The functions, null until Load has succeeded.
struct Functions {
#define ZP_SDL_MEMBER(name) decltype(&::name) name = nullptr;
  ZP_SDL_FUNCTIONS(ZP_SDL_MEMBER)
#undef ZP_SDL_MEMBER
};
extern Functions g_functions;

// The library the window loads: SDL2's run-time name.
inline constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

// Loads `library` (a name the dynamic loader searches for, or a path) and fills `into` with
// its functions. True once every one is there (the library then stays loaded for good). On
// failure returns false, leaves `into` as it was, unloads the library and sets `error` to one
// line, "SDL cannot be loaded ..." with the loader's reason or the first function missing (SDL
// older than 2.26, or not SDL at all).
bool LoadFrom(const char* library, Functions& into, std::string& error);

// LoadFrom(kLibraryName) into g_functions, once: after a success later calls answer true at
// once; after a failure they try again. The stand-ins of stand_ins.h are loaded first (the
// PulseAudio one, and with `without_dbus` the D-Bus one); should SDL not load over them, it is
// loaded again without them.
bool Load(std::string& error, bool without_dbus = false);

// LoadFrom(library) over the stand-ins `which` (stand_ins.h); when that fails, the stand-ins are
// unloaded and it is LoadFrom(library) alone, whose answer (and error) is the answer.
bool LoadOverStandIns(const char* library, const std::vector<StandIn>& which, Functions& into,
                      std::string& error);

}  // namespace zp::sdl

// Calls by SDL's own names go through the table (everywhere but in the loader itself): inside
// namespace zp an unqualified SDL_Xxx finds these references to the table's members first, and
// a call from outside it, or with ::, reaches SDL itself and fails to link.
#ifndef ZP_SDL_TABLE_ONLY
namespace zp {
#define ZP_SDL_ALIAS(name) inline auto& name = ::zp::sdl::g_functions.name;
ZP_SDL_FUNCTIONS(ZP_SDL_ALIAS)
#undef ZP_SDL_ALIAS
}  // namespace zp
#endif
