// The one interface through which the machine reaches whatever really runs it (a window, a test).
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "platform/types.h"

namespace zp {

// The exit statuses the machine and the hosts end the program with (ProgramExit); the whole
// table of the executable's statuses is app/exit_status.h.
inline constexpr int kExitWindowClosed = 0;  // the window was closed
inline constexpr int kExitNoLauncher = 1;    // "menu" could not be started (after the key)
inline constexpr int kExitNoWindow = 2;      // no window could be opened
inline constexpr int kExitDisplayLost = 3;   // the window or the display went away
// How the program ends when a host started "menu" without replacing the process (the page
// left for the launcher's page); never the executable's status, whose process becomes the
// launcher's.
inline constexpr int kExitHandedOver = 0;

// Thrown to end the program with an exit status (one of the above); the executable's main
// catches it and returns the status. The machine throws it from its own services (a failed
// hand-off, or a program started elsewhere); a host throws it from Pump, WaitFor or Present when
// the user ends the program (the window's close button) or the display is lost.
struct ProgramExit {
  int status;
};

// Input as the host delivers it. Coordinates are in the 640x480 logical screen
// (x 0..639, y 0..479 after the host's own mapping; values outside are clamped by the driver).
class InputSink {
 public:
  virtual ~InputSink() = default;
  // The host pointer is now at (x, y).
  virtual void PointerMoved(int x, int y) = 0;
  // Mouse button 0 (left) or 1 (right) went down (down = true) or up.
  virtual void ButtonChanged(int button, bool down) = 0;
  // A key was typed: ascii 1..255, or ascii 0 with a scan code for arrows and function keys.
  virtual void KeyTyped(uint8_t ascii, uint8_t scan) = 0;
};

// One piece of host input, as every host, the demo file and the test hosts hand it on.
struct InputEvent {
  enum class Kind : uint8_t { kMotion, kButton, kKey };
  Kind kind = Kind::kMotion;
  Point point;        // kMotion: where the host pointer now is (logical pixels, any values)
  int button = 0;     // kButton: 0 left, 1 right (others are ignored by the driver)
  bool down = false;  // kButton: went down (true) or up
  KeyCode key;        // kKey

  static constexpr InputEvent Motion(Point p) { return {Kind::kMotion, p, 0, false, {}}; }
  static constexpr InputEvent Button(int b, bool is_down) {
    return {Kind::kButton, {}, b, is_down, {}};
  }
  static constexpr InputEvent Key(KeyCode k) { return {Kind::kKey, {}, 0, false, k}; }
  friend constexpr bool operator==(const InputEvent&, const InputEvent&) = default;
};

// Hands one event to the sink: the one switch from an event to the sink's calls.
inline void Deliver(InputSink& sink, const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::kMotion:
      sink.PointerMoved(e.point.x, e.point.y);
      break;
    case InputEvent::Kind::kButton:
      sink.ButtonChanged(e.button, e.down);
      break;
    case InputEvent::Kind::kKey:
      sink.KeyTyped(e.key.ascii, e.key.scan);
      break;
  }
}

// A composed picture, ready to show: width x height pixels, 0xRRGGBB each, row by row.
// Always shown at a 4:3 aspect ratio (640x480 graphics, 720x400 text).
struct Frame {
  int width = 0;
  int height = 0;
  const uint32_t* pixels = nullptr;
};

// The picture the machine presents, composed only when a host asks for its pixels.
class Picture {
 public:
  virtual ~Picture() = default;
  // The rows that differ from the picture presented before: all of them for the first picture
  // and whenever the size changed. Never empty at a Present.
  virtual RowBand changed() const = 0;
  // The pixels that differ from the picture presented before, as one rectangle within
  // changed()'s rows: a host need only update these. By default the whole width of those rows
  // (Rect::Rows: a host clips it to the frame).
  virtual Rect changedArea() const { return Rect::Rows(changed()); }
  // The whole picture as presented, composing what is not composed yet (only changed rows are
  // ever composed anew). Valid during Present and, since the Picture lives as long as the
  // machine, afterwards: the pixels stay valid and unchanged until the next call (what the
  // program draws in between changes only what the next call composes).
  virtual Frame Pixels() = 0;
  // For a host that reads a few parts of its pictures long after they were presented (the
  // headless replay hashes a picture only where a demo's frame line asks): keeps what this
  // present shows for HeldPixels in the picture's own cheapest form, composing no pixels where
  // it can. Call it during a Present; HeldPixels then reads that picture until the next Hold,
  // whatever the program draws in between. Returns the picture's size (pixels: nullptr, or the
  // frame when it was composed). By default it composes the frame (Pixels).
  virtual Frame Hold() { return Pixels(); }
  // Pixels x..x+count-1 of row y of the picture as at the last Hold (0xRRGGBB) into out; the
  // caller keeps within the picture. By default from the frame the default Hold composed.
  virtual void HeldPixels(int x, int y, int count, uint32_t* out) {
    const Frame f = Pixels();
    const uint32_t* from =
        f.pixels + static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x);
    std::copy(from, from + count, out);
  }
  // The one colour of those pixels (0xRRGGBB) when the picture can tell cheaply that they are
  // all of one colour, else -1 (never a wrong colour; -1 does not say they differ). By
  // default -1.
  virtual int64_t HeldColour(int /*x*/, int /*y*/, int /*count*/) { return -1; }
};

// The 16 bytes of the BIOS inter-application communication area (0040:00F0..00FF), as the
// program leaves them for the next one.
using CommunicationArea = std::array<uint8_t, 16>;

// The area as 32 lowercase hex digits, first byte first: how a launcher receives it.
inline std::string CommunicationAreaHex(const CommunicationArea& area) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t b : area) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

// The program asks for another program to start in its place (the hand-off to "menu").
struct StartRequest {
  std::string name;                      // the program's name, as the program gives it
  CommunicationArea communication_area;  // what the started program receives
  // Called once the program was found and is about to start, as the last step before this
  // process is replaced (with the host still open); empty: nothing to do. A host in front of
  // another chains its own step here (the recording writes its last line).
  std::function<void()> before_start;
};

// What became of a StartRequest that returned.
struct StartOutcome {
  enum class Kind : uint8_t {
    kStarted,   // the program runs instead, without replacing this process (a page left for it)
    kNotFound,  // nothing by that name where the host looks
    kFailed,    // it could not be started, or not even looked for: `reason` says why in one line
  };
  Kind kind = Kind::kNotFound;
  std::string reason;  // kFailed only

  static StartOutcome Started() { return {Kind::kStarted, {}}; }
  static StartOutcome NotFound() { return {Kind::kNotFound, {}}; }
  static StartOutcome Failed(std::string why) { return {Kind::kFailed, std::move(why)}; }
};

// Microseconds on the host's clock; kNoDeadline stands for "never".
inline constexpr uint64_t kNoDeadline = std::numeric_limits<uint64_t>::max();

// What a wait of the machine is waiting for besides input: the next moments, on the host's
// clock, at which something changes by itself.
struct WaitDeadlines {
  // Something the program reads changes then: a pause ends, the inactivity timer runs out.
  uint64_t program_us = kNoDeadline;
  // Only the picture changes then (the text blink flips); nothing the program reads does.
  uint64_t picture_us = kNoDeadline;
  // The wait ends only with a key (or program_us): the pauses and "Hit any key". A host that
  // takes some keys for itself at other times (the keyboard pointer) hands them on as keys here.
  bool key_only = false;

  uint64_t earliest() const { return std::min(program_us, picture_us); }
};

// What the machine needs from its host. The machine calls it only from its own thread, at its
// poll, pause and presentation points; nothing here assumes a particular window library or a
// second thread. Every method may be called before the first Present.
class Host {
 public:
  virtual ~Host() = default;
  // Monotonic time in microseconds since the host started; never decreases.
  virtual uint64_t NowMicros() = 0;
  // Local time of day in seconds since midnight, 0 <= s < 86400.
  virtual double LocalSecondsSinceMidnight() = 0;
  // Hands every input event already waiting to the sink; never waits.
  // Returns true when at least one event was delivered. May throw ProgramExit.
  virtual bool Pump(InputSink& sink) = 0;
  // Blocks until at least one input event has been delivered to the sink or NowMicros() has
  // reached until.earliest(). May return early, never much later. A host that shows the
  // picture wakes at picture_us so the machine can present it; a host whose input has run out
  // for good (a finished script) may end the run instead of waiting when program_us is
  // kNoDeadline, since then nothing the program reads can ever change. May throw ProgramExit.
  virtual void WaitFor(InputSink& sink, const WaitDeadlines& until) = 0;
  // Shows the picture; called only when it differs from the last one shown. A host that shows
  // it reads picture.Pixels() and updates the pixels picture.changedArea(); a host that only keeps
  // it for later (a test) need not compose it at all. The pixels picture.Pixels() returned stay
  // valid and unchanged until the next Present to this host, so a host may show them again (after
  // an expose or a resize) without a copy of its own; whoever ends their life first (a machine
  // gone with its window still up) presents other pixels, or closes the host, before it runs on.
  virtual void Present(Picture& picture) = 0;
  // Asks the host to move its own pointer to logical (x, y), where the system allows it.
  virtual void WarpPointer(int x, int y) = 0;
  // Starts the program request.name in this one's place, handing it the communication area.
  // A host that can replace the process (exec) does so, calling request.before_start just
  // before, and returns only when it could not: the host stays open across the attempt, and
  // whatever it holds is close-on-exec, so that a successful exec releases it (a window's
  // connection closes and the window goes) while a failed one leaves it working to show why.
  // A host that cannot replace the process (a page) calls before_start, gets the program
  // going, and returns kStarted; the machine then ends the program without calling the host
  // again. kNotFound and kFailed leave the host as it was.
  virtual StartOutcome StartProgram(const StartRequest& request) = 0;
};

// A host in front of another that passes every call on. A host that wraps another derives
// from it and overrides only what it changes, so that no call is ever dropped on the way (a
// new Host method is forwarded here or nowhere compiles).
class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(Host& inner) : inner_(inner) {}

  uint64_t NowMicros() override { return inner_.NowMicros(); }
  double LocalSecondsSinceMidnight() override { return inner_.LocalSecondsSinceMidnight(); }
  bool Pump(InputSink& sink) override { return inner_.Pump(sink); }
  void WaitFor(InputSink& sink, const WaitDeadlines& until) override {
    inner_.WaitFor(sink, until);
  }
  void Present(Picture& picture) override { inner_.Present(picture); }
  void WarpPointer(int x, int y) override { inner_.WarpPointer(x, y); }
  StartOutcome StartProgram(const StartRequest& request) override {
    return inner_.StartProgram(request);
  }

 protected:
  Host& inner() { return inner_; }

 private:
  Host& inner_;
};

}  // namespace zp
