// The compositor and presenter.
#include "platform/presenter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zp {

namespace {
bool BlinkVisible(uint64_t now_us) { return (now_us / kBlinkHalfPeriodUs) % 2 == 0; }
// The colours of two pixels side by side, for each pair of palette indices (the first pixel's
// in the low four bits): one load and one store for two pixels.
struct ColourPair {
  uint32_t first, second;
};
constexpr std::array<ColourPair, 256> kColourPairs = [] {
  std::array<ColourPair, 256> pairs{};
  for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kPalette[i & 15], kPalette[i >> 4]};
  return pairs;
}();
// n palette indices to their colours (the two never overlap).
void ToColours(const uint8_t* __restrict in, uint32_t* __restrict out, size_t n) {
  size_t i = 0;
  if (n < 64) {  // a pointer's width: a pixel at a time is as quick
    for (; i < n; ++i) out[i] = kPalette[in[i] & 15];
    return;
  }
  for (; i + 2 <= n; i += 2) {
    const ColourPair& pair = kColourPairs[(in[i] & 15u) | (in[i + 1] & 15u) << 4];
    std::memcpy(out + i, &pair, sizeof pair);
  }
  if (i < n) out[i] = kPalette[in[i] & 15];
}
// The pointer's indices over the page's indices `memory` in `over` (within its area), each
// through put(offset, index): a row's masks at a time.
template <typename Put>
void OverlayPointer(const MouseDriver& mouse, const uint8_t* memory, Rect over, Put put) {
  for (int y = over.top; y <= over.bottom && !over.empty(); ++y) {
    int left = 0;
    uint16_t keep = 0, flip = 0;
    if (!mouse.PointerRow(y, left, keep, flip)) continue;
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(kScreenWidth);
    unsigned bit = 0x8000u >> (over.left - left);  // the mask bit of column over.left
    for (int x = over.left; x <= over.right; ++x, bit >>= 1) {
      const size_t at = row + static_cast<size_t>(x);
      const unsigned under = (keep & bit) != 0 ? memory[at] : 0u;
      put(at, static_cast<uint8_t>(under ^ ((flip & bit) != 0 ? 15u : 0u)));
    }
  }
}
}  // namespace

Presenter::Presenter() = default;

int Presenter::HeightOf(DisplayMode mode) {
  return mode == DisplayMode::kText ? kTextPixelHeight : kScreenHeight;
}

int Presenter::WidthOf(DisplayMode mode) {
  return mode == DisplayMode::kText ? kTextPixelWidth : kScreenWidth;
}

void Presenter::ComposeArea(const Display& display, const MouseDriver& mouse, Rect area,
                            uint64_t blink_us) {
  const DisplayMode mode = display.mode();
  if (mode != frame_mode_) area = Rect{0, 0, WidthOf(mode) - 1, HeightOf(mode) - 1};
  frame_mode_ = mode;
  area = area.Clipped(WidthOf(mode), HeightOf(mode));
  if (area.empty()) return;
  if (frame_.empty()) {  // the first time a host asks for pixels: black until composed
    ResizeFresh(frame_, static_cast<size_t>(std::max(kTextPixelWidth * kTextPixelHeight,
                                                     kScreenWidth * kScreenHeight)));
  }
  if (mode == DisplayMode::kText) {
    ComposeText(display, BlinkVisible(blink_us), frame_.data(), area.rows());
    return;
  }
  const auto width = static_cast<size_t>(kScreenWidth);
  const auto left = static_cast<size_t>(area.left);
  const auto count = static_cast<size_t>(area.right - area.left + 1);
  if (mode != DisplayMode::kGraphics) {  // no mode: black, no pointer
    for (int y = area.top; y <= area.bottom; ++y)
      std::fill_n(frame_.data() + static_cast<size_t>(y) * width + left, count, kPalette[0]);
    pointer_drawn_ = Rect{};
    return;
  }
  const uint8_t* memory = display.memory();
  if (count == width) {  // whole rows: one span
    const size_t at = static_cast<size_t>(area.top) * width;
    ToColours(memory + at, frame_.data() + at,
              count * static_cast<size_t>(area.bottom - area.top + 1));
  } else {
    for (int y = area.top; y <= area.bottom; ++y) {
      const size_t at = static_cast<size_t>(y) * width + left;
      ToColours(memory + at, frame_.data() + at, count);
    }
  }
  // The pointer over the pixels just composed. The pixels it covers are always among those
  // composed (see PresentIfChanged and Pixels), so it is drawn over fresh pixels only.
  pointer_drawn_ = mouse.PointerArea();
  const Rect over{std::max(area.left, pointer_drawn_.left), std::max(area.top, pointer_drawn_.top),
                  std::min(area.right, pointer_drawn_.right),
                  std::min(area.bottom, pointer_drawn_.bottom)};
  if (pointer_drawn_.empty()) return;
  uint32_t* frame = frame_.data();
  OverlayPointer(mouse, memory, over,
                 [frame](size_t at, uint8_t index) { frame[at] = kPalette[index & 15]; });
}

Frame Presenter::Compose(const Display& display, const MouseDriver& mouse, uint64_t now_us) {
  const DisplayMode mode = display.mode();
  ComposeArea(display, mouse, Rect{0, 0, WidthOf(mode) - 1, HeightOf(mode) - 1}, now_us);
  pending_ = Rect{};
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
  // The clock is read first only where the picture depends on it (a blinking text screen), else
  // only for a present: the program polls many times a pointer move.
  const bool blinking = display.mode() == DisplayMode::kText && display.anyBlinking();
  uint64_t now = blinking ? host.NowMicros() : 0;
  const ShownState state = StateOf(display, mouse, now);
  if (shown_ == state) return false;
  if (!blinking) now = host.NowMicros();
  const DisplayMode mode = display.mode();
  const Rect whole{0, 0, WidthOf(mode) - 1, HeightOf(mode) - 1};
  Rect area = display.TakeChanged();
  if (!shown_ || shown_->mode != mode) {
    area = whole;
  } else if (mode == DisplayMode::kGraphics) {
    // Where the pointer was (in the frame composed last, and in the picture presented last) and
    // where it is now: all must be composed afresh.
    area.Add(pointer_drawn_);
    area.Add(shown_pointer_);
    area.Add(mouse.PointerArea());
  } else if (mode == DisplayMode::kText && shown_->blink_phase != state.blink_phase) {
    area.Add(Rect::Rows(display.BlinkingRows()));
  }
  area = area.Clipped(whole.right + 1, whole.bottom + 1);
  if (area.empty()) area = whole;  // changed, but nothing says where
  shown_ = state;
  display_ = &display;
  mouse_ = &mouse;
  shown_us_ = now;
  changed_ = area;
  pending_.Add(area);
  held_pending_.Add(area);
  shown_pointer_ = mode == DisplayMode::kGraphics ? mouse.PointerArea() : Rect{};
  host.Present(*this);
  return true;
}

Frame Presenter::Pixels() {
  if (display_ == nullptr) return Frame{};
  if (!pending_.empty() && display_->mode() == DisplayMode::kGraphics) {
    pending_.Add(pointer_drawn_);
    pending_.Add(mouse_->PointerArea());
  }
  ComposeArea(*display_, *mouse_, pending_, shown_us_);
  pending_ = Rect{};
  const DisplayMode mode = display_->mode();
  return Frame{WidthOf(mode), HeightOf(mode), frame_.data()};
}

Frame Presenter::Hold() {
  if (display_ == nullptr) return Frame{};
  const DisplayMode mode = display_->mode();
  const int width = WidthOf(mode), height = HeightOf(mode);
  Rect area = held_pending_;
  held_pending_ = Rect{};
  if (mode != held_mode_) area = Rect{0, 0, width - 1, height - 1};
  held_mode_ = mode;
  if (mode == DisplayMode::kText) {
    held_cells_ = display_->cells();
    held_blink_visible_ = BlinkVisible(shown_us_);
  } else if (mode == DisplayMode::kGraphics) {
    if (held_indices_.empty())
      ResizeFresh(held_indices_, static_cast<size_t>(kScreenWidth) * kScreenHeight);
    // As ComposeArea, in palette indices: where the pointer was held and where it is now too.
    area.Add(held_pointer_);
    held_pointer_ = mouse_->PointerArea();
    area.Add(held_pointer_);
    area = area.Clipped(width, height);
    const uint8_t* memory = display_->memory();
    const auto w = static_cast<size_t>(kScreenWidth);
    for (int y = area.top; y <= area.bottom && !area.empty(); ++y) {
      const size_t at = static_cast<size_t>(y) * w + static_cast<size_t>(area.left);
      std::memcpy(held_indices_.data() + at, memory + at,
                  static_cast<size_t>(area.right - area.left + 1));
    }
    uint8_t* held = held_indices_.data();
    OverlayPointer(*mouse_, memory, held_pointer_.Clipped(width, height),
                   [held](size_t at, uint8_t index) { held[at] = index; });
  }
  return Frame{width, height, nullptr};
}

void Presenter::HeldPixels(int x, int y, int count, uint32_t* out) {
  if (count <= 0) return;
  if (held_mode_ == DisplayMode::kText) {
    ComposeTextSpan(held_cells_.data(), held_blink_visible_, y, x, count, out);
  } else if (held_mode_ == DisplayMode::kGraphics) {
    ToColours(held_indices_.data() + static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x),
              out, static_cast<size_t>(count));
  } else {
    std::fill_n(out, count, kPalette[0]);
  }
}

int64_t Presenter::HeldColour(int x, int y, int count) {
  if (count <= 0) return -1;
  if (held_mode_ == DisplayMode::kText)
    return TextSpanColour(held_cells_.data(), held_blink_visible_, y, x, count);
  if (held_mode_ != DisplayMode::kGraphics) return kPalette[0];
  const uint8_t* at =
      held_indices_.data() + static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x);
  const auto n = static_cast<size_t>(count);
  const uint8_t index = at[0] & 15;
  // Eight indices at a time: each byte's low four bits against the first's.
  constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;
  const uint64_t same = index * 0x0101010101010101ull;
  uint64_t differ = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, at + i, sizeof word);
    differ |= (word ^ same) & kLowNibbles;
  }
  for (; i < n; ++i) differ |= (at[i] ^ index) & 15u;
  return differ == 0 ? int64_t{kPalette[index]} : -1;
}

uint64_t Presenter::NextPictureChange(const Display& display, uint64_t now_us) {
  if (display.mode() != DisplayMode::kText || !display.anyBlinking()) return kNoDeadline;
  return (now_us / kBlinkHalfPeriodUs + 1) * kBlinkHalfPeriodUs;
}

}  // namespace zp
