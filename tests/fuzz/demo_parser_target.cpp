// The libFuzzer target of the demo parser (demos come attached to bug reports): any bytes are
// parsed; an error names a line of the text in one line, and a demo read whole writes back to
// text that reads as the same entries. A broken rule aborts with what was seen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/demo/demo_file.h"

namespace {

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "zephorandule fuzz (demo parser): FINDING: %s\n", what.c_str());
  std::abort();
}

bool SameEntry(const zp::DemoEntry& a, const zp::DemoEntry& b) {
  return a.kind == b.kind && a.time_us == b.time_us && a.until.program_us == b.until.program_us &&
         a.until.picture_us == b.until.picture_us && a.seconds == b.seconds && a.input == b.input &&
         a.status == b.status && a.hash == b.hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  zp::Demo demo;
  if (const std::optional<zp::DemoError> error = zp::ParseDemo(text, demo)) {
    if (error->line < 1 || static_cast<size_t>(error->line) > lines)
      Finding("the error names line " + std::to_string(error->line) + " of a text of " +
              std::to_string(lines) + " lines: " + error->message);
    if (error->message.empty()) Finding("an error without a message");
    if (error->message.find_first_of("\r\n") != std::string::npos)
      Finding("an error message of more than one line: " + error->message);
    return 0;
  }
  // Read whole: written back, it reads as the same demo.
  std::string again = zp::DemoHeader(demo.program_version);
  for (const zp::DemoEntry& e : demo.entries) again += zp::FormatEntry(e) + "\n";
  zp::Demo back;
  if (const std::optional<zp::DemoError> error = zp::ParseDemo(again, back))
    Finding("a demo read whole, written back, fails at line " + std::to_string(error->line) + ": " +
            error->message);
  if (back.program_version != demo.program_version || back.entries.size() != demo.entries.size())
    Finding("a demo written back reads with another version or entry count");
  for (size_t i = 0; i < demo.entries.size(); ++i) {
    if (!SameEntry(demo.entries[i], back.entries[i]))
      Finding("entry at line " + std::to_string(demo.entries[i].line) + " reads back as '" +
              zp::FormatEntry(back.entries[i]) + "'");
  }
  return 0;
}
