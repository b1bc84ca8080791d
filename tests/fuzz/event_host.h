// The campaign's host: a timed stream of host events decoded from bytes (or added as a game
// goes), a virtual clock that jumps when the program waits, and a hook at every poll.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace zp::fuzz {

// Ends a run: the stream is used up and the program would wait for ever, or the run passed
// its end of time.
struct RunEnded {};
// A broken invariant or a runaway program: what was found, for the report.
struct Finding {
  std::string what;
};

class EventHost final : public Host {
 public:
  enum class Kind : uint8_t { kInput, kClockJump, kTimeOfDay, kIdle };
  // One timed event. kInput: `input` reaches the program (a motion anywhere, far outside the
  // screen too; a button change of any button; a key 0..255 / 0..255); kClockJump: jump =
  // microseconds the clock leaps by when the event is due; kTimeOfDay: jump = microseconds
  // since midnight read from then on (0 .. 86,399,999,999); kIdle: nothing, time passes.
  struct Event {
    uint64_t at_us = 0;
    Kind kind = Kind::kIdle;
    InputEvent input;
    uint64_t jump = 0;

    static Event Input(uint64_t at, const InputEvent& e) { return {at, Kind::kInput, e, 0}; }
    static Event Move(uint64_t at, int x, int y) { return Input(at, InputEvent::Motion({x, y})); }
    static Event Button(uint64_t at, int button, bool down) {
      return Input(at, InputEvent::Button(button, down));
    }
    static Event Key(uint64_t at, uint8_t ascii, uint8_t scan) {
      return Input(at, InputEvent::Key({ascii, scan}));
    }
    static Event ClockJump(uint64_t at, uint64_t us) { return {at, Kind::kClockJump, {}, us}; }
    static Event TimeOfDay(uint64_t at, uint64_t us) { return {at, Kind::kTimeOfDay, {}, us}; }
    static Event Idle(uint64_t at) { return {at, Kind::kIdle, {}, 0}; }
    friend bool operator==(const Event&, const Event&) = default;
  };

  // Decodes bytes into events; any bytes give a valid stream (records cut short are dropped).
  // Record: an op byte, then by op % 8: 0, 7 move dt x16 y16; 1 move dt x32 y32;
  // 2 button dt int8 down; 3 key dt ascii scan; 4 clock jump by varint microseconds;
  // 5 time of day dt u32 milliseconds (mod a day); 6 idle dt. dt: varint microseconds since
  // the record before (LEB128, at most 5 bytes); integers little-endian.
  static std::vector<Event> Decode(const uint8_t* data, size_t size);
  // The inverse for streams Decode can give: Decode(Encode(e)) == e.
  static std::vector<uint8_t> Encode(const std::vector<Event>& events);

  explicit EventHost(std::vector<Event> events = {});

  // Input spread out: each input event reaches the program only once it has waited since the
  // one before (at most one at a poll or a wait, and at a poll only after a wait), as a
  // program polling back to back sees a device that reports milliseconds apart. Virtual time
  // does not move for it, so nothing that runs by the clock (a pause, the inactivity timer)
  // ends differently from the same input delivered in bursts. Off: every due event goes on
  // at once, a burst in one delivery.
  void SpreadInput(bool spread) { spread_ = spread; }

  // Called at every Pump (every poll of the program), before input is delivered.
  std::function<void()> on_poll;
  // Called each time the program waits (WaitFor), before anything is delivered.
  std::function<void()> on_wait;
  // Called when the program waits and no event is left: it may add events (Add) at or after
  // now. Without it (or when it adds none) the run ends once nothing the program reads can
  // change any more.
  std::function<void(EventHost&)> on_idle;
  // Adds an event at or after now (earlier times are taken as now); kept in time order.
  void Add(Event e);
  // The run ends (RunEnded) when the program would wait past this virtual time.
  void EndAt(uint64_t us) { end_us_ = us; }

  const std::vector<Event>& events() const { return events_; }
  uint64_t now() const { return now_us_; }
  uint64_t polls() const { return polls_; }
  uint64_t waits() const { return waits_; }
  bool pending() const { return next_ < events_.size(); }

  uint64_t NowMicros() override { return now_us_; }
  double LocalSecondsSinceMidnight() override;
  bool Pump(InputSink& sink) override;
  // Jumps virtual time to the next event or the program's deadline; wakes for the picture
  // alone (a blink flip) a few times in a row, then no more until something else is due:
  // nothing is shown, and only the picture changes then.
  void WaitFor(InputSink& sink, const WaitDeadlines& until) override;
  void Present(Picture&) override { ++presents_; }
  void WarpPointer(int, int) override {}
  // The campaign has no program to start: every quit ends in the "File not found" report.
  StartOutcome StartProgram(const StartRequest&) override { return StartOutcome::NotFound(); }

 private:
  // Delivers the due events; at most `max_inputs` input events among them.
  bool deliverDue(InputSink& sink, size_t max_inputs);

  std::vector<Event> events_;
  size_t next_ = 0;
  uint64_t now_us_ = 0;
  uint64_t end_us_ = kNoDeadline;
  uint64_t tod_us_ = 12ull * 3600 * 1000000;  // time of day at tod_at_us_
  uint64_t tod_at_us_ = 0;
  uint64_t polls_ = 0, waits_ = 0, presents_ = 0;
  uint64_t polls_since_wait_ = 0;
  int picture_wakes_ = 0;  // waits in a row that woke for the picture alone
  bool spread_ = false;
  bool waited_since_input_ = true;  // spread input: the program has waited since the last one
};

}  // namespace zp::fuzz
