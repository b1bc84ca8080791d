// The compositor and presenter: turns display memory or text cells, the blink and the pointer
// into the frame the host shows, and presents it only when what shows has changed.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/mouse.h"

namespace zp {

// Text blink: 16 frames shown, 16 hidden, of the 70 Hz refresh.
inline constexpr uint64_t kBlinkHalfPeriodUs = 16 * 1000000ull / 70;

class Presenter {
 public:
  Presenter();

  // Composes the picture as the host shows it at host time now_us: text 720x400 with blinking
  // characters in their phase, graphics 640x480 with the pointer over it, black in no mode.
  // The frame's pixels stay valid until the next call.
  Frame Compose(const Display& display, const MouseDriver& mouse, uint64_t now_us);
  // Presents the composed picture when what shows (display contents, pointer, blink phase)
  // differs from what was last presented; true when it presented.
  bool PresentIfChanged(Host& host, const Display& display, const MouseDriver& mouse);
  // The first moment after now_us at which only the picture changes by itself (a blink
  // flip); kNoDeadline when nothing on the screen blinks.
  static uint64_t NextPictureChange(const Display& display, uint64_t now_us);

 private:
  // What a presented picture showed; two pictures with equal states look the same.
  struct ShownState {
    uint64_t display_generation = 0;
    uint64_t pointer_generation = 0;  // 0 outside the graphics mode
    int blink_phase = 0;              // 0 nothing blinks, 1 hidden, 2 shown
    friend bool operator==(const ShownState&, const ShownState&) = default;
  };
  static ShownState StateOf(const Display& display, const MouseDriver& mouse, uint64_t now_us);

  std::optional<ShownState> shown_;  // empty until the first present
  std::vector<uint32_t> frame_;      // 0xRRGGBB, the larger of the two screens
  std::vector<uint8_t> page_;        // the visible page with the pointer drawn over it
};

}  // namespace zp
