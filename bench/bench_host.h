// Benchmark support: a scripted headless host that shows every picture as a window host does.
#pragma once
#include <cstdint>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/sdl/scaler.h"
#include "host/sdl/window_geometry.h"
#include "platform/host.h"

namespace zp::bench {

// Passes every call on to a scripted HeadlessHost. At every present it composes
// the changed rectangle (Picture::Pixels) and, with a surface scale of 1 or more, scales that
// rectangle into a surface of 640s x 480s pixels as the window host does without a GPU
// (everything but handing the pixels to the display server). Scale 0 composes only.
class ShowingHost final : public ForwardingHost {
 public:
  explicit ShowingHost(HeadlessHost& script, int scale = 0) : ForwardingHost(script) {
    if (scale > 0) {
      surface_w_ = kScreenWidth * scale;
      surface_h_ = kScreenHeight * scale;
      surface_.assign(static_cast<size_t>(surface_w_) * static_cast<size_t>(surface_h_), 0);
    }
  }

  void Present(Picture& picture) override {
    const Frame frame = picture.Pixels();
    const Rect area = picture.changedArea().Clipped(frame.width, frame.height);
    ++presents;
    if (area.empty()) return;
    rows += area.bottom - area.top + 1;
    pixels += int64_t{area.right - area.left + 1} * (area.bottom - area.top + 1);
    if (surface_.empty() || frame.pixels == nullptr) return;
    const Viewport v = FitViewport(surface_w_, surface_h_);
    ScaleArea(frame.pixels, frame.width, frame.height, area, surface_.data(), surface_w_, v,
              columns_);
  }

  const uint32_t* surface() const { return surface_.data(); }

  int64_t presents = 0;  // pictures shown
  int64_t rows = 0;      // picture rows shown, over all presents
  int64_t pixels = 0;    // picture pixels shown, over all presents

 private:
  int surface_w_ = 0, surface_h_ = 0;
  std::vector<uint32_t> surface_;
  std::vector<int> columns_;
};

}  // namespace zp::bench
