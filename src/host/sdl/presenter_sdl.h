// The SDL window's picture: the last frame shown by the window surface, a texture, or the CRT look.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/sdl/window_geometry.h"
#include "host/sdl/x11_present.h"
#include "platform/host.h"
#include "platform/types.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace zp {

// Shows the last frame presented in the window's 4:3 viewport (FitViewport with the scaling),
// black bars around it, by one of three paths: the changed rectangle scaled
// straight into the window's own surface (with the CRT look when asked) and only its scaled
// rectangle sent to the display (under X11 with MIT-SHM, UseX11, from an image of our own,
// x11_present.h, with no round trip), or a renderer with a texture of the frame's size updated in
// the changed rectangle, or (CRT) a texture of the viewport's size the look is scaled into. It
// keeps no copy of the frame: it draws again (Render, Reset) from the pixels of the last Show,
// which their owner keeps valid and unchanged until the next Show, Close or Abandon
// (Host::Present's contract). Before Open and after Close or Abandon it shows nothing and every
// call is a no-op. The window stays the caller's; the renderer and textures are the presenter's.
class SdlPresenter {
 public:
  SdlPresenter() = default;
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;
  ~SdlPresenter() { Close(); }

  // True for the pixel formats the surface path writes into (32-bit, 0x00RRGGBB).
  static bool DirectFormat(uint32_t format);

  // Shows into `window` through a renderer (SDL's first, else its software one) when
  // `use_renderer`, else through the window's surface. False with error set to one line when no
  // renderer can be made.
  bool Open(SDL_Window* window, bool use_renderer, Scaling scaling, bool crt, std::string& error);
  // On the surface path under X11: puts the picture from a shared-memory image of the window's
  // size into `x11_window` on `x11_display` (SDL's Xlib Display* and Window of `window`) instead
  // of SDL's window surface, which is then never made. False, with why on one line, when that
  // image cannot be had: SDL's surface it stays. Should the image fail later (a resize), one
  // line on stderr and SDL's surface from then on.
  bool UseX11(SDL_Window* window, void* x11_display, unsigned long x11_window, std::string& why);
  // The path the picture takes: "renderer", "renderer-crt", "x11-shm" or "sdl-surface".
  const char* path() const;
  // Releases the textures and the renderer and forgets the last frame. Idempotent.
  void Close();
  // Forgets everything without asking SDL for anything (the display is gone).
  void Abandon();

  // The window's drawable size in pixels (the renderer's output size on the renderer path);
  // false when SDL cannot say.
  bool OutputSize(int& w, int& h) const;
  Scaling scaling() const { return scaling_; }

  // Takes `frame` as the last frame and shows its pixels `changed` (all of them when its size
  // differs from the last one's); returns the frame's pixels shown (empty: nothing changed).
  // frame.pixels must stay valid and unchanged until the next Show, Close or Abandon.
  Rect Show(const Frame& frame, Rect changed);
  // Draws the whole last frame (or black) into the viewport and shows it.
  void Render();
  // After SDL_RENDER_TARGETS_RESET (or SDL_RENDER_DEVICE_RESET, `textures_lost`): makes what
  // is shown anew and renders it.
  void Reset(bool textures_lost);
  // Sends what the window's surface holds to the display (the surface path; the renderer's
  // pictures are sent as they are rendered) and, from our own image, waits until the server has
  // read it (before an exec).
  void Flush();

  // The last frame shown, as the game drew it (no CRT look); empty (0 x 0, null) before one.
  Frame last() const { return Frame{frame_w_, frame_h_, frame_}; }

 private:
  Viewport View() const;
  void Forget();  // no last frame, no surface written
  // Renderer path: uploads the pixels `area` of the last frame into a texture of its size (all
  // of it when the texture has to be made anew).
  bool Upload(Rect area = Rect{0, 0, Rect::kWholeRow, Rect::kWholeRow});
  // Surface path: scales the pixels `area` of the last frame into the window's surface and
  // updates just the window's pixels that show them (everything, bars included, when whole).
  void ShowOnSurface(Rect area, bool whole);
  // Renderer path with the CRT look: scales rows of the last frame into a texture of the
  // viewport's size (all of it when the viewport changed).
  bool UploadCrt(RowBand band);
  // Scales the pixels `area` of the last frame into a w x h 32-bit buffer (pitch in pixels) shown
  // 1 : 1 in the window; `whole`: all of it, black bars first. Returns the buffer's pixels that
  // can differ.
  Rect ScaleInto(uint32_t* pixels, int pitch, int w, int h, Rect area, bool whole);
  // Our own image's path of ShowOnSurface: scales `area` (everything, bars included, when
  // `whole`) into the image and puts what changed, first waiting for the server (a round trip)
  // when it may still read the last put. False when the image cannot be had (then SDL's).
  bool ShowOnImage(Rect area, bool whole);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null: the window's surface is written directly
  Scaling scaling_ = Scaling::kSharp;
  bool crt_ = false;

  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0;
  int texture_h_ = 0;

  std::vector<uint32_t> glow_;          // the CRT scaler's scratch
  SDL_Texture* crt_texture_ = nullptr;  // renderer path with the CRT look: the viewport's pixels
  Viewport crt_view_;
  std::vector<uint32_t> crt_pixels_;

  // The window surface last written, and its size; another one means a full redraw.
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0;
  int surface_h_ = 0;
  std::vector<int> columns_;  // the scaler's column map

  // Under X11: our own shared-memory image (x11_put_ while it is the path).
  bool x11_put_ = false;
  void* x11_display_ = nullptr;
  unsigned long x11_window_ = 0;
  x11::ShmImage image_;

  // The last frame shown, its owner's pixels (not a copy), drawn again on window events.
  const uint32_t* frame_ = nullptr;
  int frame_w_ = 0;
  int frame_h_ = 0;
};

}  // namespace zp
