// The compositor and presenter.
#include "platform/presenter.h"

#include <algorithm>
#include <cstring>

namespace zp {

namespace {
bool BlinkVisible(uint64_t now_us) { return (now_us / kBlinkHalfPeriodUs) % 2 == 0; }
}  // namespace

Presenter::Presenter()
    : frame_(static_cast<size_t>(
          std::max(kTextPixelWidth * kTextPixelHeight, kScreenWidth * kScreenHeight))),
      page_(static_cast<size_t>(kScreenWidth * kScreenHeight)) {}

int Presenter::HeightOf(DisplayMode mode) {
  return mode == DisplayMode::kText ? kTextPixelHeight : kScreenHeight;
}

int Presenter::WidthOf(DisplayMode mode) {
  return mode == DisplayMode::kText ? kTextPixelWidth : kScreenWidth;
}

void Presenter::ComposeRows(const Display& display, const MouseDriver& mouse, RowBand rows,
                            uint64_t blink_us) {
  const DisplayMode mode = display.mode();
  if (mode != frame_mode_) rows = RowBand{0, HeightOf(mode) - 1};
  frame_mode_ = mode;
  rows.first = std::max(rows.first, 0);
  rows.last = std::min(rows.last, HeightOf(mode) - 1);
  if (rows.empty()) return;
  if (mode == DisplayMode::kText) {
    ComposeText(display, BlinkVisible(blink_us), frame_.data(), rows);
    return;
  }
  const auto width = static_cast<size_t>(kScreenWidth);
  const auto first = static_cast<size_t>(rows.first) * width;
  const auto end = static_cast<size_t>(rows.last + 1) * width;
  if (mode == DisplayMode::kGraphics) {
    std::memcpy(page_.data() + first, display.memory() + first, end - first);
    // The rows the pointer covers are always among those composed (see PresentIfChanged and
    // Pixels), so it is drawn over freshly copied pixels only.
    mouse.DrawPointer(page_.data());
    pointer_drawn_ = mouse.PointerRows();
  } else {
    std::fill(page_.begin() + static_cast<std::ptrdiff_t>(first),
              page_.begin() + static_cast<std::ptrdiff_t>(end), 0);
    pointer_drawn_ = RowBand{};
  }
  for (size_t i = first; i < end; ++i) frame_[i] = kPalette[page_[i] & 15];
}

Frame Presenter::Compose(const Display& display, const MouseDriver& mouse, uint64_t now_us) {
  const DisplayMode mode = display.mode();
  ComposeRows(display, mouse, RowBand{0, HeightOf(mode) - 1}, now_us);
  pending_ = RowBand{};
  return Frame{WidthOf(mode), HeightOf(mode), frame_.data()};
}

Presenter::ShownState Presenter::StateOf(const Display& display, const MouseDriver& mouse,
                                         uint64_t now_us) {
  ShownState s;
  s.mode = display.mode();
  s.display_generation = display.generation();
  if (display.mode() == DisplayMode::kGraphics) s.pointer_generation = mouse.generation();
  if (display.mode() == DisplayMode::kText && display.anyBlinking())
    s.blink_phase = BlinkVisible(now_us) ? 2 : 1;
  return s;
}

bool Presenter::PresentIfChanged(Host& host, Display& display, const MouseDriver& mouse) {
  const uint64_t now = host.NowMicros();
  const ShownState state = StateOf(display, mouse, now);
  if (shown_ == state) return false;
  const DisplayMode mode = display.mode();
  RowBand band = display.TakeChangedRows();
  if (!shown_ || shown_->mode != mode) {
    band = RowBand{0, HeightOf(mode) - 1};
  } else if (mode == DisplayMode::kGraphics) {
    // Where the pointer was and where it is now: both must be composed afresh.
    band.Add(pointer_drawn_);
    band.Add(mouse.PointerRows());
  } else if (mode == DisplayMode::kText && shown_->blink_phase != state.blink_phase) {
    band.Add(display.BlinkingRows());
  }
  if (band.empty()) band = RowBand{0, HeightOf(mode) - 1};  // changed, but no row says where
  shown_ = state;
  display_ = &display;
  mouse_ = &mouse;
  shown_us_ = now;
  changed_ = band;
  pending_.Add(band);
  host.Present(*this);
  return true;
}

Frame Presenter::Pixels() {
  if (display_ == nullptr) return Frame{};
  if (!pending_.empty() && display_->mode() == DisplayMode::kGraphics) {
    pending_.Add(pointer_drawn_);
    pending_.Add(mouse_->PointerRows());
  }
  ComposeRows(*display_, *mouse_, pending_, shown_us_);
  pending_ = RowBand{};
  const DisplayMode mode = display_->mode();
  return Frame{WidthOf(mode), HeightOf(mode), frame_.data()};
}

uint64_t Presenter::NextPictureChange(const Display& display, uint64_t now_us) {
  if (display.mode() != DisplayMode::kText || !display.anyBlinking()) return kNoDeadline;
  return (now_us / kBlinkHalfPeriodUs + 1) * kBlinkHalfPeriodUs;
}

}  // namespace zp
