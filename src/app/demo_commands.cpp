// The demo commands: the recording host over the window, and the replay in the window or
// headless with its hashes and PNG files.
#include "app/demo_commands.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "app/game_window.h"
#include "game/game.h"
#include "host/demo/recording_host.h"
#include "host/demo/replay_host.h"
#include "host/headless/headless_host.h"
#include "host/sdl/sdl_host.h"
#include "hostkit/files.h"
#include "image/png.h"
#include "platform/machine.h"

namespace zp {

namespace {

namespace fs = std::filesystem;

// The most of a demo read: larger files, or files of more lines, are refused before they are
// parsed. Hours of play are a few MB; within these a replay's memory stays under 400 MB
// (docs/demos.md), whatever the file holds.
constexpr size_t kMaxDemoBytes = 64u << 20;
constexpr size_t kMaxDemoLines = 2'000'000;

// Reads the whole demo at `path` into `text`; false with the reason when it cannot. Only a
// regular file is read (a pipe or a device could hang the replay or never end), never waited
// on, and never more than the caps allow.
bool ReadDemo(const std::string& path, std::string& text, std::string& error) {
  const int fd =
      open(path.c_str(), O_RDONLY | files::kNoBlock | files::kCloseOnExec | files::kBinary);
  if (fd < 0) {
    const int err = errno;
    // Windows refuses to open a folder at all (EACCES), where POSIX opens it for fstat below.
    struct stat st {};
    error = err == EACCES && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                ? "it is a folder"
                : std::strerror(err);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode)    ? "it is a folder"
            : S_ISFIFO(st.st_mode) ? "it is a pipe, not a file"
                                   : "it is not a regular file";
    close(fd);
    return false;
  }
  text.clear();
  size_t lines = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    const auto got = static_cast<size_t>(n);
    lines += static_cast<size_t>(std::count(buffer, buffer + got, '\n'));
    if (text.size() + got > kMaxDemoBytes || lines > kMaxDemoLines) {
      error = "larger than a demo may be (64 MB, 2,000,000 lines)";
      close(fd);
      return false;
    }
    text.append(buffer, got);
  }
  close(fd);
  return true;
}

// A path as error lines show it.
std::string Shown(const std::string& path) { return Printable(path, 200); }

// Standard output, checked: false (and one line on stderr, once) when it cannot be written.
bool Flushed() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int err = errno;
  std::fprintf(stderr, "zephorandule: cannot write to standard output: %s\n",
               err != 0 ? std::strerror(err) : "write error");
  return false;
}

struct Outcome {
  enum class Kind { kEnded, kDiverged, kStopped } kind = Kind::kEnded;
  std::string how;  // how it ended, or where it diverged
  int line = 0;
};

// Runs the program on `machine`, made over the replay host, until the demo ends, diverges or
// is stopped.
Outcome Run(ReplayHost& replay, Machine& machine) {
  Outcome out;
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
    try {
      replay.ProgramEnded(e.status);
      out.how = "the program ended with status " + std::to_string(e.status);
    } catch (const DemoDiverged& d) {
      out = Outcome{Outcome::Kind::kDiverged, d.what(), d.line};
    }
  }
  InstallMachine(nullptr);
  replay.CaptureRemaining();
  return out;
}

// A picture's hash as printed, the frame hash of the demo's format `version`: 16 hex digits,
// or "none" when no picture had been shown.
std::string HashOf(KeptPicture& picture, int version) {
  return picture.empty() ? "none" : HashText(picture.hash(version));
}

// Writes `text` as the file at `path` through a temporary file beside it renamed into place,
// so that no part of it is ever left; false with the reason in `error` when it cannot.
bool WriteWhole(const std::string& path, const std::string& text, std::string& error) {
  std::string tmp = path + ".XXXXXX";
  const int fd = files::MakeTemporary(tmp);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = true;
#ifndef _WIN32
  ok = fchmod(fd, 0644) == 0;  // as a recorded demo is made
#endif
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, files::Chunk(text.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ok = ok && files::Sync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && files::Replace(tmp, path) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    error = std::strerror(err);
  }
  return ok;
}

// Writes a kept picture as DIR/name; false with the reason in `error` when it cannot.
bool SaveAs(KeptPicture& picture, const fs::path& dir, const std::string& name,
            std::string& error) {
  if (picture.empty()) {
    error = "no picture to write as " + name + ": none had been shown";
    return false;
  }
  const Frame frame = picture.frame();
  std::string why;
  if (WritePng({frame.width, frame.height, frame.pixels}, files::Text(dir / name), &why))
    return true;
  error = "cannot write " + Printable(why, 300);
  return false;
}

}  // namespace

int RecordGame(const Options& o) {
  std::string error;
  // A file that would be refused is refused before any window opens.
  if (!RecordingHost::MayCreate(o.demo, o.force, error)) {
    std::fprintf(stderr, "zephorandule: %s\n", Printable(error, 300).c_str());
    return kExitCannotCreate;
  }
  std::unique_ptr<SdlHost> window = OpenGameWindow(o, error);
  if (!window) {
    std::fprintf(stderr, "zephorandule: %s\n", error.c_str());
    return kExitNoWindow;
  }
  std::unique_ptr<RecordingHost> recorder =
      RecordingHost::Create(*window, o.demo, ZEPHORANDULE_VERSION, error, o.force);
  if (!recorder) {
    std::fprintf(stderr, "zephorandule: %s\n", Printable(error, 300).c_str());
    return kExitCannotCreate;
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
  if (!recorder->writeError().empty()) {
    std::fprintf(stderr, "zephorandule: the demo stopped recording: %s\n",
                 Printable(recorder->writeError(), 300).c_str());
    return kExitCannotCreate;
  }
  return status;
}

int ReplayGame(const Options& o) {
  std::string text, error;
  if (!ReadDemo(o.demo, text, error)) {
    std::fprintf(stderr, "zephorandule: cannot read the demo %s: %s\n", Shown(o.demo).c_str(),
                 error.c_str());
    return kExitCannotRead;
  }
  Demo demo;
  if (std::optional<DemoError> bad = ParseDemo(text, demo)) {
    std::fprintf(stderr, "zephorandule: %s:%d: %s\n", Shown(o.demo).c_str(), bad->line,
                 bad->message.c_str());
    return kExitDemoData;
  }
  text = std::string();  // parsed: the text is no longer needed
  // A file that would be refused is refused before the replay.
  if (!o.convert_to.empty() && !RecordingHost::MayCreate(o.convert_to, o.force, error)) {
    std::fprintf(stderr, "zephorandule: %s\n", Printable(error, 300).c_str());
    return kExitCannotCreate;
  }
  fs::path frames;
  if (!o.frames_dir.empty()) {
    std::error_code ec;
    frames = fs::absolute(files::Path(o.frames_dir), ec);
    if (!ec) fs::create_directories(frames, ec);
    if (!ec && !fs::is_directory(frames, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
      std::fprintf(stderr, "zephorandule: cannot make the folder %s: %s\n",
                   Shown(o.frames_dir).c_str(), ec.message().c_str());
      return kExitCannotCreate;
    }
  }
  std::unique_ptr<SdlHost> window;
  if (!o.headless) {
    window = OpenGameWindow(o, error);
    if (!window) {
      std::fprintf(stderr, "zephorandule: %s\n", error.c_str());
      return kExitNoWindow;
    }
  }

  // Each moment's hash is printed, and its picture written, as the replay passes it: any
  // number of moments keep one picture. The first picture that cannot be written is reported
  // once, at the end; none is written after it.
  std::string unwritten;
  ReplayHost replay(demo, window.get());
  if (!o.convert_to.empty()) replay.HashFramesAs(kDemoFormatVersion);
  replay.CaptureAt(o.moments_us, [&](uint64_t at_us, KeptPicture& picture) {
    std::printf("at %s %s\n", SecondsText(at_us).c_str(),
                HashOf(picture, demo.format_version).c_str());
    if (!frames.empty() && unwritten.empty())
      SaveAs(picture, frames, "at-" + SecondsText(at_us) + ".png", unwritten);
  });
  const auto started = std::chrono::steady_clock::now();
  // The machine lives until the replay's pictures have been written: they are its own pixels.
  replay.MachineOutlivesPictures();
  ResetProgramVariables();
  KeepSpareBlocks(false);  // the process's one machine: its memory goes with the process
  Machine machine(replay);
  const Outcome out = Run(replay, machine);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  if (out.kind == Outcome::Kind::kDiverged) {
    std::string versions;
    if (demo.program_version != ZEPHORANDULE_VERSION)
      versions = std::string(" (recorded by zephorandule ") + Printable(demo.program_version) +
                 ", this is " + ZEPHORANDULE_VERSION + ")";
    std::fflush(stdout);
    std::fprintf(stderr, "zephorandule: %s:%d: the replay diverged: %s%s\n", Shown(o.demo).c_str(),
                 out.line, out.how.c_str(), versions.c_str());
    if (!frames.empty() && unwritten.empty()) {
      std::string ignored;  // the picture where it diverged, when it can be written
      SaveAs(replay.lastPicture(), frames, "final.png", ignored);
    }
    return kExitDemoData;
  }
  if (out.kind == Outcome::Kind::kStopped) return Flushed() ? 0 : kExitOutputError;

  std::printf("final %s\n", HashOf(replay.lastPicture(), demo.format_version).c_str());
  if (!Flushed()) return kExitOutputError;
  if (!frames.empty() && unwritten.empty())
    SaveAs(replay.lastPicture(), frames, "final.png", unwritten);
  if (!unwritten.empty()) {
    std::fprintf(stderr, "zephorandule: %s\n", unwritten.c_str());
    return kExitCannotCreate;
  }
  if (!o.convert_to.empty()) {
    std::string why;
    const std::string converted = ConvertedDemo(demo, replay.convertedHashes(), why);
    if (converted.empty()) {
      std::fprintf(stderr, "zephorandule: %s: not converted: %s\n", Shown(o.demo).c_str(),
                   why.c_str());
      return kExitDemoData;
    }
    if (!WriteWhole(o.convert_to, converted, why)) {
      std::fprintf(stderr, "zephorandule: cannot write the demo %s: %s\n",
                   Shown(o.convert_to).c_str(), why.c_str());
      return kExitCannotCreate;
    }
  }
  std::fprintf(stderr, "zephorandule: replayed %s: %s s of play, %zu waits, in %.3f s; %s\n",
               Shown(o.demo).c_str(), SecondsText(replay.nowMicros()).c_str(), replay.waitsPlayed(),
               took, out.how.c_str());
  if (window) {
    std::fprintf(stderr, "zephorandule: Esc or closing the window leaves the replay\n");
    replay.HoldUntilStopped();
  }
  return 0;
}

}  // namespace zp
