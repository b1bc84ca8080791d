// The demo file's lines: parsing with line-numbered errors, formatting, and the frame hash.
#include "host/demo/demo_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace zp {

namespace {

// Turns demo text into entries and back, and works out the picture hashes that frame lines carry.
// ParseDemo splits a line into fields, finds its word in kWords, has ParseFields fill the entry,
// then checks it against the entries before it; FormatEntry writes the same forms. KeptPicture
// follows a changing picture: Take, Lend and Hold pass the changed area to note, which marks what
// is stale, and hash works from those marks. Its pixels lie in its own copy, in lent_ or behind
// held_, so readers go through frame or read.
constexpr size_t kMaxLine = 200;
// Times beyond this many seconds (about 31 years) are refused, so microseconds never overflow.
constexpr uint64_t kMaxSeconds = 1'000'000'000;

// The fields are views into the line, so its text must outlive them. Runs of blanks count as one
// separator and no field is ever empty; a blank line gives no fields at all.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// A whole decimal integer within lo..hi.
bool ParseInt(std::string_view text, long lo, long hi, long& out) {
  long v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // from_chars stops at the first character it cannot use, so without the ptr test "12x" would
  // pass as 12. Empty text and a leading plus sign fail too, and out is left as it was.
  if (ec != std::errc() || ptr != end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Seconds with at most six decimals ("12", "12.5", "12.345678") as microseconds, or "-" as
// kNoDeadline when dash_allowed.
bool ParseMicros(std::string_view text, bool dash_allowed, uint64_t& out) {
  if (dash_allowed && text == "-") {
    out = kNoDeadline;
    return true;
  }
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // A dot needs digits on both sides: "12." and ".5" are refused, as is a seventh decimal, which
  // microseconds could not hold.
  if (whole.empty() || (dot != std::string_view::npos && (fraction.empty() || fraction.size() > 6)))
    return false;
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Ten digits at most keep the sum below well inside 64 bits, so the test against kMaxSeconds
  // sees the true value and not a wrapped one.
  if (!digits(whole) || !digits(fraction) || whole.size() > 10) return false;
  uint64_t seconds = 0, micros = 0;
  for (char c : whole) seconds = seconds * 10 + static_cast<uint64_t>(c - '0');
  // Missing decimals count as zeros: "12.5" gives micros 500000, and so 12500000 in all.
  for (size_t i = 0; i < 6; ++i)
    micros = micros * 10 + (i < fraction.size() ? static_cast<uint64_t>(fraction[i] - '0') : 0);
  if (seconds > kMaxSeconds) return false;
  out = seconds * 1'000'000 + micros;
  return true;
}

// Takes exactly what HashText writes: 16 digits, leading zeros included, which fill the 64 bits
// without overflow. Capital letters are refused.
bool ParseHash(std::string_view text, uint64_t& out) {
  if (text.size() != 16) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  out = v;
  return true;
}

// The shortest text that reads back as exactly v.
std::string DoubleText(double v) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

struct Word {
  std::string_view word;
  DemoEntry::Kind kind;
  // ParseDemo compares this count with the line before it calls ParseFields, which is why that
  // function can index f[1] to f[3] unchecked.
  size_t fields;  // after the word
  const char* form;
};
constexpr Word kWords[] = {
    {"clock", DemoEntry::Kind::kClock, 1, "clock SECONDS"},
    {"wait", DemoEntry::Kind::kWait, 3, "wait TIME PROGRAM_DEADLINE PICTURE_DEADLINE"},
    {"move", DemoEntry::Kind::kInput, 2, "move X Y"},
    {"down", DemoEntry::Kind::kInput, 1, "down BUTTON"},
    {"up", DemoEntry::Kind::kInput, 1, "up BUTTON"},
    {"key", DemoEntry::Kind::kInput, 2, "key ASCII SCAN"},
    {"frame", DemoEntry::Kind::kFrame, 1, "frame HASH"},
    {"handoff", DemoEntry::Kind::kHandOff, 0, "handoff"},
    {"exit", DemoEntry::Kind::kExit, 1, "exit STATUS"},
};

// Parses one entry line's fields into e; the reason when they do not fit.
std::optional<std::string> ParseFields(const Word& w, const std::vector<std::string_view>& f,
                                       DemoEntry& e) {
  long v1 = 0, v2 = 0;
  switch (w.kind) {
    case DemoEntry::Kind::kClock: {
      double s = 0;
      const char* end = f[1].data() + f[1].size();
      const auto [ptr, ec] = std::from_chars(f[1].data(), end, s);
      // from_chars also reads "nan", and both range comparisons are false for it, so isfinite has
      // to turn it away.
      if (ec != std::errc() || ptr != end || !std::isfinite(s) || s < 0 || s >= 86400)
        return "the time of day must be a number of seconds, 0 or more and below 86400";
      e.seconds = s;
      return std::nullopt;
    }
    case DemoEntry::Kind::kWait:
      if (!ParseMicros(f[1], false, e.time_us))
        return "the time must be seconds with at most six decimals";
      if (!ParseMicros(f[2], true, e.until.program_us) ||
          !ParseMicros(f[3], true, e.until.picture_us))
        return "a deadline must be seconds with at most six decimals, or -";
      return std::nullopt;
    case DemoEntry::Kind::kInput:
      // The four input words share one kind, so the word itself decides here. What is neither move
      // nor key is a button, pressed for "down" and released for "up".
      if (w.word == "move") {
        if (!ParseInt(f[1], -32768, 32767, v1) || !ParseInt(f[2], -32768, 32767, v2))
          return "x and y must be whole numbers from -32768 to 32767";
        e.input = InputEvent::Motion({static_cast<int>(v1), static_cast<int>(v2)});
      } else if (w.word == "key") {
        if (!ParseInt(f[1], 0, 255, v1) || !ParseInt(f[2], 0, 255, v2))
          return "the ascii code and the scan code must be whole numbers from 0 to 255";
        e.input = InputEvent::Key({static_cast<uint8_t>(v1), static_cast<uint8_t>(v2)});
      } else {
        if (!ParseInt(f[1], 0, 1, v1)) return "the button must be 0 (left) or 1 (right)";
        e.input = InputEvent::Button(static_cast<int>(v1), w.word == "down");
      }
      return std::nullopt;
    case DemoEntry::Kind::kFrame:
      if (!ParseHash(f[1], e.hash)) return "the hash must be 16 lowercase hex digits";
      return std::nullopt;
    case DemoEntry::Kind::kHandOff:
      return std::nullopt;
    case DemoEntry::Kind::kExit:
      if (!ParseInt(f[1], 0, 255, v1))
        return "the exit status must be a whole number from 0 to 255";
      e.status = static_cast<int>(v1);
      return std::nullopt;
  }
  return "unknown entry";
}

std::string Quoted(std::string_view s) {
  std::string q = "'";
  // Caps what an error message repeats from the file; a longer text shows its first 40 characters
  // and then dots.
  q.append(s.substr(0, 40));
  if (s.size() > 40) q += "...";
  return q + "'";
}

}  // namespace

// Looking at the last entry is enough, because ParseDemo accepts no entry after a handoff or an
// exit.
bool Demo::handsOver() const {
  return !entries.empty() && entries.back().kind == DemoEntry::Kind::kHandOff;
}

uint64_t Demo::endMicros() const {
  // Searched from the back, since inputs or an end line may follow the last wait. In a parsed demo
  // the times never decrease, so this is also the latest one.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->kind == DemoEntry::Kind::kWait) return it->time_us;
  return 0;
}

size_t Demo::waits() const {
  return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const DemoEntry& e) {
    return e.kind == DemoEntry::Kind::kWait;
  }));
}

std::optional<DemoError> ParseDemo(std::string_view text, Demo& out) {
  // Entries are added as the lines are read, so after an error out holds those before the faulty
  // line and must not be taken for a whole demo.
  out = Demo{};
  if (text.empty()) return DemoError{1, "the file is empty: not a demo"};
  int line_no = 0;
  size_t at = 0;
  uint64_t last_time = 0;
  int last_end_line = 0;  // the line of a handoff or exit, once seen
  // True after a wait and after another event, so one wait can deliver a whole run such as down,
  // move, up. A clock or frame line ends the run.
  bool event_may_follow = false;
  bool wait_must_follow = false;
  int frame_line = 0;
  while (at < text.size()) {
    ++line_no;
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) {
      // A last line cut short (a recording stopped by a full disk or a file size limit): the
      // demo is what comes before it, as for a killed recording; a frame line left without
      // its wait goes with it. Only a cut header leaves nothing to replay.
      if (line_no <= 2)
        return DemoError{line_no,
                         "the line is cut short: the file ends in the middle of it (truncated?)"};
      if (wait_must_follow) {
        // The last entry stored is that frame, since an entry of any other kind would have cleared
        // the flag. Clearing it here keeps the check after the loop from reporting the frame.
        out.entries.pop_back();
        wait_must_follow = false;
      }
      break;
    }
    std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    // Accepts files with CR LF line ends; a CR anywhere else fails the byte check below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLine) return DemoError{line_no, "the line is longer than 200 characters"};
    for (char c : line) {
      // char may be signed, and a byte from 0x80 up would then compare as negative. Comment lines
      // pass through this check and the length check as well.
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u > 0x7E) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "byte 0x%02x is not text", u);
        return DemoError{line_no, buf};
      }
    }
    const std::vector<std::string_view> f = Fields(line);
    if (line_no == 1) {
      if (f.empty() || f[0] != kDemoMagic)
        return DemoError{1, "not a demo: the first line must be 'zephorandule-demo " +
                                std::to_string(kDemoFormatVersion) + "'"};
      long version = 0;
      if (f.size() != 2 || !ParseInt(f[1], 0, 1'000'000, version))
        return DemoError{
            1, "the first line must be 'zephorandule-demo VERSION', VERSION a whole number"};
      if (version < kOldestDemoFormatVersion || version > kDemoFormatVersion)
        return DemoError{1, "format version " + std::to_string(version) +
                                "; this program reads versions " +
                                std::to_string(kOldestDemoFormatVersion) + " to " +
                                std::to_string(kDemoFormatVersion)};
      out.format_version = static_cast<int>(version);
      continue;
    }
    if (line_no == 2) {
      if (f.size() != 2 || f[0] != "program")
        return DemoError{
            2, "the second line must be 'program VERSION' (the version that recorded it)"};
      out.program_version = std::string(f[1]);
      continue;
    }
    if (f.empty() || f[0].front() == '#') continue;
    const Word* w = nullptr;
    for (const Word& candidate : kWords)
      if (candidate.word == f[0]) w = &candidate;
    if (w == nullptr) return DemoError{line_no, "unknown entry " + Quoted(f[0])};
    if (f.size() != w->fields + 1)
      return DemoError{line_no,
                       std::string("wrong number of fields: the form is '") + w->form + "'"};
    // Tested after the comment skip, so comments and blank lines may still follow a handoff or
    // exit.
    if (last_end_line != 0)
      return DemoError{line_no, "nothing may follow the end of the recording on line " +
                                    std::to_string(last_end_line)};
    DemoEntry e;
    e.kind = w->kind;
    e.line = line_no;
    if (std::optional<std::string> why = ParseFields(*w, f, e)) return DemoError{line_no, *why};
    // Only entries count: comments and blank lines may stand between a frame and its wait.
    if (wait_must_follow && e.kind != DemoEntry::Kind::kWait)
      return DemoError{line_no, "the frame on line " + std::to_string(frame_line) +
                                    " must come right before a wait"};
    if (e.isEvent() && !event_may_follow)
      return DemoError{
          line_no, "an event belongs to the wait above it, but " +
                       std::string(out.entries.empty()
                                       ? "no wait comes before it"
                                       : "it follows " + Quoted(FormatEntry(out.entries.back())))};
    if (e.kind == DemoEntry::Kind::kWait) {
      // Equal times are accepted, so several waits may return within the same microsecond.
      if (e.time_us < last_time)
        return DemoError{line_no, "time goes backwards: " + SecondsText(e.time_us) + " after " +
                                      SecondsText(last_time)};
      last_time = e.time_us;
    }
    wait_must_follow = e.kind == DemoEntry::Kind::kFrame;
    if (wait_must_follow) frame_line = line_no;
    event_may_follow = e.kind == DemoEntry::Kind::kWait || e.isEvent();
    if (e.kind == DemoEntry::Kind::kHandOff || e.kind == DemoEntry::Kind::kExit)
      last_end_line = line_no;
    out.entries.push_back(e);
  }
  if (line_no < 2) return DemoError{line_no + 1, "the second line, 'program VERSION', is missing"};
  // Reached when the file ends with a whole frame line; a cut line after the frame has already
  // removed it in the loop.
  if (wait_must_follow)
    return DemoError{frame_line,
                     "the frame must come right before a wait, but the file ends after it"};
  return std::nullopt;
}

std::string DemoHeader(std::string_view program_version) {
  return std::string(kDemoMagic) + " " + std::to_string(kDemoFormatVersion) + "\nprogram " +
         std::string(program_version) + "\n";
}

std::string SecondsText(uint64_t us) {
  if (us == kNoDeadline) return "-";
  char buf[48];
  // The fraction is padded to six digits, or 5 microseconds would read as "0.5" and not
  // "0.000005". ParseMicros reads the result back exactly for times within its limit.
  std::snprintf(buf, sizeof buf, "%llu.%06llu", static_cast<unsigned long long>(us / 1'000'000),
                static_cast<unsigned long long>(us % 1'000'000));
  return buf;
}

std::string HashText(uint64_t hash) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

std::string FormatEntry(const DemoEntry& e) {
  switch (e.kind) {
    case DemoEntry::Kind::kClock:
      return "clock " + DoubleText(e.seconds);
    case DemoEntry::Kind::kWait:
      return "wait " + SecondsText(e.time_us) + " " + SecondsText(e.until.program_us) + " " +
             SecondsText(e.until.picture_us);
    case DemoEntry::Kind::kInput:
      switch (e.input.kind) {
        case InputEvent::Kind::kMotion:
          return "move " + std::to_string(e.input.point.x) + " " + std::to_string(e.input.point.y);
        case InputEvent::Kind::kButton:
          return (e.input.down ? "down " : "up ") + std::to_string(e.input.button);
        case InputEvent::Kind::kKey:
          return "key " + std::to_string(e.input.key.ascii) + " " +
                 std::to_string(e.input.key.scan);
      }
      break;
    case DemoEntry::Kind::kFrame:
      return "frame " + HashText(e.hash);
    case DemoEntry::Kind::kHandOff:
      return "handoff";
    case DemoEntry::Kind::kExit:
      return "exit " + std::to_string(e.status);
  }
  // Reached only if a kind holds a value outside its enumeration.
  return "?";
}

namespace {
// Version 1: FNV-1a.
constexpr uint64_t kHashPrime = 0x100000001b3ull;
// The starting state of both versions, and of each span and row in version 2.
constexpr uint64_t kHashBasis = 0xcbf29ce484222325ull;
// FrameHash's state after its width and height.
uint64_t HashHead(int width, int height) {
  uint64_t h = kHashBasis;
  h = (h ^ static_cast<uint32_t>(width)) * kHashPrime;
  return (h ^ static_cast<uint32_t>(height)) * kHashPrime;
}
// FrameHash's state h carried on over n pixels.
uint64_t HashPixels(uint64_t h, const uint32_t* pixels, size_t n) {
  // The top byte is masked off, so two pictures that differ only there hash alike.
  for (size_t i = 0; i < n; ++i) h = (h ^ (pixels[i] & 0xFFFFFF)) * kHashPrime;
  return h;
}

// Version 2: one step takes a 64-bit word into the state (bijective in either).
constexpr uint64_t kStepFactor = 0x9e3779b97f4a7c15ull;
// The factor is odd, so multiplying by it modulo 2^64 loses nothing. A product carries changes
// only towards higher bits; the rotation by 31 brings them down again for the next step.
inline uint64_t Step(uint64_t h, uint64_t word) {
  const uint64_t m = (h ^ word) * kStepFactor;
  return m << 31 | m >> 33;
}
// Two pixels as one word, the first in the low half.
inline uint64_t PixelPair(uint32_t first, uint32_t second) {
  return static_cast<uint64_t>(first & 0xFFFFFF) | static_cast<uint64_t>(second & 0xFFFFFF) << 32;
}
// Version 2's state after its width and height.
uint64_t HeadVersion2(int width, int height) {
  return Step(Step(kHashBasis, static_cast<uint32_t>(width)), static_cast<uint32_t>(height));
}
}  // namespace

uint64_t SpanHash(const uint32_t* pixels, int count) {
  // Pixel pairs dealt in turn to four lanes, which then fold into one: the lanes' steps do not
  // wait on each other.
  uint64_t lane[4] = {kHashBasis, kHashBasis + 1, kHashBasis + 2, kHashBasis + 3};
  // A count below zero is treated as zero, which leaves the four starting states to be folded.
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    lane[0] = Step(lane[0], PixelPair(pixels[i], pixels[i + 1]));
    lane[1] = Step(lane[1], PixelPair(pixels[i + 2], pixels[i + 3]));
    lane[2] = Step(lane[2], PixelPair(pixels[i + 4], pixels[i + 5]));
    lane[3] = Step(lane[3], PixelPair(pixels[i + 6], pixels[i + 7]));
  }
  // At most 7 pixels remain, so at most 4 pairs, and k stays within the lanes. With 13 pixels the
  // loop above takes 8, then lanes 0 and 1 get a pair each and lane 2 gets the last pixel with 0
  // beside it. The count is not hashed; the width in the frame's head tells such sizes apart.
  for (size_t k = 0; i < n; i += 2, ++k)
    lane[k] = Step(lane[k], PixelPair(pixels[i], i + 1 < n ? pixels[i + 1] : 0));
  return Step(Step(Step(lane[0], lane[1]), lane[2]), lane[3]);
}

uint64_t RowHash(const uint32_t* pixels, int width) {
  // A row of 100 pixels is hashed as spans of 64 and 36. hashVersion2 repeats this chain from its
  // kept span hashes, so the two must start and step alike.
  uint64_t h = kHashBasis;
  for (int x = 0; x < width; x += kHashSpan)
    h = Step(h, SpanHash(pixels + x, std::min(kHashSpan, width - x)));
  return h;
}

uint64_t FrameHash(const Frame& frame, int version) {
  // A frame without pixels still has a hash, made from its width and height alone.
  const bool whole = frame.pixels != nullptr && frame.width > 0 && frame.height > 0;
  if (version == 1) {
    const uint64_t h = HashHead(frame.width, frame.height);
    if (!whole) return h;
    return HashPixels(h, frame.pixels,
                      static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
  }
  uint64_t h = HeadVersion2(frame.width, frame.height);
  if (!whole) return h;
  const auto w = static_cast<size_t>(frame.width);
  for (size_t y = 0; y < static_cast<size_t>(frame.height); ++y)
    h = Step(h, RowHash(frame.pixels + y * w, frame.width));
  return h;
}

KeptPicture::KeptPicture(const KeptPicture& other)
    : width_(other.width_),
      height_(other.height_),
      after_row_(other.after_row_),
      hashed_rows_(other.hashed_rows_),
      row_hash_(other.row_hash_),
      row_stale_(other.row_stale_),
      spans_(other.spans_),
      span_hash_(other.span_hash_),
      span_stale_(other.span_stale_) {
  // frame() first brings a held picture's pixels up to date, so the copy gets what is shown now.
  // lent_ and held_ stay null in the copy, and it starts with no hashes of one-colour spans, which
  // are only a cache.
  const Frame f = other.frame();
  if (f.pixels != nullptr)
    pixels_.assign(f.pixels, f.pixels + static_cast<size_t>(width_) * static_cast<size_t>(height_));
}

KeptPicture& KeptPicture::operator=(const KeptPicture& other) {
  if (this != &other) {
    // The copy is made in full before anything here changes, so an allocation that throws leaves
    // this object as it was. The line after it picks the move assignment and does not recurse.
    KeptPicture copy(other);
    *this = std::move(copy);
  }
  return *this;
}

bool KeptPicture::note(int width, int height, Rect& area) {
  if (width <= 0 || height <= 0) return false;
  // A new size makes everything kept useless: all rows and spans become stale and the area grows
  // to the whole picture, whatever the caller passed. The first picture comes this way too.
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    pixels_.clear();  // sized anew by Take, unused while lent or held
    after_row_.assign(static_cast<size_t>(height), 0);
    hashed_rows_ = 0;
    row_hash_.assign(static_cast<size_t>(height), 0);
    row_stale_.assign(static_cast<size_t>(height), 1);
    // Rounded up, so a narrower last span counts: width 100 gives 2.
    spans_ = (width + kHashSpan - 1) / kHashSpan;
    span_hash_.assign(static_cast<size_t>(height) * static_cast<size_t>(spans_), 0);
    span_stale_.assign(span_hash_.size(), 1);
    area = Rect{0, 0, width - 1, height - 1};
  }
  area = area.Clipped(width, height);
  // Nothing changed, yet the picture is valid: false is kept for one without pixels.
  if (area.empty()) return true;
  // Version 1 chains every pixel, so a change spoils its own row and all below. With 100 rows
  // hashed and a change at row 30, rows 0..29 stay good and hashing resumes at 30.
  hashed_rows_ = std::min(hashed_rows_, area.top);
  std::fill(row_stale_.begin() + area.top, row_stale_.begin() + area.bottom + 1, uint8_t{1});
  const auto spans = static_cast<size_t>(spans_);
  // Both edges are inclusive: pixels 60..70 touch spans 0 and 1, and both are marked.
  const auto first = static_cast<size_t>(area.left / kHashSpan);
  const auto last = static_cast<size_t>(area.right / kHashSpan);
  for (int y = area.top; y <= area.bottom; ++y) {
    uint8_t* row = span_stale_.data() + static_cast<size_t>(y) * spans;
    std::fill(row + first, row + last + 1, uint8_t{1});
  }
  return true;
}

void KeptPicture::Take(Picture& picture) {
  // Must come before Pixels: lent pixels may not outlast that call, and the changed area can only
  // be patched onto a full copy of the picture before it.
  Keep();
  const Frame f = picture.Pixels();
  Rect area = picture.changedArea();
  if (f.pixels == nullptr || !note(f.width, f.height, area)) return;
  const auto w = static_cast<size_t>(f.width);
  if (pixels_.empty()) {  // a new size: taken whole
    pixels_.assign(f.pixels, f.pixels + w * static_cast<size_t>(f.height));
    return;
  }
  if (area.empty()) return;
  const auto left = static_cast<size_t>(area.left);
  const auto count = static_cast<size_t>(area.right - area.left + 1);
  for (int y = area.top; y <= area.bottom; ++y) {
    const size_t at = static_cast<size_t>(y) * w + left;
    std::memcpy(pixels_.data() + at, f.pixels + at, count * sizeof(uint32_t));
  }
}

void KeptPicture::Lend(Picture& picture) {
  const Frame f = picture.Pixels();
  Rect area = picture.changedArea();
  if (f.pixels == nullptr || !note(f.width, f.height, area)) return;
  // An old copy left here would pass for a current one at a later Hold, which would then patch it
  // only where that call's area changed.
  pixels_.clear();
  held_ = nullptr;
  lent_ = f.pixels;
}

void KeptPicture::Hold(Picture& picture) {
  const Frame f = picture.Hold();
  Rect area = picture.changedArea();
  if (!note(f.width, f.height, area)) return;
  lent_ = nullptr;
  held_ = &picture;
  // With no copy yet there is nothing to mark, as sync then reads every row.
  if (pixels_.empty() || area.empty()) return;  // made whole by the next sync
  // The spans the pixels of its own are behind in.
  const auto spans = static_cast<size_t>(spans_);
  // resize keeps the marks already set and adds zeros, so the changes of several Holds add up
  // until one sync deals with them.
  unsynced_.resize(span_stale_.size());
  for (int y = area.top; y <= area.bottom; ++y) {
    uint8_t* row = unsynced_.data() + static_cast<size_t>(y) * spans;
    std::fill(row + area.left / kHashSpan, row + area.right / kHashSpan + 1, uint8_t{1});
  }
  any_unsynced_ = true;
}

void KeptPicture::Keep() {
  if (held_ != nullptr) {
    // sync reads through held_, so it has to run before the pointer is dropped.
    sync();
    held_ = nullptr;
  }
  if (lent_ == nullptr) return;
  pixels_.assign(lent_, lent_ + static_cast<size_t>(width_) * static_cast<size_t>(height_));
  lent_ = nullptr;
}

void KeptPicture::sync() const {
  if (held_ == nullptr) return;
  const auto w = static_cast<size_t>(width_);
  // The first time since the copy was cleared, whole rows are read, and earlier marks are wiped
  // because they no longer say anything.
  if (pixels_.empty()) {
    pixels_.resize(w * static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y)
      held_->HeldPixels(0, y, width_, pixels_.data() + static_cast<size_t>(y) * w);
    std::fill(unsynced_.begin(), unsynced_.end(), uint8_t{0});
    any_unsynced_ = false;
    return;
  }
  if (!any_unsynced_) return;
  any_unsynced_ = false;
  const auto spans = static_cast<size_t>(spans_);
  for (size_t at = 0; at < unsynced_.size(); ++at) {
    if (unsynced_[at] == 0) continue;
    unsynced_[at] = 0;
    // The index runs row by row: with 10 spans a row, mark 23 is row 2, span 3, so x starts at
    // 192. The count is cut at the right edge for a narrower last span.
    const auto y = static_cast<int>(at / spans);
    const int x = static_cast<int>(at % spans) * kHashSpan;
    held_->HeldPixels(x, y, std::min(kHashSpan, width_ - x),
                      pixels_.data() + static_cast<size_t>(y) * w + static_cast<size_t>(x));
  }
}

Frame KeptPicture::frame() const {
  sync();
  return Frame{width_, height_, lent_ != nullptr ? lent_ : pixels_.data()};
}

// Callers must use the returned pointer: buffer is filled only for a held picture. The pixels must
// lie within one row.
const uint32_t* KeptPicture::read(int x, int y, int count, uint32_t* buffer) const {
  if (held_ != nullptr) {
    held_->HeldPixels(x, y, count, buffer);
    return buffer;
  }
  const uint32_t* pixels = lent_ != nullptr ? lent_ : pixels_.data();
  return pixels + static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
}

uint64_t KeptPicture::hash(int version) {
  if (empty()) return FrameHash(frame(), version);
  // Each version keeps its own record of what is stale, so asking for one leaves the other's
  // pending work untouched.
  return version == 1 ? hashVersion1() : hashVersion2();
}

uint64_t KeptPicture::hashVersion1() {
  // Each row from the first taken on, again at every hash: from pixels of its own (a held
  // picture's brought up to date where it changed), not composed row by row each time.
  const uint32_t* pixels = frame().pixels;
  const auto w = static_cast<size_t>(width_);
  // Resumes from the state after the last good row. If nothing changed, the loop does not run and
  // this is already the result.
  uint64_t h = hashed_rows_ > 0 ? after_row_[static_cast<size_t>(hashed_rows_ - 1)]
                                : HashHead(width_, height_);
  for (; hashed_rows_ < height_; ++hashed_rows_) {
    const auto y = static_cast<size_t>(hashed_rows_);
    h = HashPixels(h, pixels + y * w, w);
    after_row_[y] = h;
  }
  return h;
}

uint64_t KeptPicture::spanHash(int x, int y, int count, uint32_t* buffer) {
  // A negative answer means no single colour was reported, and the pixels are then read and
  // compared. The type is 64 bits wide so that -1 cannot be mistaken for a colour.
  int64_t one = held_ != nullptr ? held_->HeldColour(x, y, count) : -1;
  const uint32_t* pixels = nullptr;
  if (one < 0) {
    pixels = read(x, y, count, buffer);
    uint32_t differ = 0;
    // Collects every bit in which some pixel differs from the first; zero in the low 24 bits means
    // one colour throughout.
    for (int i = 0; i < count; ++i) differ |= pixels[i] ^ pixels[0];
    if ((differ & 0xFFFFFF) != 0) return SpanHash(pixels, count);
    one = pixels[0];
  }
  const auto colour = static_cast<uint32_t>(one) & 0xFFFFFF;
  // The count is part of the key because a narrower last span of the same colour hashes
  // differently. Unused slots have count 0 and never match.
  for (const UniformSpan& u : uniform_)
    if (u.count == count && u.colour == colour) return u.hash;
  // The buffer is filled here because it may hold nothing: read can return pixels in place, and
  // HeldColour writes none.
  std::fill_n(buffer, count, colour);
  // Slots are reused in turn, so a ninth distinct colour and count replaces the oldest.
  UniformSpan& u = uniform_[next_uniform_++ % uniform_.size()];
  u = UniformSpan{colour, count, SpanHash(buffer, count)};
  return u.hash;
}

uint64_t KeptPicture::hashVersion2() {
  const auto spans = static_cast<size_t>(spans_);
  uint32_t span[kHashSpan];
  uint64_t h = HeadVersion2(width_, height_);
  for (size_t y = 0; y < static_cast<size_t>(height_); ++y) {
    // A row that is not stale costs one step with its kept hash. If one span changed in a picture
    // 640 wide and 480 high, that is one span hashed, 10 steps for its row and 480 for the rows,
    // and the result equals FrameHash over all the pixels.
    if (row_stale_[y] != 0) {
      uint64_t row = kHashBasis;
      for (size_t s = 0; s < spans; ++s) {
        const size_t at = y * spans + s;
        if (span_stale_[at] != 0) {
          const int x = static_cast<int>(s) * kHashSpan;
          const int n = std::min(kHashSpan, width_ - x);
          span_hash_[at] = spanHash(x, static_cast<int>(y), n, span);
          span_stale_[at] = 0;
        }
        row = Step(row, span_hash_[at]);
      }
      row_hash_[y] = row;
      row_stale_[y] = 0;
    }
    h = Step(h, row_hash_[y]);
  }
  return h;
}

}  // namespace zp
