// The libFuzzer target of the settings parser (a settings file may come from anywhere): any
// bytes are parsed; an error is one line starting "line N: " with N a line of the text, and
// leaves the choices as they were; choices read whole write back to text that reads the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/settings.h"

namespace {

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "zephorandule fuzz (settings parser): FINDING: %s\n", what.c_str());
  std::abort();
}

// Choices set beforehand, to see that a failed parse leaves them alone.
zp::WindowChoices Preset() {
  zp::WindowChoices c;
  c.scale = 3;
  c.crt = true;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  zp::WindowChoices choices = Preset();
  if (const std::optional<std::string> error = zp::ParseSettings(text, choices)) {
    size_t n = 0, used = 0;
    if (error->rfind("line ", 0) == 0) {
      while (5 + used < error->size() && (*error)[5 + used] >= '0' && (*error)[5 + used] <= '9' &&
             used < 12) {
        n = n * 10 + static_cast<size_t>((*error)[5 + used] - '0');
        ++used;
      }
    }
    if (used == 0 || error->compare(5 + used, 2, ": ") != 0)
      Finding("an error that names no line: " + *error);
    if (n < 1 || n > lines)
      Finding("the error names line " + std::to_string(n) + " of a text of " +
              std::to_string(lines) + " lines: " + *error);
    if (error->find_first_of("\r\n") != std::string::npos)
      Finding("an error of more than one line: " + *error);
    if (!(choices == Preset())) Finding("a failed parse changed the choices: " + *error);
    return 0;
  }
  // Read whole: written back, the same choices.
  const std::string again = zp::FormatSettings(choices);
  zp::WindowChoices back = Preset();
  if (const std::optional<std::string> error = zp::ParseSettings(again, back))
    Finding("settings read whole, written back, fail: " + *error + "\n" + again);
  if (!(back == choices)) Finding("settings written back read as other choices:\n" + again);
  return 0;
}
