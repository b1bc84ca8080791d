// The campaign's host: decoding bytes into timed host events, and running them.
#include "fuzz/event_host.h"

#include <algorithm>

namespace zp::fuzz {
namespace {

// 86,400,000,000 microseconds, too many for 32 bits. It wraps the time of day and, times 365, caps
// a single clock jump.
constexpr uint64_t kDayUs = 86400ull * 1000000;
// A program that polls this often without waiting once is stuck.
constexpr uint64_t kRunawayPolls = 2'000'000;
// Wake-ups in a row for the picture alone before a wait skips them.
constexpr int kPictureWakes = 8;

// Failure is sticky: a read past the end gives 0 and clears ok_ for good, so Decode can read a
// whole record and test ok() once after it.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool ok() const { return ok_; }
  bool done() const { return p_ >= end_; }
  uint8_t U8() {
    if (p_ >= end_) {
      ok_ = false;
      return 0;
    }
    return *p_++;
  }
  // Little-endian: the bytes 34 12 (hex) give 0x1234. `bytes` must not exceed 4, or the shift
  // would reach the width of the type.
  uint32_t U32(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
  }
  // Five groups of 7 bits hold at most 2^35 - 1, about 9.5 hours in microseconds. The fifth byte
  // ends the number even if its high bit is set.
  uint64_t Varint() {
    uint64_t v = 0;
    for (int i = 0; i < 5; ++i) {
      const uint8_t b = U8();
      v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) break;
    }
    return v;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

// Low group first: 300 becomes AC 02 (hex). Bits above the 35th are dropped, as the fifth byte is
// written without a continuation bit.
void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 5; ++i) {
    const auto low = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
    if (v == 0 || i == 4) {
      out.push_back(low);
      return;
    }
    out.push_back(static_cast<uint8_t>(low | 0x80));
  }
}
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The cut to 16 bits comes first so that the sign is taken from bit 15: 0xFFFF gives -1, not
// 65535.
int16_t AsInt16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
int32_t AsInt32(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

// Time only adds up from record to record, so the events come out in time order, which deliverDue
// and Add rely on.
std::vector<EventHost::Event> EventHost::Decode(const uint8_t* data, size_t size) {
  std::vector<Event> events;
  Reader r(data, size);
  uint64_t t = 0;
  while (!r.done()) {
    Event e;
    const uint8_t op = r.U8() % 8;
    if (op != 4) t += r.Varint();
    e.at_us = t;
    switch (op) {
      case 0:
      case 7: {
        // x is read in a statement of its own because C++ leaves the order in which arguments are
        // evaluated open; two reads in one call could swap x and y.
        const int x = AsInt16(r.U32(2));
        e = Event::Move(t, x, AsInt16(r.U32(2)));
        break;
      }
      case 1: {
        const int x = AsInt32(r.U32(4));
        e = Event::Move(t, x, AsInt32(r.U32(4)));
        break;
      }
      case 2: {
        const int button = static_cast<int8_t>(r.U8());
        e = Event::Button(t, button, (r.U8() & 1) != 0);
        break;
      }
      case 3: {
        const uint8_t ascii = r.U8();
        e = Event::Key(t, ascii, r.U8());
        break;
      }
      case 4:
        e.kind = Kind::kClockJump;
        e.jump = r.Varint();
        break;
      case 5:
        e.kind = Kind::kTimeOfDay;
        // The remainder is taken in milliseconds, then scaled: 86,400,001 ms wraps to 1 ms and is
        // stored as 1000.
        e.jump = static_cast<uint64_t>(r.U32(4)) % (kDayUs / 1000) * 1000;
        break;
      default:
        e.kind = Kind::kIdle;
        break;
    }
    if (!r.ok()) break;
    events.push_back(e);
  }
  return events;
}

// Events survive the round trip, bytes need not: op 7 comes back as op 0, and a 32-bit move that
// fits 16 bits is written in the short form.
std::vector<uint8_t> EventHost::Encode(const std::vector<Event>& events) {
  std::vector<uint8_t> out;
  uint64_t t = 0;
  for (const Event& e : events) {
    const uint64_t dt = e.at_us > t ? e.at_us - t : 0;
    const InputEvent& in = e.input;
    switch (e.kind) {
      case Kind::kInput:
        switch (in.kind) {
          case InputEvent::Kind::kMotion: {
            const Point p = in.point;
            if (p.x >= INT16_MIN && p.x <= INT16_MAX && p.y >= INT16_MIN && p.y <= INT16_MAX) {
              out.push_back(0);
              PutVarint(out, dt);
              PutLe(out, static_cast<uint32_t>(p.x), 2);
              PutLe(out, static_cast<uint32_t>(p.y), 2);
            } else {
              out.push_back(1);
              PutVarint(out, dt);
              PutLe(out, static_cast<uint32_t>(p.x), 4);
              PutLe(out, static_cast<uint32_t>(p.y), 4);
            }
            break;
          }
          case InputEvent::Kind::kButton:
            out.push_back(2);
            PutVarint(out, dt);
            out.push_back(static_cast<uint8_t>(in.button));
            out.push_back(in.down ? 1 : 0);
            break;
          case InputEvent::Kind::kKey:
            out.push_back(3);
            PutVarint(out, dt);
            out.push_back(in.key.ascii);
            out.push_back(in.key.scan);
            break;
        }
        break;
      case Kind::kClockJump:
        out.push_back(4);
        PutVarint(out, e.jump);
        // Skipping the addition to t below matches Decode, which reads no dt for op 4; the next
        // record's dt still counts from the last record that had one.
        continue;  // a jump takes the time of the record before it
      case Kind::kTimeOfDay:
        out.push_back(5);
        PutVarint(out, dt);
        PutLe(out, static_cast<uint32_t>(e.jump / 1000), 4);
        break;
      case Kind::kIdle:
        out.push_back(6);
        PutVarint(out, dt);
        break;
    }
    t += dt;
  }
  return out;
}

EventHost::EventHost(std::vector<Event> events) : events_(std::move(events)) {}

void EventHost::Add(Event e) {
  e.at_us = std::max(e.at_us, now_us_);
  // The search starts at next_, so nothing lands among events already delivered, and upper_bound
  // puts the new event behind those of equal time.
  if (next_ < events_.size() && events_.back().at_us > e.at_us) {
    auto pos =
        std::upper_bound(events_.begin() + static_cast<std::ptrdiff_t>(next_), events_.end(), e,
                         [](const Event& x, const Event& y) { return x.at_us < y.at_us; });
    events_.insert(pos, e);
  } else {
    events_.push_back(e);
  }
}

double EventHost::LocalSecondsSinceMidnight() {
  const uint64_t us = (tod_us_ + (now_us_ - tod_at_us_)) % kDayUs;
  return static_cast<double>(us) / 1e6;
}

bool EventHost::deliverDue(InputSink& sink, size_t max_inputs) {
  size_t inputs = 0;
  // now_us_ is read afresh each round, so a clock jump can make later events due within the same
  // call.
  while (next_ < events_.size() && events_[next_].at_us <= now_us_) {
    // Tested before the event is taken, so it stays for a later call. With a limit of 0, clock and
    // time-of-day events ahead of the first input still take effect.
    if (events_[next_].kind == Kind::kInput && inputs == max_inputs) break;
    // Copied, and next_ advanced, before Deliver runs, so an Add during delivery could not
    // invalidate the event in hand.
    const Event e = events_[next_++];
    switch (e.kind) {
      case Kind::kInput:
        Deliver(sink, e.input);
        waited_since_input_ = false;
        break;
      case Kind::kClockJump:
        now_us_ += std::min<uint64_t>(e.jump, kDayUs * 365);
        continue;
      case Kind::kTimeOfDay:
        tod_us_ = e.jump % kDayUs;
        tod_at_us_ = now_us_;
        continue;
      case Kind::kIdle:
        continue;
    }
    ++inputs;
  }
  return inputs > 0;
}

bool EventHost::Pump(InputSink& sink) {
  ++polls_;
  if (++polls_since_wait_ > kRunawayPolls)
    throw Finding{"the program polled 2,000,000 times without waiting"};
  if (on_poll) on_poll();
  constexpr size_t kAll = ~size_t{0};
  return deliverDue(sink, !spread_ ? kAll : waited_since_input_ ? 1 : 0);
}

void EventHost::WaitFor(InputSink& sink, const WaitDeadlines& until) {
  ++waits_;
  polls_since_wait_ = 0;
  if (on_wait) on_wait();
  // Asked before the next time is worked out, so events added here count for this very wait.
  if (next_ >= events_.size() && on_idle) on_idle(*this);
  const uint64_t next = next_ < events_.size() ? events_[next_].at_us : kNoDeadline;
  // A picture deadline alone does not keep the run going.
  const bool nothing_left = next == kNoDeadline && until.program_us == kNoDeadline;
  // Nothing is shown: a few blink flips in a row are presented (the presenter's path), then
  // a long idle stretch jumps straight to what the program reads next.
  const uint64_t real = std::min(next, until.program_us);
  const bool picture_only = until.picture_us < real;
  picture_wakes_ = picture_only ? picture_wakes_ + 1 : 0;
  // With flips every 0.5 s and the next event at 10 s, eight waits end at flips and the ninth goes
  // straight to 10 s.
  const uint64_t at = nothing_left                                      ? kNoDeadline
                      : picture_only && picture_wakes_ <= kPictureWakes ? until.picture_us
                                                                        : real;
  if (at == kNoDeadline || at > end_us_) throw RunEnded{};
  // A deadline already past leaves the clock where it is; virtual time never runs backwards.
  now_us_ = std::max(now_us_, at);
  // Set before delivering, since an input delivered now clears it again and so holds the next one
  // back until another wait.
  waited_since_input_ = true;
  deliverDue(sink, spread_ ? 1 : ~size_t{0});
}

}  // namespace zp::fuzz
