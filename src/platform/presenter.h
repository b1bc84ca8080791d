// The compositor and presenter: turns display memory or text cells, the blink and the pointer
// into the picture the host shows, presents it only when what shows has changed, and composes
// only the pixels that changed (a rectangle), only when a host asks for them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/mouse.h"
#include "platform/zeroed_allocator.h"

namespace zp {

// Text blink: 16 frames shown, 16 hidden, of the 70 Hz refresh.
inline constexpr uint64_t kBlinkHalfPeriodUs = 16 * 1000000ull / 70;

class Presenter final : public Picture {
 public:
  Presenter();

  // Composes the whole picture as the host shows it at host time now_us: text 720x400 with
  // blinking characters in their phase, graphics 640x480 with the pointer over it, black in no
  // mode. The frame's pixels stay valid until the next Compose or Pixels.
  Frame Compose(const Display& display, const MouseDriver& mouse, uint64_t now_us);
  // Presents the picture when what shows (display contents, pointer, blink phase) differs from
  // what was last presented; true when it presented. Takes the display's changed rectangle.
  bool PresentIfChanged(Host& host, Display& display, const MouseDriver& mouse);
  // The first moment after now_us at which only the picture changes by itself (a blink
  // flip); kNoDeadline when nothing on the screen blinks.
  static uint64_t NextPictureChange(const Display& display, uint64_t now_us);

  // Picture: what the last PresentIfChanged presented.
  RowBand changed() const override { return changed_.rows(); }
  Rect changedArea() const override { return changed_; }
  Frame Pixels() override;
  // The held picture is a copy of the text cells and the blink phase, or of display memory's
  // changed rectangle with the pointer drawn in as palette indices: no colours, no frame.
  Frame Hold() override;
  void HeldPixels(int x, int y, int count, uint32_t* out) override;
  // From the palette indices, or the cells' glyph rows (a cell's row all background, or all
  // foreground, or its two colours the same).
  int64_t HeldColour(int x, int y, int count) override;

 private:
  // What a presented picture showed; two pictures with equal states look the same.
  struct ShownState {
    DisplayMode mode = DisplayMode::kNone;
    uint64_t display_generation = 0;
    uint64_t pointer_generation = 0;  // 0 outside the graphics mode
    int blink_phase = 0;              // 0 nothing blinks, 1 hidden, 2 shown
    friend bool operator==(const ShownState&, const ShownState&) = default;
  };
  static ShownState StateOf(const Display& display, const MouseDriver& mouse, uint64_t now_us);
  // Brings the pixels `area` of frame_ up to date with the display as it is, the blink as at
  // blink_us (the text screen a whole text row at a time).
  void ComposeArea(const Display& display, const MouseDriver& mouse, Rect area, uint64_t blink_us);
  static int HeightOf(DisplayMode mode);
  static int WidthOf(DisplayMode mode);

  std::optional<ShownState> shown_;   // empty until the first present
  const Display* display_ = nullptr;  // what the last present showed, for Pixels
  const MouseDriver* mouse_ = nullptr;
  uint64_t shown_us_ = 0;                        // host time of the last present (its blink phase)
  DisplayMode frame_mode_ = DisplayMode::kNone;  // the mode frame_ was composed in
  Rect changed_;                                 // the pixels the last present changed
  Rect pending_;                                 // pixels of frame_ not composed since they changed
  Rect pointer_drawn_;                           // pixels of frame_ the pointer was drawn over
  // Made the first time pixels are composed (a host that never asks for them never pays for
  // them), zeroed but unbacked until composed into: 0xRRGGBB with room for the larger of the two
  // screens (a text screen backs only its own part). Graphics are composed straight from
  // display memory, the pointer's pixels over them.
  ZeroedVector<uint32_t> frame_;
  Rect shown_pointer_;  // the pointer's pixels in the last picture presented (graphics)

  // Hold's copy: the mode held, the text cells and blink phase, or the graphics picture's
  // palette indices (made at the first graphics Hold) with the pixels the pointer was drawn
  // over in them; and the pixels presented since the last Hold.
  DisplayMode held_mode_ = DisplayMode::kNone;
  std::array<TextCell, kTextRows * kTextColumns> held_cells_{};
  bool held_blink_visible_ = true;
  ZeroedVector<uint8_t> held_indices_;
  Rect held_pointer_;
  Rect held_pending_;
};

}  // namespace zp
