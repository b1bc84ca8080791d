// The player's window choices and the settings file that remembers them.
#include "app/settings.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hostkit/files.h"
#include "hostkit/pad_pointer.h"

namespace zp {

namespace fs = std::filesystem;

namespace {

// The largest settings file read; anything longer is not one of ours.
constexpr std::uintmax_t kMaxSettingsBytes = 64 * 1024;

// Reads a plain decimal number from lo to hi and sets out only on success. At most six characters
// are taken, so the value cannot overflow an int; leading zeros count towards them. The signs are
// refused by hand because from_chars accepts a minus. It stops at the first character that is no
// digit, so "12px" is caught by comparing where it ended.
bool ParseInt(std::string_view text, int lo, int hi, int& out) {
  if (text.empty() || text.size() > 6 || text.front() == '+' || text.front() == '-') return false;
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Returns a view into the same text, which must outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The carriage return goes only from the end, where a file with Windows line ends has it.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The words must be ones ParseOnOff reads, since the file is read back at the next start.
const char* OnOff(bool v) { return v ? "true" : "false"; }

}  // namespace

// Makes text fit for a one-line message: bytes outside printable ASCII appear as \xNN, so a line
// feed becomes \x0A. max_chars counts bytes of the input, not characters of the result, and a
// non-ASCII UTF-8 character uses up several. The dots appear only when something was left out;
// text of exactly max_chars bytes has none.
std::string Printable(std::string_view text, size_t max_chars) {
  std::string out;
  size_t shown = 0;
  for (const char ch : text) {
    if (shown == max_chars) return out + "...";
    // Where char is signed, a byte such as 0xC3 would be negative and print as FFFFFFC3.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
    ++shown;
  }
  return out;
}

// A field that over leaves unset keeps its value, and an explicit false still replaces a true. A
// new choice needs a line here as well as in ParseSettings and FormatSettings, or it is dropped on
// the way.
void WindowChoices::TakeFrom(const WindowChoices& over) {
  if (over.fullscreen) fullscreen = over.fullscreen;
  if (over.scale) scale = over.scale;
  if (over.scaling) scaling = over.scaling;
  if (over.crt) crt = over.crt;
  if (over.capture) capture = over.capture;
  if (over.window) window = over.window;
  if (over.keyboard_pointer) keyboard_pointer = over.keyboard_pointer;
  if (over.gamepad_speed) gamepad_speed = over.gamepad_speed;
  if (over.gamepad_dead_zone) gamepad_dead_zone = over.gamepad_dead_zone;
}

// Serves both the command line and the settings file, so the two accept the same range.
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

// Exact lower-case words only; out is untouched on any other text.
bool ParseOnOff(std::string_view text, bool& out) {
  if (text == "true")
    out = true;
  else if (text == "false")
    out = false;
  else
    return false;
  return true;
}

// Splits at the first x: "1280x960" gives 1280 and 960, each from 4 to 16384. A second x, or a
// blank beside the x, ends up in a number and is refused by ParseInt. Both halves must be good
// before out is set.
bool ParseWindowSize(std::string_view text, Size& out) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  Size s;
  if (!ParseInt(text.substr(0, x), 4, 16384, s.w) || !ParseInt(text.substr(x + 1), 4, 16384, s.h))
    return false;
  out = s;
  return true;
}

// Accepts two spellings of each state; FormatSettings writes the on and off forms.
bool ParseSwitch(std::string_view text, bool& out) {
  if (text == "on" || text == "true")
    out = true;
  else if (text == "off" || text == "false")
    out = false;
  else
    return false;
  return true;
}

bool ParseGamepadSpeed(std::string_view text, int& out) {
  return ParseInt(text, pad::kMinSpeed, pad::kMaxSpeed, out);
}

bool ParseGamepadDeadZone(std::string_view text, int& out) {
  return ParseInt(text, pad::kMinDeadZone, pad::kMaxDeadZone, out);
}

// All or nothing: values collect in a local and reach out only after the last line, so a damaged
// file leaves out as it was. The first bad line ends the reading, and its description with the
// line number is the result; nullopt means success.
std::optional<std::string> ParseSettings(std::string_view text, WindowChoices& out) {
  WindowChoices got;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte order mark
  int line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const size_t nl = text.find('\n');
    // Without a line feed nl is npos, and substr then takes the whole rest, so a last line without
    // an ending is read as well.
    const std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    const std::string_view line = Trim(raw);
    const std::string at = "line " + std::to_string(line_no) + ": ";
    // A comment needs a line of its own: in "crt = true # glow" everything after the equals sign
    // is the value, and it is refused.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return at + "not 'key = value'";
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    const std::string bad = at + "'" + Printable(value) + "' is not a value for " + Printable(key);
    // Tells a repeated key by the field being filled already, so even the same value twice is an
    // error.
    auto once = [&](const auto& field) -> std::optional<std::string> {
      if (field.has_value()) return at + Printable(key) + " is given twice";
      return std::nullopt;
    };
    std::optional<std::string> twice;
    if (key == "fullscreen" || key == "crt" || key == "capture") {
      // A reference, so that the assignment below reaches the right field of got.
      std::optional<bool>& field = key == "fullscreen" ? got.fullscreen
                                   : key == "crt"      ? got.crt
                                                       : got.capture;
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
    } else if (key == "keyboard_pointer") {
      if ((twice = once(got.keyboard_pointer))) return twice;
      bool v = false;
      if (!ParseSwitch(value, v)) return bad + " (on or off)";
      got.keyboard_pointer = v;
    } else if (key == "gamepad_speed") {
      if ((twice = once(got.gamepad_speed))) return twice;
      int v = 0;
      if (!ParseGamepadSpeed(value, v))
        return bad + " (" + std::to_string(pad::kMinSpeed) + " to " +
               std::to_string(pad::kMaxSpeed) + " pixels a second)";
      got.gamepad_speed = v;
    } else if (key == "gamepad_dead_zone") {
      if ((twice = once(got.gamepad_dead_zone))) return twice;
      int v = 0;
      if (!ParseGamepadDeadZone(value, v))
        return bad + " (" + std::to_string(pad::kMinDeadZone) + " to " +
               std::to_string(pad::kMaxDeadZone) + " percent)";
      got.gamepad_dead_zone = v;
    } else {
      return at + "unknown key '" + Printable(key) + "'";
    }
  }
  // Replaces the whole of out: choices the text does not mention become unset.
  out = got;
  return std::nullopt;
}

// Writes set choices only, leaving the others to the defaults at the next start. Each line has to
// be one ParseSettings accepts, since one unknown key or value makes it refuse the entire file.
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
  if (c.keyboard_pointer)
    s += std::string("keyboard_pointer = ") + (*c.keyboard_pointer ? "on" : "off") + "\n";
  if (c.gamepad_speed) s += "gamepad_speed = " + std::to_string(*c.gamepad_speed) + "\n";
  if (c.gamepad_dead_zone)
    s += "gamepad_dead_zone = " + std::to_string(*c.gamepad_dead_zone) + "\n";
  return s;
}

// A relative or empty XDG_CONFIG_HOME is passed over in favour of the home folder: "/home/player"
// gives "/home/player/.config/zephorandule/settings.ini". With neither usable the result is empty,
// which the caller takes as having no settings file.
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

// Works on the characters alone, so its result does not depend on the system it runs on. Only an
// absolute base counts, a drive or a network share; anything else gives an empty path. "C:\Data\"
// loses its last backslash, then gains one again before the folder name, while the root "C:\" is
// kept at three characters.
std::string WindowsSettingsPath(const char* appdata) {
  if (appdata == nullptr) return "";
  std::string base = appdata;
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  const bool drive = base.size() >= 3 && std::isalpha(static_cast<unsigned char>(base[0])) &&
                     base[1] == ':' && slash(base[2]);
  const bool share = base.size() >= 3 && slash(base[0]) && slash(base[1]);
  if (!drive && !share) return "";
  while (base.size() > 3 && slash(base.back())) base.pop_back();
  if (!slash(base.back())) base += '\\';
  return base + "zephorandule\\settings.ini";
}

// A missing file counts as success with out untouched, as at a first start. On failure out is
// untouched too, and error holds one line beginning with the path in printable form.
bool ReadSettingsFile(const std::string& path, WindowChoices& out, std::string& error) {
  const std::string shown = Printable(path, 200);
  // Never waits: a pipe opens at once, and anything but a regular file is refused.
  const int fd =
      ::open(path.c_str(), O_RDONLY | files::kNoBlock | files::kCloseOnExec | files::kBinary);
  if (fd < 0) {
    // Kept because the stat below may overwrite errno.
    const int err = errno;
    if (err == ENOENT) return true;
    // Windows refuses to open a folder at all (EACCES), where POSIX opens it for fstat below.
    struct stat st {};
    if (err == EACCES && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      error = shown + ": a folder, not a settings file";
      return false;
    }
    error = shown + ": " + std::strerror(err);
    return false;
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file checked is the one read. If fstat
  // itself fails, st is still all zero and the message is the general one.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = shown + (S_ISDIR(st.st_mode) ? ": a folder, not a settings file"
                                         : ": not a regular file, not a settings file");
    ::close(fd);
    return false;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The text is made before close, which may change errno.
      error = shown + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Tested after each block, so memory stays bounded even if the file grows meanwhile. Exactly
    // 65536 bytes still pass.
    if (text.size() > kMaxSettingsBytes) {
      error = shown + ": larger than 64 KB, not a settings file";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  if (text.find('\0') != std::string::npos) {
    error = shown + ": not text";
    return false;
  }
  if (std::optional<std::string> bad = ParseSettings(text, out)) {
    error = shown + ": " + *bad;
    return false;
  }
  return true;
}

// Writes a temporary file beside the target, syncs and closes it, and only then puts it in the
// target's place. A failure before that last step leaves the earlier settings as they were.
bool WriteSettingsFile(const std::string& path, const WindowChoices& choices, std::string& error) {
  const fs::path target = files::Path(path);
  std::error_code ec;
  // A folder that exists already is no error, and ec stays clear when the path has no folder part.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = files::Text(target.parent_path()) + ": " + ec.message();
    return false;
  }
  std::string tmp = path + ".XXXXXX";
  const int fd = files::MakeTemporary(tmp);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = FormatSettings(choices);
  size_t done = 0;
  bool ok = true;
  // write may take fewer bytes than offered, so done moves on by what was taken. A result of zero
  // counts as failure, or the loop might not end.
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, files::Chunk(text.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // Holds the reason of the first failure, as the close and unlink that follow may change errno.
  int saved = errno;
  if (ok && files::Sync(fd) != 0) {
    ok = false;
    saved = errno;
  }
  // The close runs after a failed write as well, so the descriptor is not leaked, but its own
  // error counts only when nothing failed before.
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  // Comes after the close because Windows normally refuses to rename a file that is still open.
  if (ok && files::Replace(tmp, path) != 0) {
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
