// The compositor and presenter.
#include "platform/presenter.h"

#include <algorithm>
#include <cstring>

namespace zp {

namespace {
bool BlinkVisible(uint64_t now_us) { return (now_us / kBlinkHalfPeriodUs) % 2 == 0; }
}  // namespace

Presenter::Presenter()
    : frame_(static_cast<size_t>(std::max(kTextPixelWidth * kTextPixelHeight,
                                          kScreenWidth * kScreenHeight))),
      page_(static_cast<size_t>(kScreenWidth * kScreenHeight)) {}

Frame Presenter::Compose(const Display& display, const MouseDriver& mouse, uint64_t now_us) {
  if (display.mode() == DisplayMode::kText) {
    ComposeText(display, BlinkVisible(now_us), frame_.data());
    return Frame{kTextPixelWidth, kTextPixelHeight, frame_.data()};
  }
  if (display.mode() == DisplayMode::kGraphics) {
    std::memcpy(page_.data(), display.memory(), page_.size());
    mouse.DrawPointer(page_.data());
  } else {
    std::fill(page_.begin(), page_.end(), 0);
  }
  for (size_t i = 0; i < page_.size(); ++i) frame_[i] = kPalette[page_[i] & 15];
  return Frame{kScreenWidth, kScreenHeight, frame_.data()};
}

Presenter::ShownState Presenter::StateOf(const Display& display, const MouseDriver& mouse,
                                         uint64_t now_us) {
  ShownState s;
  s.display_generation = display.generation();
  if (display.mode() == DisplayMode::kGraphics) s.pointer_generation = mouse.generation();
  if (display.mode() == DisplayMode::kText && display.anyBlinking())
    s.blink_phase = BlinkVisible(now_us) ? 2 : 1;
  return s;
}

bool Presenter::PresentIfChanged(Host& host, const Display& display, const MouseDriver& mouse) {
  const uint64_t now = host.NowMicros();
  const ShownState state = StateOf(display, mouse, now);
  if (shown_ == state) return false;
  shown_ = state;
  host.Present(Compose(display, mouse, now));
  return true;
}

uint64_t Presenter::NextPictureChange(const Display& display, uint64_t now_us) {
  if (display.mode() != DisplayMode::kText || !display.anyBlinking()) return kNoDeadline;
  return (now_us / kBlinkHalfPeriodUs + 1) * kBlinkHalfPeriodUs;
}

}  // namespace zp
