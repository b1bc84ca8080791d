// SDL2 through a table of its functions, filled by loading libSDL2 when a window first opens.
#pragma once

// The one header of src/host/sdl that includes SDL's (tools/check-layering.sh holds to it): the
// game is not linked to SDL, so a run without a window loads none of SDL's libraries, and a
// missing or damaged SDL is one line and no window, not a failed start.

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

// Every SDL function the window calls, once each. A call to one not listed here fails to link
// (the executable is not linked to SDL): add it to this list and to the names below.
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
// once; after a failure they try again.
bool Load(std::string& error);

}  // namespace zp::sdl

// Calls by SDL's own names go through the table (everywhere but in the loader itself).
#ifndef ZP_SDL_TABLE_ONLY
#define SDL_CreateRenderer (::zp::sdl::g_functions.SDL_CreateRenderer)
#define SDL_CreateTexture (::zp::sdl::g_functions.SDL_CreateTexture)
#define SDL_CreateWindow (::zp::sdl::g_functions.SDL_CreateWindow)
#define SDL_DestroyRenderer (::zp::sdl::g_functions.SDL_DestroyRenderer)
#define SDL_DestroyTexture (::zp::sdl::g_functions.SDL_DestroyTexture)
#define SDL_DestroyWindow (::zp::sdl::g_functions.SDL_DestroyWindow)
#define SDL_EventState (::zp::sdl::g_functions.SDL_EventState)
#define SDL_FillRect (::zp::sdl::g_functions.SDL_FillRect)
#define SDL_GameControllerClose (::zp::sdl::g_functions.SDL_GameControllerClose)
#define SDL_GameControllerGetJoystick (::zp::sdl::g_functions.SDL_GameControllerGetJoystick)
#define SDL_GameControllerOpen (::zp::sdl::g_functions.SDL_GameControllerOpen)
#define SDL_GameControllerUpdate (::zp::sdl::g_functions.SDL_GameControllerUpdate)
#define SDL_GetCurrentVideoDriver (::zp::sdl::g_functions.SDL_GetCurrentVideoDriver)
#define SDL_GetDesktopDisplayMode (::zp::sdl::g_functions.SDL_GetDesktopDisplayMode)
#define SDL_GetDisplayUsableBounds (::zp::sdl::g_functions.SDL_GetDisplayUsableBounds)
#define SDL_GetError (::zp::sdl::g_functions.SDL_GetError)
#define SDL_GetKeyName (::zp::sdl::g_functions.SDL_GetKeyName)
#define SDL_GetModState (::zp::sdl::g_functions.SDL_GetModState)
#define SDL_GetMouseState (::zp::sdl::g_functions.SDL_GetMouseState)
#define SDL_GetPerformanceCounter (::zp::sdl::g_functions.SDL_GetPerformanceCounter)
#define SDL_GetPerformanceFrequency (::zp::sdl::g_functions.SDL_GetPerformanceFrequency)
#define SDL_GetRendererOutputSize (::zp::sdl::g_functions.SDL_GetRendererOutputSize)
#define SDL_GetWindowDisplayIndex (::zp::sdl::g_functions.SDL_GetWindowDisplayIndex)
#define SDL_GetWindowFlags (::zp::sdl::g_functions.SDL_GetWindowFlags)
#define SDL_GetWindowPixelFormat (::zp::sdl::g_functions.SDL_GetWindowPixelFormat)
#define SDL_GetWindowPosition (::zp::sdl::g_functions.SDL_GetWindowPosition)
#define SDL_GetWindowSize (::zp::sdl::g_functions.SDL_GetWindowSize)
#define SDL_GetWindowSizeInPixels (::zp::sdl::g_functions.SDL_GetWindowSizeInPixels)
#define SDL_GetWindowSurface (::zp::sdl::g_functions.SDL_GetWindowSurface)
#define SDL_GetWindowWMInfo (::zp::sdl::g_functions.SDL_GetWindowWMInfo)
#define SDL_Init (::zp::sdl::g_functions.SDL_Init)
#define SDL_InitSubSystem (::zp::sdl::g_functions.SDL_InitSubSystem)
#define SDL_JoystickAttachVirtualEx (::zp::sdl::g_functions.SDL_JoystickAttachVirtualEx)
#define SDL_JoystickClose (::zp::sdl::g_functions.SDL_JoystickClose)
#define SDL_JoystickDetachVirtual (::zp::sdl::g_functions.SDL_JoystickDetachVirtual)
#define SDL_JoystickGetDeviceInstanceID (::zp::sdl::g_functions.SDL_JoystickGetDeviceInstanceID)
#define SDL_JoystickInstanceID (::zp::sdl::g_functions.SDL_JoystickInstanceID)
#define SDL_JoystickOpen (::zp::sdl::g_functions.SDL_JoystickOpen)
#define SDL_JoystickPath (::zp::sdl::g_functions.SDL_JoystickPath)
#define SDL_JoystickSetVirtualAxis (::zp::sdl::g_functions.SDL_JoystickSetVirtualAxis)
#define SDL_JoystickSetVirtualButton (::zp::sdl::g_functions.SDL_JoystickSetVirtualButton)
#define SDL_LockSurface (::zp::sdl::g_functions.SDL_LockSurface)
#define SDL_NumJoysticks (::zp::sdl::g_functions.SDL_NumJoysticks)
#define SDL_PeepEvents (::zp::sdl::g_functions.SDL_PeepEvents)
#define SDL_PollEvent (::zp::sdl::g_functions.SDL_PollEvent)
#define SDL_PumpEvents (::zp::sdl::g_functions.SDL_PumpEvents)
#define SDL_Quit (::zp::sdl::g_functions.SDL_Quit)
#define SDL_QuitSubSystem (::zp::sdl::g_functions.SDL_QuitSubSystem)
#define SDL_RegisterEvents (::zp::sdl::g_functions.SDL_RegisterEvents)
#define SDL_RenderClear (::zp::sdl::g_functions.SDL_RenderClear)
#define SDL_RenderCopy (::zp::sdl::g_functions.SDL_RenderCopy)
#define SDL_RenderPresent (::zp::sdl::g_functions.SDL_RenderPresent)
#define SDL_ResetHint (::zp::sdl::g_functions.SDL_ResetHint)
#define SDL_SetEventFilter (::zp::sdl::g_functions.SDL_SetEventFilter)
#define SDL_SetHint (::zp::sdl::g_functions.SDL_SetHint)
#define SDL_SetRelativeMouseMode (::zp::sdl::g_functions.SDL_SetRelativeMouseMode)
#define SDL_SetRenderDrawColor (::zp::sdl::g_functions.SDL_SetRenderDrawColor)
#define SDL_SetTextureScaleMode (::zp::sdl::g_functions.SDL_SetTextureScaleMode)
#define SDL_SetWindowFullscreen (::zp::sdl::g_functions.SDL_SetWindowFullscreen)
#define SDL_SetWindowPosition (::zp::sdl::g_functions.SDL_SetWindowPosition)
#define SDL_SetWindowSize (::zp::sdl::g_functions.SDL_SetWindowSize)
#define SDL_SetWindowTitle (::zp::sdl::g_functions.SDL_SetWindowTitle)
#define SDL_ShowCursor (::zp::sdl::g_functions.SDL_ShowCursor)
#define SDL_ShowWindow (::zp::sdl::g_functions.SDL_ShowWindow)
#define SDL_StartTextInput (::zp::sdl::g_functions.SDL_StartTextInput)
#define SDL_StopTextInput (::zp::sdl::g_functions.SDL_StopTextInput)
#define SDL_UnlockSurface (::zp::sdl::g_functions.SDL_UnlockSurface)
#define SDL_UpdateTexture (::zp::sdl::g_functions.SDL_UpdateTexture)
#define SDL_UpdateWindowSurface (::zp::sdl::g_functions.SDL_UpdateWindowSurface)
#define SDL_UpdateWindowSurfaceRects (::zp::sdl::g_functions.SDL_UpdateWindowSurfaceRects)
#define SDL_WaitEventTimeout (::zp::sdl::g_functions.SDL_WaitEventTimeout)
#define SDL_WarpMouseInWindow (::zp::sdl::g_functions.SDL_WarpMouseInWindow)
#define SDL_memset (::zp::sdl::g_functions.SDL_memset)
#endif
