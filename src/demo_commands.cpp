// The demo commands: the recording host over the window, and the replay in the window or
// headless with its hashes and PNG files.
#include "demo_commands.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "game/game.h"
#include "game_window.h"
#include "host/demo/recording_host.h"
#include "host/demo/replay_host.h"
#include "host/headless/headless_host.h"
#include "host/sdl/sdl_host.h"
#include "image/png.h"
#include "platform/machine.h"

namespace zp {

namespace {

namespace fs = std::filesystem;

// Demos larger than this are refused rather than read (hours of play are a few MB).
constexpr std::uintmax_t kMaxDemoBytes = 256u << 20;

// Reads the whole demo for ReplayGame. On false, error holds only the reason, since the caller's
// message adds the path; text is untouched unless the folder, open and size checks have passed.
bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  // Asked before opening, because on some platforms a folder opens as a stream and fails only when
  // read.
  if (fs::is_directory(path, ec)) {
    error = "it is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  // The limit itself passes: 256u << 20 is 268,435,456 bytes, and one byte more is refused.
  if (!ec && size > kMaxDemoBytes) {
    error = "larger than 256 MB";
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "read error";
    return false;
  }
  return true;
}

// How Run finished, which picks ReplayGame's path: kDiverged reports the line and returns
// kExitDemoData, kStopped returns 0 with no hashes printed, and kEnded goes on to the hashes and
// pictures. The line is set only for a divergence and is 0 otherwise.
struct Outcome {
  enum class Kind { kEnded, kDiverged, kStopped } kind = Kind::kEnded;
  std::string how;  // how it ended, or where it diverged
  int line = 0;
};

// Runs the program over the replay host until the demo ends, diverges or is stopped.
Outcome Run(ReplayHost& replay) {
  Outcome out;
  ResetProgramVariables();
  Machine machine(replay);
  InstallMachine(&machine);
  try {
    RunProgram();
    out.how = "the program returned";
  } catch (const DemoEnded& e) {
    out.how = e.how;
  } catch (const DemoDiverged& d) {
    out = Outcome{Outcome::Kind::kDiverged, d.what(), d.line};
  } catch (const ReplayStopped&) {
    out = Outcome{Outcome::Kind::kStopped, "stopped", 0};
  } catch (const ProgramExit& e) {
    // A handler's own exceptions are not caught by the handlers beside it, so a DemoDiverged
    // thrown by ProgramEnded needs this inner try. The text for a normal end is set only once that
    // call has returned.
    try {
      replay.ProgramEnded(e.status);
      out.how = "the program ended with status " + std::to_string(e.status);
    } catch (const DemoDiverged& d) {
      out = Outcome{Outcome::Kind::kDiverged, d.what(), d.line};
    }
  }
  // The machine is a local of this function, so it is uninstalled before it goes out of scope;
  // each outcome caught above passes through here.
  InstallMachine(nullptr);
  replay.CaptureRemaining();
  return out;
}

// A picture's hash as printed: 16 hex digits, or "none" when no picture had been shown.
std::string HashOf(KeptPicture& picture) { return picture.empty() ? "none" : HashText(picture.hash()); }

// Writes a kept picture as DIR/name; false with a message on stderr when it cannot.
bool SaveAs(KeptPicture& picture, const fs::path& dir, const std::string& name) {
  if (picture.empty()) {
    std::fprintf(stderr, "zephorandule: no picture to write as %s: none had been shown\n", name.c_str());
    return false;
  }
  std::string error;
  const Frame frame = picture.frame();
  if (WritePng({frame.width, frame.height, frame.pixels}, (dir / name).string(), &error))
    return true;
  std::fprintf(stderr, "zephorandule: cannot write %s\n", error.c_str());
  return false;
}

}  // namespace

// Plays the game with the recorder between the machine and the window's host. The locals are
// destroyed in reverse order, so the window outlives the recorder built on it, and the recorder
// outlives the machine.
int RecordGame(const Options& o) {
  std::string error;
  std::unique_ptr<SdlHost> window = OpenGameWindow(o, error);
  // With no window the function returns before Create is given the demo's path.
  if (!window) {
    std::fprintf(stderr, "zephorandule: %s\n", error.c_str());
    return kExitNoWindow;
  }
  std::unique_ptr<RecordingHost> recorder = RecordingHost::Create(*window, o.demo, ZEPHORANDULE_VERSION, error);
  if (!recorder) {
    std::fprintf(stderr, "zephorandule: %s\n", error.c_str());
    return kExitDemoUnwritten;
  }
  Machine machine(*recorder);
  InstallMachine(&machine);
  int status = 0;
  try {
    RunProgram();
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  InstallMachine(nullptr);
  recorder->Finish(status);
  // A write error outranks the program's own status: a game that ended with 0 still returns
  // kExitDemoUnwritten.
  if (!recorder->writeError().empty()) {
    std::fprintf(stderr, "zephorandule: the demo stopped recording: %s\n", recorder->writeError().c_str());
    return kExitDemoUnwritten;
  }
  return status;
}

// Reads and parses the demo, prepares the folder and window, and only then plays, so failures in
// those steps are reported before any replay starts. Only the hashes go to stdout; messages and
// the summary go to stderr.
int ReplayGame(const Options& o) {
  std::string text, error;
  if (!ReadWhole(o.demo, text, error)) {
    std::fprintf(stderr, "zephorandule: cannot read the demo %s: %s\n", o.demo.c_str(), error.c_str());
    return kExitDemoUnread;
  }
  Demo demo;
  if (std::optional<DemoError> bad = ParseDemo(text, demo)) {
    std::fprintf(stderr, "zephorandule: %s:%d: %s\n", o.demo.c_str(), bad->line, bad->message.c_str());
    return kExitDemoData;
  }
  fs::path frames;
  if (!o.frames_dir.empty()) {
    std::error_code ec;
    frames = fs::absolute(o.frames_dir, ec);
    if (!ec) fs::create_directories(frames, ec);
    // One test covers both calls, as the second is skipped when the first fails. A folder that
    // already exists sets no error, so it can be used again.
    if (ec) {
      std::fprintf(stderr, "zephorandule: cannot make the folder %s: %s\n", o.frames_dir.c_str(), ec.message().c_str());
      return 1;
    }
  }
  // Stays null when headless; the replay host then gets a null window, and the wait at the end is
  // skipped.
  std::unique_ptr<SdlHost> window;
  if (!o.headless) {
    window = OpenGameWindow(o, error);
    if (!window) {
      std::fprintf(stderr, "zephorandule: %s\n", error.c_str());
      return kExitNoWindow;
    }
  }

  ReplayHost replay(demo, window.get());
  // The moments must be handed over before Run, which plays the demo through to its outcome.
  replay.CaptureAt(o.moments_us);
  const auto started = std::chrono::steady_clock::now();
  const Outcome out = Run(replay);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  if (out.kind == Outcome::Kind::kDiverged) {
    std::string versions;
    if (demo.program_version != ZEPHORANDULE_VERSION)
      versions = std::string(" (recorded by zephorandule ") + demo.program_version + ", this is " + ZEPHORANDULE_VERSION + ")";
    std::fprintf(stderr, "zephorandule: %s:%d: the replay diverged: %s%s\n", o.demo.c_str(), out.line, out.how.c_str(),
                 versions.c_str());
    // The result is ignored because the divergence already decides the exit status.
    if (!frames.empty()) SaveAs(replay.lastPicture(), frames, "final.png");  // the picture where it diverged
    return kExitDemoData;
  }
  if (out.kind == Outcome::Kind::kStopped) return 0;

  bool written = true;
  for (const ReplayHost::Capture& c : replay.captures()) {
    // A copy, because the captures are read as const while HashOf and SaveAs take a picture they
    // may change.
    KeptPicture picture = c.picture;
    std::printf("at %s %s\n", SecondsText(c.at_us).c_str(), HashOf(picture).c_str());
    // SaveAs stands left of && so that it still runs after an earlier failure; one bad file makes
    // the status 1 without costing the later pictures.
    if (!frames.empty()) written = SaveAs(picture, frames, "at-" + SecondsText(c.at_us) + ".png") && written;
  }
  std::printf("final %s\n", HashOf(replay.lastPicture()).c_str());
  // Pushes the hashes out before the summary and before the wait below, where a piped stdout could
  // otherwise hold them back until the window closes.
  std::fflush(stdout);
  if (!frames.empty()) written = SaveAs(replay.lastPicture(), frames, "final.png") && written;
  std::fprintf(stderr, "zephorandule: replayed %s: %s s of play, %zu waits, in %.3f s; %s\n", o.demo.c_str(),
               SecondsText(replay.nowMicros()).c_str(), replay.waitsPlayed(), took, out.how.c_str());
  if (window) {
    std::fprintf(stderr, "zephorandule: Esc or closing the window leaves the replay\n");
    replay.HoldUntilStopped();
  }
  return written ? 0 : 1;
}

}  // namespace zp
