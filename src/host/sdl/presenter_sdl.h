// The SDL window's picture: the kept frame shown by the window surface, a texture, or the CRT look.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/sdl/window_geometry.h"
#include "platform/host.h"
#include "platform/types.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace zp {

// Keeps the last frame presented and shows it in the window's 4:3 viewport (FitViewport with
// the scaling), black bars around it, by one of three paths: the changed rectangle scaled
// straight into the window's own surface (with the CRT look when asked) and only its scaled
// rectangle sent to the display, or a renderer with a texture of the frame's size updated in the
// changed rectangle, or (CRT) a texture of the viewport's size the look is scaled into. Before
// Open and after Close or Abandon it shows nothing and every call is a no-op. The window stays
// the caller's; the renderer and textures are the presenter's.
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
  // Releases the textures and the renderer. Idempotent.
  void Close();
  // Forgets everything without asking SDL for anything (the display is gone).
  void Abandon();

  // The window's drawable size in pixels (the renderer's output size on the renderer path);
  // false when SDL cannot say.
  bool OutputSize(int& w, int& h) const;
  Scaling scaling() const { return scaling_; }

  // Keeps the pixels `changed` of `frame` (all of them when its size differs from the kept
  // one's) and shows them; returns the frame's pixels kept and shown (empty: nothing changed).
  Rect Show(const Frame& frame, Rect changed);
  // Draws the whole kept frame (or black) into the viewport and shows it.
  void Render();
  // After SDL_RENDER_TARGETS_RESET (or SDL_RENDER_DEVICE_RESET, `textures_lost`): makes what
  // is shown anew and renders it.
  void Reset(bool textures_lost);
  // Sends what the window's surface holds to the display (the surface path; the renderer's
  // pictures are sent as they are rendered).
  void Flush();

  // The kept frame, as the game drew it (no CRT look); width and height 0 before a frame.
  const std::vector<uint32_t>& kept() const { return frame_; }
  int kept_w() const { return frame_w_; }
  int kept_h() const { return frame_h_; }

 private:
  Viewport View() const;
  // Renderer path: uploads the pixels `area` of the kept frame into a texture of its size (all
  // of it when the texture has to be made anew).
  bool Upload(Rect area = Rect{0, 0, Rect::kWholeRow, Rect::kWholeRow});
  // Surface path: scales the pixels `area` of the kept frame into the window's surface and
  // updates just the window's pixels that show them (everything, bars included, when whole).
  void ShowOnSurface(Rect area, bool whole);
  // Renderer path with the CRT look: scales rows of the kept frame into a texture of the
  // viewport's size (all of it when the viewport changed).
  bool UploadCrt(RowBand band);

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

  // The last frame presented, kept to redraw on window events.
  std::vector<uint32_t> frame_;
  int frame_w_ = 0;
  int frame_h_ = 0;
};

}  // namespace zp
