// Command-line numbers of the developer tools: a decimal number, all of the text.
#pragma once
#include <cmath>
#include <cstdlib>

namespace zp::tools {

// The number the whole of text spells; false for anything else (empty, trailing characters,
// not finite), and out is then left as it was.
inline bool ParseNumber(const char* text, double& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace zp::tools
