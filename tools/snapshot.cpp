// Snapshot tool: runs the program on the headless host at a fixed time of day and saves the screen
// as PNG.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "app/headless_rig.h"
#include "game/game.h"
#include "image/png.h"
#include "number_arg.h"
#include "platform/machine.h"

namespace {

// The text repeats by hand the defaults of Options, the ranges checked in ParseArguments, the
// values of kMoveAt, kMoveX and kMoveY and the exit statuses, so a change to one of them needs the
// same change here.
constexpr const char* kUsage =
    "Usage: zephorandule_snapshot OUT.png [--time-of-day SECONDS] [--at SECONDS]\n"
    "\n"
    "Runs the game without a window: the title, then at 1.5 s the pointer moves to (320, 300)\n"
    "and a game starts. At the virtual time given by --at the screen, pointer included, is\n"
    "saved to OUT.png.\n"
    "\n"
    "  --time-of-day SECONDS  clock at start, 0 <= SECONDS < 86400 (default 43200); the same\n"
    "                         value gives the same colours and layout\n"
    "  --at SECONDS           virtual time of the snapshot, 0 < SECONDS <= 86400 (default 5)\n"
    "\n"
    "Exit status: 0 when written, 1 when the picture could not be made or written,\n"
    "64 on a wrong command line.\n";

constexpr int kUsageError = 64;
constexpr double kMoveAt = 1.5;  // seconds: after the title's one-second pause
constexpr int kMoveX = 320, kMoveY = 300;

// An empty out means that no file name has been seen yet; ParseArguments relies on this to find a
// missing or a second name.
struct Options {
  std::string out;
  double time_of_day = 43200.0;
  double at = 5.0;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "zephorandule_snapshot: %s (try --help)\n", message.c_str());
  return kUsageError;
}

// Fills opt from the command line; returns -1 to go on, else the exit status.
int ParseArguments(int argc, char** argv, Options& opt) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--time-of-day" || arg == "--at") {
      if (i + 1 >= argc) return UsageError("missing value after " + arg);
      double v = 0;
      // Taking the value here steps past it, so "--at -5" fails the range check below instead of
      // being reported as an unknown option.
      const char* text = argv[++i];
      if (!zp::tools::ParseNumber(text, v))
        return UsageError("'" + std::string(text) + "' is not a number of seconds for " + arg);
      if (arg == "--time-of-day") {
        // ParseNumber has already refused NaN and infinities, so these two comparisons are enough
        // to bound v.
        if (v < 0 || v >= 86400)
          return UsageError("--time-of-day must be at least 0 and below 86400");
        opt.time_of_day = v;
      } else {
        if (v <= 0 || v > 86400) return UsageError("--at must be above 0 and at most 86400");
        opt.at = v;
      }
      continue;
    }
    // A lone "-" has size 1 and passes as an ordinary file name.
    if (arg.size() > 1 && arg[0] == '-') return UsageError("unknown option '" + arg + "'");
    if (!opt.out.empty())
      return UsageError("more than one output file ('" + opt.out + "', '" + arg + "')");
    // An empty name stored in out would look like no name at all.
    if (arg.empty()) return UsageError("empty output file name");
    opt.out = arg;
  }
  if (opt.out.empty()) return UsageError("no output file given");
  return -1;
}

// Runs the program until it would wait past opt.at; false (with a message) if it ended otherwise.
bool RunUntil(zp::HeadlessRig& rig, const Options& opt, std::string& error) {
  rig.host.SetTimeOfDay(opt.time_of_day);
  // With --at 1 the stop comes before this move at 1.5 s, so the picture is from before the game
  // starts.
  rig.host.At(kMoveAt).Move(kMoveX, kMoveY);
  rig.host.StopAt(opt.at);
  try {
    // The script must be complete before this call: success leaves it by ScriptEnded, and a plain
    // return counts as a failure.
    RunProgram();
    error = "the program returned unexpectedly";
    return false;
  } catch (const zp::ScriptEnded&) {
    return true;  // stopped at the time asked for, or waiting for input that never comes
  } catch (const zp::ProgramExit& e) {
    error = "the program ended with status " + std::to_string(e.status);
    return false;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  // Status 0 from --help ends the run here too; only -1 goes on.
  if (int status = ParseArguments(argc, argv, opt); status >= 0) return status;

  // The rig belongs to main, so the machine's screen can still be composed after the exception has
  // ended the program inside RunUntil.
  zp::HeadlessRig rig;
  std::string error;
  if (!RunUntil(rig, opt, error)) {
    std::fprintf(stderr, "zephorandule_snapshot: %s\n", error.c_str());
    return 1;
  }
  const zp::Frame frame = rig.machine.Compose();
  if (!zp::WritePng({frame.width, frame.height, frame.pixels}, opt.out, &error)) {
    std::fprintf(stderr, "zephorandule_snapshot: cannot write %s\n", error.c_str());
    return 1;
  }
  // The time comes from the host, not from opt.at, because RunUntil also succeeds when the program
  // is left waiting for input.
  std::printf("%s: %dx%d at %.3f s (time of day %.3f s)\n", opt.out.c_str(), frame.width,
              frame.height, rig.host.nowSeconds(), opt.time_of_day);
  return 0;
}
