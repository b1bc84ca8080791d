// The game executable's command line: the usage text and the option parser.
#include "app/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace zp {

namespace {

// Turns the argument list into Options, or into an exit status when the program should stop at
// once. A first pass looks for a command line of nothing but --help and --version; a second reads
// the options left to right, storing each at most once except --at. Rules between options wait
// until all are read, so their order does not matter. Each refusal goes through UsageError, which
// prints one line and supplies the status. The usage text spells out limits and defaults by hand,
// so a change to the parsers needs a change here.
constexpr const char* kUsage =
    "Usage: zephorandule [WINDOW OPTIONS] [--record FILE [--force]]\n"
    "       zephorandule [WINDOW OPTIONS] --replay FILE\n"
    "       zephorandule --replay FILE --headless [--at SECONDS[,SECONDS...]] [--frames DIR]\n"
    "                    [--convert NEW [--force]]\n"
    "       zephorandule --help | --version\n"
    "\n"
    "Pick the six round pieces off the floor and drop each into the hole of its size.\n"
    "Click a piece to pick it up, move the mouse to carry it, click over its hole to drop it.\n"
    "Esc quits and hands over to the program \"menu\" in the current directory.\n"
    "F11 or Alt+Enter toggles fullscreen; F12 saves a screenshot into your pictures folder.\n"
    "A gamepad moves the pointer too: the left stick glides, the d-pad steps, A clicks,\n"
    "B is the right button, Start is Esc, Back toggles fullscreen.\n"
    "\n"
    "Window options (remembered, with the window's size and fullscreen state, in\n"
#ifdef _WIN32
    "%APPDATA%\\zephorandule\\settings.ini; given here they win over that file):\n"
#else
    "$XDG_CONFIG_HOME/zephorandule/settings.ini; given here they win over that file):\n"
#endif
    "  --fullscreen     start in fullscreen (--windowed: in a window, the default)\n"
    "  --scale N        the window at N times 640x480 pixels, N from 1 to 16\n"
    "  --scaling MODE   sharp: whole-number scale with black bars (the default);\n"
    "                   fit: the largest 4:3 picture that fits\n"
    "  --crt            scanlines and a slight glow (--no-crt: off, the default)\n"
    "  --capture        capture the pointer, moved by relative motion, for desktops where\n"
    "                   the free pointer misbehaves (--no-capture: free, the default)\n"
    "  --keyboard-pointer  the arrow keys (or the keypad) move the pointer, Space or Enter\n"
    "                   clicks; those keys then reach the game only where it waits for\n"
    "                   a key alone (\"Hit any key\", its pauses)\n"
    "                   (--no-keyboard-pointer: keys are keys, the default)\n"
    "  --gamepad-speed N   a gamepad stick's top speed, N pixels a second (100 to 4000,\n"
    "                   800 by default)\n"
    "  --gamepad-dead-zone N  how far the stick moves before the pointer does, N percent\n"
    "                   (0 to 90, 20 by default)\n"
    "\n"
    "Demos (a recorded game: the clock, the time of day and the input, a line each):\n"
    "  --record FILE    play in the window and record the game into FILE as it goes;\n"
    "                   an existing file there is refused (a device or a pipe is not)\n"
    "  --force          with --record or --convert: replace the file when it exists (a link\n"
    "                   there is replaced, never followed)\n"
    "  --replay FILE    show a recorded game in the window at its own pace; your mouse is\n"
    "                   ignored, Esc or closing the window stops it\n"
    "  --headless       with --replay: no window, as fast as it goes; prints the hash of the\n"
    "                   picture at each --at moment and of the last picture\n"
    "  --at SECONDS     with --headless: a moment of the game (seconds from its start, in\n"
    "                   decimals) whose picture to hash; separate moments by commas or\n"
    "                   repeat it (the one option that may be given more than once)\n"
    "  --frames DIR     with --headless: write those pictures into DIR as PNG files,\n"
    "                   at-SECONDS.png for each moment and final.png for the last\n"
    "  --convert NEW    with --headless: once the whole replay matched, write the demo\n"
    "                   into NEW in this program's format (an older demo's frame lines\n"
    "                   hashed anew); an existing file there is refused\n"
    "\n"
    "Exit status: 0 after the window was closed or a replay ended, 1 when \"menu\" could not\n"
    "be started, 2 when no window could be opened, 3 when the window or the display was lost,\n"
    "4 when memory ran out or an internal error ended the game, 64 on a wrong command line,\n"
    "65 when a demo is damaged or the game does not replay as recorded, 66 when a demo cannot\n"
    "be read, 73 when a file cannot be written (a demo, a picture), 74 when standard output\n"
#ifdef _WIN32
    "cannot be written, 130 when ended by Ctrl+C or Ctrl+Break, 129 when its console was\n"
    "closed.\n";
#else
    "cannot be written, 128+N when ended by signal N (SIGHUP, SIGINT, SIGTERM).\n";
#endif

// Sets a window choice once; false when the command line gave it already.
template <typename T>
bool SetOnce(std::optional<T>& field, T value) {
  // Tests whether a value is present, not what it is: --windowed stores false, and a later
  // --fullscreen is still refused.
  if (field.has_value()) return false;
  field = value;
  return true;
}

// Returns the status so that a caller can report and leave in one statement. Text the user typed
// goes through Printable before it is put into the message; option names are added as they are,
// having matched a known spelling.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "zephorandule: %s (try --help)\n", message.c_str());  // values Printable
  return kExitCommandLine;
}

// Writes text to stdout and makes sure it got there; on failure one line on stderr and
// kExitOutputError.
int Print(const std::string& text) {
  // Cleared first, so that a failure which sets no errno is reported as "write error" and not with
  // a stale reason.
  errno = 0;
  // The flush is part of the test: stdout is buffered, so fputs can succeed while a full disk or a
  // closed pipe shows only when the bytes go out.
  const bool ok = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (ok) return kExitWindowClosed;
  // Kept before fprintf, which may change errno itself.
  const int err = errno;
  std::fprintf(stderr, "zephorandule: cannot write to standard output: %s\n",
               err != 0 ? std::strerror(err) : "write error");
  return kExitOutputError;
}

// Seconds from the start of the game in decimals ("12", "12.5"; no sign, blank, exponent or
// hex), 0 <= s <= 10^9, as microseconds.
bool ParseMoment(std::string_view text, uint64_t& out) {
  // strtod needs a terminated string, and a view into a list such as "1,2" does not end at its
  // item.
  const std::string s(text);
  const size_t dot = s.find('.');
  // Digits with at most one dot, which has a digit on both sides: "12" and "12.5" pass; "", ".5",
  // "5." and "1.2.3" do not. This also keeps out the signs, exponents, hex, "inf" and "nan" that
  // strtod would accept.
  const bool digits = !s.empty() && s.find_first_not_of("0123456789.") == std::string::npos &&
                      dot != 0 && dot != s.size() - 1 && s.find('.', dot + 1) == std::string::npos;
  if (!digits || s.size() > 40) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod must have used the whole text; it stops early where the locale's decimal sign is not a
  // dot.
  if (end != s.c_str() + s.size() || !std::isfinite(v) || v < 0 || v > 1e9) return false;
  // Rounded, not cut off, because a decimal fraction may be held slightly below its true value.
  // "12.5" becomes 12500000, and the largest moment, 10^9 seconds, becomes 10^15, well within 64
  // bits.
  out = static_cast<uint64_t>(std::llround(v * 1e6));
  return true;
}

}  // namespace

// Returns at the first error, with whatever was read until then left in o; the caller goes on only
// with -1. Options taking a value advance i past it, so the value is not read as an option itself.
int ParseCommandLine(int argc, char** argv, Options& o) {
  // Only --help and --version, in any number and order: --help wins.
  bool only_info = argc > 1, help = false;
  // Both flags need the whole list: one other argument clears only_info, and help stays set
  // wherever --help stood.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    only_info = only_info && (arg == "--help" || arg == "--version");
    help = help || arg == "--help";
  }
  // Print returns 0 or kExitOutputError, both at least 0, so the caller stops here either way.
  if (only_info) {
    return help ? Print(kUsage) : Print(std::string("zephorandule ") + ZEPHORANDULE_VERSION + "\n");
  }
  std::string info_option;     // --help or --version given among other options
  bool headless_only = false;  // an option given that needs --headless
  std::string headless_option;
  std::string window_option;  // an option given that needs a window
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      info_option = arg;  // with other options: refused once they are all read
      continue;
    }
    // Every option but --at (a list) at most once.
    const bool takes_value = arg == "--record" || arg == "--replay" || arg == "--at" ||
                             arg == "--frames" || arg == "--convert" || arg == "--scale" ||
                             arg == "--scaling" || arg == "--gamepad-speed" ||
                             arg == "--gamepad-dead-zone";
    // Checked once for all options that take a value, so each argv[++i] below stays within the
    // list. The value itself may look like an option: "--record --force" records into a file named
    // "--force".
    if (takes_value && i + 1 >= argc) return UsageError("missing value after " + arg);
    // The window's options, each at most once (with its opposite).
    WindowChoices& w = o.window;
    if (arg == "--fullscreen" || arg == "--windowed") {
      // The comparison gives the value to store, so --windowed records an explicit false, which
      // then overrides a true in the settings file. The other on/off pairs work the same way.
      if (!SetOnce(w.fullscreen, arg == "--fullscreen"))
        return UsageError("only one of --fullscreen and --windowed, once");
      window_option = arg;
      continue;
    }
    if (arg == "--crt" || arg == "--no-crt") {
      if (!SetOnce(w.crt, arg == "--crt"))
        return UsageError("only one of --crt and --no-crt, once");
      window_option = arg;
      continue;
    }
    if (arg == "--capture" || arg == "--no-capture") {
      if (!SetOnce(w.capture, arg == "--capture"))
        return UsageError("only one of --capture and --no-capture, once");
      window_option = arg;
      continue;
    }
    if (arg == "--keyboard-pointer" || arg == "--no-keyboard-pointer") {
      if (!SetOnce(w.keyboard_pointer, arg == "--keyboard-pointer"))
        return UsageError("only one of --keyboard-pointer and --no-keyboard-pointer, once");
      window_option = arg;
      continue;
    }
    if (arg == "--gamepad-speed" || arg == "--gamepad-dead-zone") {
      const std::string value = argv[++i];
      const bool speed = arg == "--gamepad-speed";
      int v = 0;
      // The parser checks against the limits in pad, while the message states them in figures; the
      // two must change together.
      if (speed ? !ParseGamepadSpeed(value, v) : !ParseGamepadDeadZone(value, v)) {
        return UsageError("'" + Printable(value) + "' is not a value for " + arg +
                          (speed ? " (100 to 4000 pixels a second)" : " (0 to 90 percent)"));
      }
      // The value is parsed before the repeat is noticed, so a second one that is malformed is
      // reported as a bad value.
      if (!SetOnce(speed ? w.gamepad_speed : w.gamepad_dead_zone, v))
        return UsageError(arg + " given twice");
      window_option = arg;
      continue;
    }
    if (arg == "--scale") {
      const std::string value = argv[++i];
      int scale = 0;
      if (!ParseScale(value, scale))
        return UsageError("'" + Printable(value) + "' is not a scale for --scale (1 to 16)");
      if (!SetOnce(w.scale, scale)) return UsageError("--scale given twice");
      window_option = arg;
      continue;
    }
    if (arg == "--scaling") {
      const std::string value = argv[++i];
      Scaling scaling{};
      if (!ParseScaling(value, scaling))
        return UsageError("'" + Printable(value) + "' is not a mode for --scaling (sharp or fit)");
      if (!SetOnce(w.scaling, scaling)) return UsageError("--scaling given twice");
      window_option = arg;
      continue;
    }
    if (arg == "--record" || arg == "--replay") {
      // The mode leaves kPlay with the first of the two options, so this one test catches a repeat
      // as well as a mix.
      if (o.mode != Options::Mode::kPlay)
        return UsageError("only one of --record and --replay, once");
      o.mode = arg == "--record" ? Options::Mode::kRecord : Options::Mode::kReplay;
      o.demo = argv[++i];
      if (o.demo.empty()) return UsageError("empty file name after " + arg);
    } else if (arg == "--headless") {
      if (o.headless) return UsageError("--headless given twice");
      o.headless = true;
    } else if (arg == "--force") {
      if (o.force) return UsageError("--force given twice");
      o.force = true;
    } else if (arg == "--at") {
      // The view points into argv, which lasts for the whole run.
      const std::string_view list = argv[++i];
      size_t start = 0;
      // Goes from comma to comma: "1,2.5" adds 1000000 and 2500000. An empty item, as in "1,,2" or
      // "1,", reaches ParseMoment as empty text and is refused. A repeated --at appends to the
      // same list, and equal moments are kept.
      for (;;) {
        const size_t comma = list.find(',', start);
        const std::string_view item =
            list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        uint64_t us = 0;
        if (!ParseMoment(item, us))
          return UsageError("'" + Printable(item) + "' is not a number of seconds for --at");
        o.moments_us.push_back(us);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      headless_only = true;
      headless_option = arg;
    } else if (arg == "--frames") {
      // An empty string stands for "not given", which works because an empty value is refused just
      // below. --convert relies on the same rule.
      if (!o.frames_dir.empty()) return UsageError("--frames given twice");
      o.frames_dir = argv[++i];
      if (o.frames_dir.empty()) return UsageError("empty folder name after --frames");
      headless_only = true;
      headless_option = arg;
    } else if (arg == "--convert") {
      if (!o.convert_to.empty()) return UsageError("--convert given twice");
      o.convert_to = argv[++i];
      if (o.convert_to.empty()) return UsageError("empty file name after --convert");
      headless_only = true;
      headless_option = arg;
    } else {
      // Options are matched as whole arguments, so "--scale=2" and a bare file name both end up
      // here.
      return UsageError("unknown argument '" + Printable(arg) + "'");
    }
  }
  // From here on the options are checked against each other, which the loop cannot do: --headless
  // may stand before --replay.
  if (o.headless && o.mode != Options::Mode::kReplay)
    return UsageError("--headless goes only with --replay");
  // With --convert this lets --force pass in any mode; the test of headless_only below then
  // insists on --replay and --headless.
  if (o.force && o.mode != Options::Mode::kRecord && o.convert_to.empty())
    return UsageError("--force goes only with --record or --convert");
  // window_option holds the last window option given, so with several of them the message names
  // that one.
  if (o.headless && !window_option.empty())
    return UsageError(window_option + " needs a window, not --headless");
  if (headless_only && !o.headless)
    return UsageError(headless_option + " goes only with --replay FILE --headless");
  // Comes last, so any other mistake on the command line is reported in preference to this one.
  if (!info_option.empty()) return UsageError(info_option + " goes alone");
  return -1;
}

}  // namespace zp
