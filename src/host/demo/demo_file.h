// The demo file: what the machine read from its host during a game, one line an entry; the
// parser, the line formats, and the frame hash shared by the recording and the replay.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zp {

// The version of the format written here (the number on the first line); every version from
// kOldestDemoFormatVersion up to it is read. They differ only in the hash of their frame lines.
inline constexpr int kDemoFormatVersion = 2;
inline constexpr int kOldestDemoFormatVersion = 1;
// The first word of every demo file.
inline constexpr std::string_view kDemoMagic = "zephorandule-demo";

// One line of a demo after its two header lines. Times are microseconds on the recorded
// host's clock, from 0 when the recording started; kNoDeadline stands for "-".
struct DemoEntry {
  enum class Kind {
    kClock,    // "clock S": LocalSecondsSinceMidnight returned S
    kWait,     // "wait T P Q": a wait for program deadline P and picture deadline Q returned at T
    kInput,    // delivered by the wait above it: "move X Y", "down B", "up B", "key A S" (ascii
               // A, scan code S)
    kFrame,    // "frame H": the picture shown when the program next waits hashes to H (the
               // hash of the demo's format version)
    kHandOff,  // "handoff": "menu" was found and about to start in the game's place (the
               // host's StartProgram, just before the exec); the last line
    kExit,     // "exit S": the program ended with exit status S; the last line
  };
  Kind kind = Kind::kWait;
  int line = 0;          // 1-based line number in the file
  uint64_t time_us = 0;  // kWait
  WaitDeadlines until;   // kWait
  double seconds = 0;    // kClock: 0 <= seconds < 86400
  InputEvent input;      // kInput
  int status = 0;        // kExit
  uint64_t hash = 0;     // kFrame

  bool isEvent() const { return kind == Kind::kInput; }
  static DemoEntry Input(const InputEvent& e) {
    DemoEntry entry;
    entry.kind = Kind::kInput;
    entry.input = e;
    return entry;
  }
};

struct Demo {
  int format_version = kDemoFormatVersion;
  std::string program_version;  // of the program that recorded it
  std::vector<DemoEntry> entries;

  // True when the recorded game ended by handing over to "menu".
  bool handsOver() const;
  // The time of the last wait, 0 when there is none.
  uint64_t endMicros() const;
  // Waits recorded.
  size_t waits() const;
};

// Where and why a file is not a demo this program reads.
struct DemoError {
  int line = 0;  // 1-based
  std::string message;
};

// Parses a whole demo file. Comment lines ("# ...") and blank lines after the header are
// ignored. Every fault of form gives an error naming its line: a missing or unknown header,
// an unknown word, a wrong count of fields, a number out of its range, time going backwards,
// an event before any wait, anything after the last line, a header line cut short (no end of
// line), a line longer than 200 characters, a byte that is not text. A later line cut short
// (a recording stopped by a full disk) is left out, with a frame line just before it: the demo
// is valid up to its last whole line.
std::optional<DemoError> ParseDemo(std::string_view text, Demo& out);

// The two header lines, each ending in a newline.
std::string DemoHeader(std::string_view program_version);
// An entry as its line, without the newline.
std::string FormatEntry(const DemoEntry& entry);
// Microseconds as seconds with six decimals ("12.345678"), "-" for kNoDeadline.
std::string SecondsText(uint64_t us);

// A hash of what a picture shows, as frame lines of demo format `version` have it (any other
// version: the current one's):
// - 1: FNV-1a, 64 bits, a 32-bit word at a time, over its width, its height and its pixels
//   (0xRRGGBB), row by row; each pixel depends on all before it.
// - 2: a hash of each span of kHashSpan pixels of a row on its own (SpanHash), the spans'
//   hashes combined into the row's (RowHash), the rows' then combined in order after the
//   width and the height: a changed rectangle costs only its own spans' hashes again.
uint64_t FrameHash(const Frame& frame, int version = kDemoFormatVersion);
// Version 2 hashes a row in spans of this many pixels from x = 0 (the last one shorter).
inline constexpr int kHashSpan = 64;
// Version 2's hash of `count` pixels (0xRRGGBB, the top byte ignored), and of a row of
// `width` pixels (its spans' hashes in order).
uint64_t SpanHash(const uint32_t* pixels, int count);
uint64_t RowHash(const uint32_t* pixels, int width);
// A hash as 16 lowercase hex digits.
std::string HashText(uint64_t hash);

// The last picture presented to a host, kept up to date from the changed pixels of each
// present; what the recording hashes and what the replay captures. Either a copy of its own
// (Take), the picture's own pixels lent (Lend), or the picture's held state read (Hold), until
// Keep copies them. A copy of a KeptPicture always has pixels of its own.
class KeptPicture {
 public:
  KeptPicture() = default;
  KeptPicture(const KeptPicture& other);
  KeptPicture& operator=(const KeptPicture& other);
  KeptPicture(KeptPicture&&) = default;
  KeptPicture& operator=(KeptPicture&&) = default;

  // Takes the pixels the picture says changed (all of them when the size changed) into the
  // copy.
  void Take(Picture& picture);
  // Reads the picture's own pixels from now on, copying nothing: they must stay valid and
  // unchanged until the next Take, Lend, Hold or Keep (a Picture's pixels do until its next
  // Pixels call, and live as long as the machine: call Keep before the machine goes).
  void Lend(Picture& picture);
  // Has the picture hold what it shows (Picture::Hold) and reads it from now on, composing
  // nothing: version 2's hash reads only the spans it needs (Picture::HeldColour, HeldPixels);
  // frame() and version 1's hash bring pixels of its own up to date from it where it changed
  // since (all of them the first time). The picture must hold nothing newer, and live, until
  // the next Take, Lend, Hold or Keep.
  void Hold(Picture& picture);
  // Copies lent or held pixels into pixels of its own (and reads them alone from then on);
  // nothing to do when it has its own.
  void Keep();
  bool empty() const { return width_ == 0; }
  // The kept pixels (composed now from a held picture); valid until the next Take, Lend, Hold
  // or Keep.
  Frame frame() const;
  // FrameHash(frame(), version), worked out only when asked and only from what was taken
  // since it was last asked for that version: version 1 from the first row taken on (its state
  // after each row is kept), version 2 over the spans taken (each span's and row's hash is
  // kept).
  uint64_t hash(int version = kDemoFormatVersion);

 private:
  // The size and the changed area of a picture taken, lent or held: the rows and spans whose
  // hashes are stale. False when the picture has no pixels.
  bool note(int width, int height, Rect& area);
  // Brings the pixels of its own up to date from a held picture (made whole the first time).
  void sync() const;
  // Pixels x..x+count-1 of row y: the kept ones in place, or a held picture's read into buffer.
  const uint32_t* read(int x, int y, int count, uint32_t* buffer) const;
  uint64_t hashVersion1();
  uint64_t hashVersion2();
  // SpanHash of pixels x..x+count-1 of row y (buffer: room for kHashSpan pixels), from the few
  // kept hashes of spans of one colour where the span is one (most of a picture: the black
  // around the title, the board's background), which a held picture may tell without
  // composing them.
  uint64_t spanHash(int x, int y, int count, uint32_t* buffer);

  int width_ = 0, height_ = 0;
  mutable std::vector<uint32_t> pixels_;   // the copy (empty while lent; while held, made by sync)
  mutable std::vector<uint8_t> unsynced_;  // while held: 1 for spans pixels_ is behind in
  mutable bool any_unsynced_ = false;
  const uint32_t* lent_ = nullptr;   // the picture's own pixels, while lent
  mutable Picture* held_ = nullptr;  // the picture read, while held
  std::vector<uint64_t> after_row_;  // version 1's state after rows 0..y, for y < hashed_rows_
  int hashed_rows_ = 0;
  std::vector<uint64_t> row_hash_;   // RowHash of each row, where row_stale_ is 0
  std::vector<uint8_t> row_stale_;   // 1: some of the row was taken since
  int spans_ = 0;                    // spans of kHashSpan pixels a row
  std::vector<uint64_t> span_hash_;  // SpanHash of each span, row by row, where not stale
  std::vector<uint8_t> span_stale_;  // 1: the span was taken since its hash was worked out
  struct UniformSpan {
    uint32_t colour = 0;  // 0xRRGGBB
    int count = 0;        // 0: not worked out yet
    uint64_t hash = 0;
  };
  std::array<UniformSpan, 8> uniform_{};  // SpanHash of spans of one colour, the last few met
  size_t next_uniform_ = 0;
};

}  // namespace zp
