// The player's window choices and the settings file that remembers them.
#include "settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace zp {

namespace fs = std::filesystem;

namespace {

// The largest settings file read; anything longer is not one of ours.
constexpr std::uintmax_t kMaxSettingsBytes = 64 * 1024;

// Takes plain decimal digits only. With at most 6 characters the value cannot pass 999,999, so an
// int never overflows. from_chars must use up the whole text: in "2.0" it stops at the point, so
// the text is refused. out is written only on success.
bool ParseInt(std::string_view text, int lo, int hi, int& out) {
  if (text.empty() || text.size() > 6 || text.front() == '+' || text.front() == '-') return false;
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// The result is a view into the caller's text, valid no longer than that text. A carriage return
// is dropped only at the end, where a CRLF line leaves it; one at the front or in the middle stays
// and shows up in the error.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

const char* OnOff(bool v) { return v ? "true" : "false"; }

// Text from the file as an error shows it: printable ASCII as it is, other bytes as \xNN (a
// carriage return or an escape sequence would break the line or work on the terminal), at most
// 40 bytes of it, then "...".
std::string Shown(std::string_view text) {
  constexpr size_t kMaxShown = 40;
  std::string out;
  for (size_t i = 0; i < text.size() && i < kMaxShown; ++i) {
    // Without the unsigned type a byte from 0x80 up could be negative, and c >> 4 would then index
    // outside kHex.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      // High half first: byte 0x1b gives digits 1 and b.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (text.size() > kMaxShown) out += "...";
  return out;
}

}  // namespace

// Each test asks whether the choice was made, not whether it is true, so an explicit false in over
// replaces a true here. What over leaves unset keeps its present value.
void WindowChoices::TakeFrom(const WindowChoices& over) {
  if (over.fullscreen) fullscreen = over.fullscreen;
  if (over.scale) scale = over.scale;
  if (over.scaling) scaling = over.scaling;
  if (over.crt) crt = over.crt;
  if (over.capture) capture = over.capture;
  if (over.window) window = over.window;
}

bool ParseScale(std::string_view text, int& out) { return ParseInt(text, 1, kMaxWindowScale, out); }

bool ParseScaling(std::string_view text, Scaling& out) {
  if (text == "sharp")
    out = Scaling::kSharp;
  else if (text == "fit")
    out = Scaling::kFit;
  else
    return false;
  return true;
}

bool ParseOnOff(std::string_view text, bool& out) {
  if (text == "true")
    out = true;
  else if (text == "false")
    out = false;
  else
    return false;
  return true;
}

// Splits at the first 'x', so "1000x700x2" leaves "700x2" as the height, which ParseInt refuses.
// Both sides are parsed into a local size first, so a good width with a bad height does not half
// change out.
bool ParseWindowSize(std::string_view text, Size& out) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  Size s;
  if (!ParseInt(text.substr(0, x), 4, 16384, s.w) || !ParseInt(text.substr(x + 1), 4, 16384, s.h))
    return false;
  out = s;
  return true;
}

// Reads line by line into a local set and stops at the first fault, returning its reason; nullopt
// means success. On success out is replaced as a whole, so a key the text does not mention ends up
// unset in it, whatever it held before.
std::optional<std::string> ParseSettings(std::string_view text, WindowChoices& out) {
  WindowChoices got;
  int line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const size_t nl = text.find('\n');
    // With no newline left nl is npos, so raw is all the remaining text and the next line empties
    // text, which ends the loop.
    const std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    const std::string_view line = Trim(raw);
    const std::string at = "line " + std::to_string(line_no) + ": ";
    // Skipped only after line_no was raised, so reported numbers match the lines of the file,
    // comments and blanks included.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return at + "not 'key = value'";
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    const std::string bad = at + "'" + Shown(value) + "' is not a value for " + Shown(key);
    // Looks at the fields of got, so only a repeat within this text counts, not a value the
    // caller's out already held.
    auto once = [&](const auto& field) -> std::optional<std::string> {
      if (field.has_value()) return at + Shown(key) + " is given twice";
      return std::nullopt;
    };
    std::optional<std::string> twice;
    if (key == "fullscreen" || key == "crt" || key == "capture") {
      std::optional<bool>& field = key == "fullscreen" ? got.fullscreen
                                   : key == "crt"      ? got.crt
                                                       : got.capture;
      // The repeat is tested before the value, so a second line for a key is reported as a repeat
      // even when its value is bad too.
      if ((twice = once(field))) return twice;
      bool v = false;
      if (!ParseOnOff(value, v)) return bad + " (true or false)";
      field = v;
    } else if (key == "scale") {
      if ((twice = once(got.scale))) return twice;
      int v = 0;
      if (!ParseScale(value, v)) return bad + " (1 to " + std::to_string(kMaxWindowScale) + ")";
      got.scale = v;
    } else if (key == "scaling") {
      if ((twice = once(got.scaling))) return twice;
      Scaling v{};
      if (!ParseScaling(value, v)) return bad + " (sharp or fit)";
      got.scaling = v;
    } else if (key == "window") {
      if ((twice = once(got.window))) return twice;
      Size v;
      if (!ParseWindowSize(value, v)) return bad + " (WIDTHxHEIGHT in pixels)";
      got.window = v;
    } else {
      return at + "unknown key '" + Shown(key) + "'";
    }
  }
  // Reached only when every line was accepted; the returns above leave out untouched.
  out = got;
  return std::nullopt;
}

// An unset choice gets no line, so ParseSettings reads it back as unset rather than as a default.
// The heading starts with '#', which the parser skips.
std::string FormatSettings(const WindowChoices& c) {
  std::string s = "# zephorandule: the window as it was last left; written on quitting\n";
  if (c.fullscreen) s += std::string("fullscreen = ") + OnOff(*c.fullscreen) + "\n";
  if (c.window)
    s += "window = " + std::to_string(c.window->w) + "x" + std::to_string(c.window->h) + "\n";
  if (c.scale) s += "scale = " + std::to_string(*c.scale) + "\n";
  if (c.scaling)
    s += std::string("scaling = ") + (*c.scaling == Scaling::kFit ? "fit" : "sharp") + "\n";
  if (c.crt) s += std::string("crt = ") + OnOff(*c.crt) + "\n";
  if (c.capture) s += std::string("capture = ") + OnOff(*c.capture) + "\n";
  return s;
}

// XDG_CONFIG_HOME counts only when it is an absolute path; otherwise .config under the home folder
// is used. An empty result means there is no place for the file, and callers must check for it.
std::string SettingsPath(const char* xdg_config_home, const char* home) {
  fs::path base;
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
    base = xdg_config_home;
  } else if (home != nullptr && *home != '\0') {
    base = fs::path(home) / ".config";
  } else {
    return "";
  }
  return (base / "zephorandule" / "settings.ini").string();
}

// A missing file is a success that leaves out as it was. On a false return error holds the path
// and the reason, and out is unchanged.
bool ReadSettingsFile(const std::string& path, WindowChoices& out, std::string& error) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // ec is not looked at: when the status cannot be had for another reason, the open below fails or
  // succeeds by itself and gives the message.
  if (st.type() == fs::file_type::not_found) return true;
  if (fs::is_directory(st)) {
    error = path + ": a folder, not a settings file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[4096];
  // The last, short read sets the stream's fail state, yet its bytes count: 5000 bytes arrive as
  // 4096, then 904 with the read reported as failed. gcount keeps that tail.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    // Tested after each piece, so an endless or huge file is dropped once at most one buffer
    // beyond the limit is in memory. Exactly 65,536 bytes still pass.
    if (text.size() > kMaxSettingsBytes) {
      error = path + ": larger than 64 KB, not a settings file";
      return false;
    }
  }
  // The loop ends alike at the end of the file and on a device error; only bad() tells them apart,
  // and a cut-off text must not be parsed as if whole.
  if (in.bad()) {
    error = path + ": read error";
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    error = path + ": not text";
    return false;
  }
  if (std::optional<std::string> bad = ParseSettings(text, out)) {
    error = path + ": " + *bad;
    return false;
  }
  return true;
}

// Writes a temporary file beside the target, flushes it, then renames it over the target, so a
// reader finds either the old settings or the new ones, never a part. On failure the temporary
// file is removed and the old file stays.
bool WriteSettingsFile(const std::string& path, const WindowChoices& choices, std::string& error) {
  const fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = target.parent_path().string() + ": " + ec.message();
    return false;
  }
  // Same folder as the target, because rename cannot cross file systems. mkstemp replaces the X's
  // in place, so tmp holds the real name afterwards.
  std::string tmp = path + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = FormatSettings(choices);
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    // write may take only part of the text or be interrupted by a signal; done marks where the
    // next call goes on.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // Kept now, since the close and unlink below may overwrite errno before the message is built.
  int saved = errno;
  // Flushed before the rename, so that after a crash the settings name does not lead to contents
  // that never reached the disk.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    saved = errno;
  }
  // Closed even after an earlier failure, to give the descriptor back; its own error is reported
  // only when nothing failed before it.
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    error = path + ": " + std::strerror(saved);
    return false;
  }
  return true;
}

}  // namespace zp
