// The SDL window's picture by the window surface, a renderer's texture, or the CRT look's texture.
#include "host/sdl/presenter_sdl.h"

#include <algorithm>
#include <cstdio>

#include "host/sdl/scaler.h"
#include "host/sdl/sdl_library.h"

namespace zp {
namespace {
// SDL's last error on one line.
std::string SdlError() {
  // SDL's message is copied first, so turning its newlines into spaces leaves SDL's own buffer
  // alone.
  std::string e = SDL_GetError();
  std::replace(e.begin(), e.end(), '\n', ' ');
  return e.empty() ? "unknown SDL error" : e;
}
}  // namespace

// Both formats keep red, green and blue at bits 16, 8 and 0 and differ only in the top byte, so
// frame pixels go in without conversion.
bool SdlPresenter::DirectFormat(uint32_t format) {
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

bool SdlPresenter::Open(SDL_Window* window, bool use_renderer, Scaling scaling, bool crt,
                        std::string& error) {
  window_ = window;
  scaling_ = scaling;
  crt_ = crt;
  // The surface path makes nothing here: the window's surface is fetched at each show instead.
  if (!use_renderer) return true;
  // No SDL_RENDERER_PRESENTVSYNC: the machine decides when to present.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  // The first try takes whatever driver SDL prefers; software rendering is asked for only when
  // that fails.
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    error = "cannot open a window: no renderer (" + SdlError() + ")";
    return false;
  }
  return true;
}

bool SdlPresenter::UseX11(SDL_Window* window, void* x11_display, unsigned long x11_window,
                          std::string& why) {
  // A renderer already draws into this window, so this comes after Open and only when Open made
  // none.
  if (renderer_ != nullptr) {
    why = "the renderer shows the picture";
    return false;
  }
  window_ = window;
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  if (!image_.Open(x11_display, x11_window, w, h, why)) return false;
  // Set only once the image is open. The display and window are kept because ShowOnImage opens the
  // image again at each new window size.
  x11_put_ = true;
  x11_display_ = x11_display;
  x11_window_ = x11_window;
  return true;
}

const char* SdlPresenter::path() const {
  // The CRT look is told apart only here; on the surface and image paths it is applied too, but
  // the name stays the same.
  if (renderer_ != nullptr) return crt_ ? "renderer-crt" : "renderer";
  return x11_put_ ? "x11-shm" : "sdl-surface";
}

void SdlPresenter::Close() {
  image_.Close();
  x11_put_ = false;
  // Textures go before their renderer: destroying a renderer frees its textures, and destroying
  // them afterwards would touch freed memory.
  if (crt_texture_ != nullptr) SDL_DestroyTexture(crt_texture_);
  crt_texture_ = nullptr;
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
  texture_w_ = texture_h_ = 0;
  window_ = nullptr;
  Forget();
}

// The pointers are dropped, not destroyed, so the Close run later by the destructor finds only
// nulls and makes no SDL call on them.
void SdlPresenter::Abandon() {
  image_.Abandon();
  x11_put_ = false;
  crt_texture_ = nullptr;
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  Forget();
}

// A zero frame size makes the next Show of a real frame count as resized, and a null surface
// forces a full redraw, bars included.
void SdlPresenter::Forget() {
  frame_ = nullptr;
  frame_w_ = frame_h_ = 0;
  surface_ = nullptr;
}

bool SdlPresenter::OutputSize(int& w, int& h) const {
  if (renderer_ != nullptr) return SDL_GetRendererOutputSize(renderer_, &w, &h) == 0;
  // Without a window, w and h keep the caller's values and the result is still true, so callers
  // set them to 0 first.
  if (window_ != nullptr) SDL_GetWindowSizeInPixels(window_, &w, &h);
  return true;
}

Viewport SdlPresenter::View() const {
  if (window_ == nullptr) return {};
  int w = 0, h = 0;
  // The window's size stands in when the renderer cannot give its output size.
  if (!OutputSize(w, h)) SDL_GetWindowSize(window_, &w, &h);
  return FitViewport(w, h, scaling_);
}

Rect SdlPresenter::Show(const Frame& frame, Rect changed) {
  if (window_ == nullptr) return {};
  Rect area = changed;
  // Compared before the new size is stored below; afterwards the two would always be equal.
  const bool resized = frame.width != frame_w_ || frame.height != frame_h_;
  // The owner's pixels are the picture from now on (nothing is copied): only the changed ones
  // are scaled and shown.
  frame_ = frame.pixels;
  frame_w_ = frame.width;
  frame_h_ = frame.height;
  if (resized) area = Rect{0, 0, frame.width - 1, frame.height - 1};
  area = area.Clipped(frame.width, frame.height);
  // The new frame is already the last one here, so a later Render draws it even though nothing is
  // shown now.
  if (area.empty()) return {};
  if (renderer_ != nullptr) {
    if (crt_) {
      UploadCrt(area.rows());
    } else {
      Upload(area);
    }
    // Render clears and redraws the whole output from the texture; only the upload before it is
    // limited to the changed part.
    Render();
  } else {
    ShowOnSurface(area, resized);
  }
  return area;
}

void SdlPresenter::Reset(bool textures_lost) {
  if (textures_lost) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (crt_texture_ != nullptr) SDL_DestroyTexture(crt_texture_);
    crt_texture_ = nullptr;
  }
  if (crt_) {
    // A 0 x 0 view matches no visible viewport, so Render sees a difference and uploads every row
    // again.
    crt_view_ = Viewport{};  // made anew by Render
  } else {
    // Without a renderer this returns at once, and Render below redraws the whole surface.
    Upload();
  }
  Render();
}

void SdlPresenter::Flush() {
  if (x11_put_) {
    image_.Finish();  // every present was put already
    return;
  }
  if (window_ != nullptr && renderer_ == nullptr) SDL_UpdateWindowSurface(window_);
}

Rect SdlPresenter::ScaleInto(uint32_t* pixels, int pitch, int w, int h, Rect area, bool whole) {
  const Viewport v = FitViewport(w, h, scaling_);
  // The passed area is ignored when whole, which is why Render may hand in an empty one.
  if (whole) {
    for (int y = 0; y < h; ++y)  // the black bars
      std::fill_n(pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                  static_cast<size_t>(w), 0u);
    area = Rect{0, 0, frame_w_ - 1, frame_h_ - 1};
  }
  if (frame_w_ <= 0 || v.w <= 0 || v.h <= 0) return {};
  if (crt_) {
    // The look's glow reaches across columns: whole rows are scaled, and only the part of
    // them that can differ is sent.
    ScaleBandCrt(frame_, frame_w_, frame_h_, area.rows(), pixels, pitch, v, columns_, glow_);
    // In a 1280 x 960 viewport at (0, 0), columns 10..19 of a 640-wide frame land on 20..39; the
    // glow widens that to 19..40.
    return DestinationArea(area, frame_w_, frame_h_, v, true);
  }
  return ScaleArea(frame_, frame_w_, frame_h_, area, pixels, pitch, v, columns_);
}

bool SdlPresenter::ShowOnImage(Rect area, bool whole) {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  // True, although nothing was drawn, so that the caller does not go on to SDL's surface.
  if (w <= 0 || h <= 0) return true;  // nothing shows
  if (!image_.open() || w != image_.width() || h != image_.height()) {
    std::string why;
    if (!image_.Open(x11_display_, x11_window_, w, h, why)) {
      std::fprintf(stderr,
                   "zephorandule: the window's own shared-memory picture stopped (%s); SDL's "
                   "window surface from now on\n",
                   why.c_str());
      x11_put_ = false;
      return false;
    }
    // A newly opened image holds none of the picture, so a partial update would leave the rest
    // unpainted.
    whole = true;
  }
  if (frame_w_ == 0) whole = true;
  // The server may still read the last put's pixels: written now, they could show before their
  // time. Only a burst of presents meets this; it waits for the server, as SDL's surface does.
  image_.Finish();
  const Rect shown =
      ScaleInto(image_.pixels(), image_.pitch(), image_.width(), image_.height(), area, whole);
  // When whole, the full image is put, because the area ScaleInto returns leaves out the bars.
  image_.Put(whole ? Rect{0, 0, image_.width() - 1, image_.height() - 1} : shown);
  return true;
}

void SdlPresenter::ShowOnSurface(Rect area, bool whole) {
  if (x11_put_ && ShowOnImage(area, whole)) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || !DirectFormat(surface->format->format)) return;
  // A different surface, or the same address at another size, does not hold the earlier picture,
  // so scaling just the changed area would not be enough.
  if (surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_) {
    surface_ = surface;
    surface_w_ = surface->w;
    surface_h_ = surface->h;
    whole = true;
  }
  if (frame_w_ == 0) whole = true;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  // SDL gives the pitch in bytes; the scalers count in 4-byte pixels.
  const Rect shown = ScaleInto(static_cast<uint32_t*>(surface->pixels), surface->pitch / 4,
                               surface->w, surface->h, area, whole);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole || shown.empty()) {
    SDL_UpdateWindowSurface(window_);
  } else {
    // Rect's edges are inclusive and SDL_Rect takes sizes, hence the + 1: columns 20..39 are 20
    // wide.
    const SDL_Rect r{shown.left, shown.top, shown.right - shown.left + 1,
                     shown.bottom - shown.top + 1};
    SDL_UpdateWindowSurfaceRects(window_, &r, 1);
  }
}

bool SdlPresenter::Upload(Rect area) {
  if (renderer_ == nullptr || frame_w_ == 0) return false;
  if (texture_ != nullptr && (texture_w_ != frame_w_ || texture_h_ != frame_h_)) {
    SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }
  if (texture_ == nullptr) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 frame_w_, frame_h_);
    if (texture_ == nullptr) return false;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    texture_w_ = frame_w_;
    texture_h_ = frame_h_;
    // A new texture has no defined content, so the whole frame is uploaded whatever area was asked
    // for.
    area = Rect{0, 0, frame_w_ - 1, frame_h_ - 1};
  }
  area = area.Clipped(frame_w_, frame_h_);
  if (area.empty()) return true;
  const SDL_Rect r{area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1};
  // Frame rows lie one after another without padding: in a 640-wide frame, the pixel at left 5,
  // top 2 is at 2 * 640 + 5 = 1285.
  const size_t at = static_cast<size_t>(area.top) * static_cast<size_t>(frame_w_) +
                    static_cast<size_t>(area.left);
  return SDL_UpdateTexture(texture_, &r, frame_ + at, frame_w_ * 4) == 0;
}

bool SdlPresenter::UploadCrt(RowBand band) {
  const Viewport v = View();
  if (renderer_ == nullptr || frame_w_ == 0 || v.w <= 0 || v.h <= 0) return false;
  // Only the size is compared: a viewport that merely moved keeps its texture, and Render places
  // it.
  if (crt_texture_ == nullptr || v.w != crt_view_.w || v.h != crt_view_.h) {
    if (crt_texture_ != nullptr) SDL_DestroyTexture(crt_texture_);
    crt_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, v.w, v.h);
    if (crt_texture_ == nullptr) return false;
    crt_pixels_.assign(static_cast<size_t>(v.w) * static_cast<size_t>(v.h), 0);
    // The buffer was just cleared to black, so every row is scaled again, not only the changed
    // ones.
    band = RowBand{0, frame_h_ - 1};
  }
  crt_view_ = v;
  // The viewport's own pixels, drawn 1 : 1 by Render.
  const Viewport own{0, 0, v.w, v.h};
  // Scanlines count from the viewport's top, so drawing at (0, 0) gives the same bright and dark
  // rows as in the window.
  const RowBand rows =
      ScaleBandCrt(frame_, frame_w_, frame_h_, band, crt_pixels_.data(), v.w, own, columns_, glow_);
  // When the viewport has fewer rows than the frame, a narrow band may fall between destination
  // rows; there is nothing to send then, and that is no failure.
  if (rows.empty()) return true;
  const SDL_Rect r{0, rows.first, v.w, rows.last - rows.first + 1};
  const size_t at = static_cast<size_t>(rows.first) * static_cast<size_t>(v.w);
  return SDL_UpdateTexture(crt_texture_, &r, crt_pixels_.data() + at, v.w * 4) == 0;
}

void SdlPresenter::Render() {
  if (renderer_ == nullptr) {
    if (window_ != nullptr) ShowOnSurface(Rect{}, true);
    return;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);  // the black bars
  const Viewport v = View();
  // Catches a window resized since the last upload, a texture dropped by Reset and one that could
  // not be made earlier. After a successful UploadCrt in Show the sizes agree, so nothing is
  // scaled twice.
  if (crt_ && frame_w_ > 0 && (crt_texture_ == nullptr || v.w != crt_view_.w || v.h != crt_view_.h))
    UploadCrt(RowBand{0, frame_h_ - 1});
  SDL_Texture* shown = crt_ ? crt_texture_ : texture_;
  // Before the first frame there is no texture, and the cleared black output is presented alone.
  if (shown != nullptr && v.w > 0 && v.h > 0) {
    const SDL_Rect dst{v.x, v.y, v.w, v.h};
    SDL_RenderCopy(renderer_, shown, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace zp
