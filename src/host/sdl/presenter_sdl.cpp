// The SDL window's picture by the window surface, a renderer's texture, or the CRT look's texture.
#include "host/sdl/presenter_sdl.h"

#include <algorithm>

#include "host/sdl/scaler.h"
#include "host/sdl/sdl_library.h"

namespace zp {
namespace {
// SDL's last error on one line.
std::string SdlError() {
  std::string e = SDL_GetError();
  std::replace(e.begin(), e.end(), '\n', ' ');
  return e.empty() ? "unknown SDL error" : e;
}
}  // namespace

bool SdlPresenter::DirectFormat(uint32_t format) {
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

bool SdlPresenter::Open(SDL_Window* window, bool use_renderer, Scaling scaling, bool crt,
                        std::string& error) {
  window_ = window;
  scaling_ = scaling;
  crt_ = crt;
  if (!use_renderer) return true;
  // No SDL_RENDERER_PRESENTVSYNC: the machine decides when to present.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    error = "cannot open a window: no renderer (" + SdlError() + ")";
    return false;
  }
  return true;
}

void SdlPresenter::Close() {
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

void SdlPresenter::Abandon() {
  crt_texture_ = nullptr;
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  Forget();
}

void SdlPresenter::Forget() {
  frame_ = nullptr;
  frame_w_ = frame_h_ = 0;
  surface_ = nullptr;
}

bool SdlPresenter::OutputSize(int& w, int& h) const {
  if (renderer_ != nullptr) return SDL_GetRendererOutputSize(renderer_, &w, &h) == 0;
  if (window_ != nullptr) SDL_GetWindowSizeInPixels(window_, &w, &h);
  return true;
}

Viewport SdlPresenter::View() const {
  if (window_ == nullptr) return {};
  int w = 0, h = 0;
  if (!OutputSize(w, h)) SDL_GetWindowSize(window_, &w, &h);
  return FitViewport(w, h, scaling_);
}

Rect SdlPresenter::Show(const Frame& frame, Rect changed) {
  if (window_ == nullptr) return {};
  Rect area = changed;
  const bool resized = frame.width != frame_w_ || frame.height != frame_h_;
  // The owner's pixels are the picture from now on (nothing is copied): only the changed ones
  // are scaled and shown.
  frame_ = frame.pixels;
  frame_w_ = frame.width;
  frame_h_ = frame.height;
  if (resized) area = Rect{0, 0, frame.width - 1, frame.height - 1};
  area = area.Clipped(frame.width, frame.height);
  if (area.empty()) return {};
  if (renderer_ != nullptr) {
    if (crt_) {
      UploadCrt(area.rows());
    } else {
      Upload(area);
    }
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
    crt_view_ = Viewport{};  // made anew by Render
  } else {
    Upload();
  }
  Render();
}

void SdlPresenter::Flush() {
  if (window_ != nullptr && renderer_ == nullptr) SDL_UpdateWindowSurface(window_);
}

void SdlPresenter::ShowOnSurface(Rect area, bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || !DirectFormat(surface->format->format)) return;
  if (surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_) {
    surface_ = surface;
    surface_w_ = surface->w;
    surface_h_ = surface->h;
    whole = true;
  }
  if (frame_w_ == 0) whole = true;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  const Viewport v = FitViewport(surface->w, surface->h, scaling_);
  if (whole) {
    SDL_FillRect(surface, nullptr, 0);  // the black bars
    area = Rect{0, 0, frame_w_ - 1, frame_h_ - 1};
  }
  Rect shown;
  if (frame_w_ > 0 && v.w > 0 && v.h > 0) {
    auto* pixels = static_cast<uint32_t*>(surface->pixels);
    const int pitch = surface->pitch / 4;
    if (crt_) {
      // The look's glow reaches across columns: whole rows are scaled, and only the part of
      // them that can differ is sent.
      ScaleBandCrt(frame_, frame_w_, frame_h_, area.rows(), pixels, pitch, v, columns_, glow_);
      shown = DestinationArea(area, frame_w_, frame_h_, v, true);
    } else {
      shown = ScaleArea(frame_, frame_w_, frame_h_, area, pixels, pitch, v, columns_);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole || shown.empty()) {
    SDL_UpdateWindowSurface(window_);
  } else {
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
    area = Rect{0, 0, frame_w_ - 1, frame_h_ - 1};
  }
  area = area.Clipped(frame_w_, frame_h_);
  if (area.empty()) return true;
  const SDL_Rect r{area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1};
  const size_t at = static_cast<size_t>(area.top) * static_cast<size_t>(frame_w_) +
                    static_cast<size_t>(area.left);
  return SDL_UpdateTexture(texture_, &r, frame_ + at, frame_w_ * 4) == 0;
}

bool SdlPresenter::UploadCrt(RowBand band) {
  const Viewport v = View();
  if (renderer_ == nullptr || frame_w_ == 0 || v.w <= 0 || v.h <= 0) return false;
  if (crt_texture_ == nullptr || v.w != crt_view_.w || v.h != crt_view_.h) {
    if (crt_texture_ != nullptr) SDL_DestroyTexture(crt_texture_);
    crt_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, v.w, v.h);
    if (crt_texture_ == nullptr) return false;
    crt_pixels_.assign(static_cast<size_t>(v.w) * static_cast<size_t>(v.h), 0);
    band = RowBand{0, frame_h_ - 1};
  }
  crt_view_ = v;
  // The viewport's own pixels, drawn 1 : 1 by Render.
  const Viewport own{0, 0, v.w, v.h};
  const RowBand rows =
      ScaleBandCrt(frame_, frame_w_, frame_h_, band, crt_pixels_.data(), v.w, own, columns_, glow_);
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
  if (crt_ && frame_w_ > 0 && (crt_texture_ == nullptr || v.w != crt_view_.w || v.h != crt_view_.h))
    UploadCrt(RowBand{0, frame_h_ - 1});
  SDL_Texture* shown = crt_ ? crt_texture_ : texture_;
  if (shown != nullptr && v.w > 0 && v.h > 0) {
    const SDL_Rect dst{v.x, v.y, v.w, v.h};
    SDL_RenderCopy(renderer_, shown, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace zp
