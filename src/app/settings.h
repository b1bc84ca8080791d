// The player's window choices: what the command line and the settings file say, how they
// combine, and the settings file that remembers them between runs.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace zp {

// Each choice is unset until the command line or the file gives it; unset means the default.
struct WindowChoices {
  std::optional<bool> fullscreen;  // start in fullscreen (default: a window)
  std::optional<int> scale;        // the window at scale x 640x480 pixels, 1..kMaxWindowScale
  std::optional<Scaling> scaling;  // default sharp
  std::optional<bool> crt;         // the CRT look (default off)
  std::optional<bool> capture;     // the pointer captured, moving by relative motion (default off)
  std::optional<Size> window;      // the window's size in pixels, 4..16384 a side (remembered)
  // The arrow keys, the keypad, Space and Enter move the pointer and click (default off).
  std::optional<bool> keyboard_pointer;
  std::optional<int>
      gamepad_speed;  // the stick's top speed, pixels a second (hostkit/pad_pointer.h)
  std::optional<int> gamepad_dead_zone;  // the stick's dead zone, percent of full deflection

  // Every choice set in `over` replaces this one's.
  void TakeFrom(const WindowChoices& over);
  friend bool operator==(const WindowChoices&, const WindowChoices&) = default;
};

// Values as the command line and the file spell them. False for anything else (no guessing:
// "2.0", " 2", "Sharp", "yes" are all refused).
bool ParseScale(std::string_view text, int& out);            // "1".."16"
bool ParseScaling(std::string_view text, Scaling& out);      // "sharp", "fit"
bool ParseOnOff(std::string_view text, bool& out);           // "true", "false"
bool ParseWindowSize(std::string_view text, Size& out);      // "WIDTHxHEIGHT", 4..16384 each
bool ParseSwitch(std::string_view text, bool& out);          // "on", "off", "true", "false"
bool ParseGamepadSpeed(std::string_view text, int& out);     // pad::kMinSpeed..kMaxSpeed
bool ParseGamepadDeadZone(std::string_view text, int& out);  // pad::kMinDeadZone..kMaxDeadZone

// A value as an error line shows it: control characters and bytes beyond ASCII as \xNN (so a
// line stays one line and shows no terminal control), cut after max_chars with "..." after it.
std::string Printable(std::string_view text, size_t max_chars = 60);

// The settings file's text: lines "key = value" (keys fullscreen, scale, scaling, crt, capture,
// window), blank lines and comment lines starting with '#' or ';'. Each key at most once. A
// UTF-8 byte order mark before the first line is skipped. Values quoted in errors are Printable.
// Returns nothing when it read the whole text into `out`, else "line N: why" (and `out` is
// left as it was).
std::optional<std::string> ParseSettings(std::string_view text, WindowChoices& out);
// The file's text for the choices set (a comment line first, then one line each).
std::string FormatSettings(const WindowChoices& choices);

// Where the settings live: $XDG_CONFIG_HOME/zephorandule/settings.ini, else
// $HOME/.config/zephorandule/settings.ini; "" when neither variable is set (or both empty, or
// XDG_CONFIG_HOME is not an absolute path and HOME is unset).
std::string SettingsPath(const char* xdg_config_home, const char* home);
// Where the settings live on Windows: %APPDATA%\zephorandule\settings.ini; "" when APPDATA is
// unset, empty or not an absolute path (a drive's "X:\" or "X:/", or a share's "\\").
std::string WindowsSettingsPath(const char* appdata);

// Reads the file at `path` into `out`. A missing file is no settings and no error; anything but
// a regular file (a folder, a pipe, a device) is refused without waiting on it. Returns
// false with a one-line reason (naming the file) when it cannot be read or is damaged; `out`
// is then left as it was.
bool ReadSettingsFile(const std::string& path, WindowChoices& out, std::string& error);
// Writes the choices to `path` as a whole: into a temporary file beside it, then renamed over
// it, so that a reader sees the old file or the new one and never a part. Makes the folder
// when missing. Returns false with a one-line reason when it cannot.
bool WriteSettingsFile(const std::string& path, const WindowChoices& choices, std::string& error);

}  // namespace zp
