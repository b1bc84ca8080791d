// The game executable: the platform's start-up over a real window, then the program flow; or a
// game recorded into a demo, or a demo replayed (options.h lists the command line).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "app/demo_commands.h"
#include "app/game_window.h"
#include "app/options.h"
#include "game/game.h"
#include "host/sdl/sdl_host.h"
#include "platform/machine.h"

namespace {

// SIGHUP, SIGINT and SIGTERM end the game at once, wherever it is (the report's key wait
// included), with status 128 + the signal's number; the window goes with the process.
// A signal ignored when the game started stays ignored. The handlers do not survive the
// hand-off: an exec resets caught signals.
extern "C" void OnTerminatingSignal(int sig) { _exit(zp::kExitSignalBase + sig); }

// A file size limit (ulimit -f) must make a write fail with EFBIG, so that it is reported and
// its temporary file removed, instead of SIGXFSZ killing the game. The signal is caught by a
// handler that does nothing rather than ignored: a caught signal is reset by exec, so "menu"
// starts with the default, as if the game had not been there.
extern "C" void OnFileSizeLimit(int) {}

void InstallSignalHandlers() {
  struct sigaction quiet {};
  quiet.sa_handler = OnFileSizeLimit;
  sigemptyset(&quiet.sa_mask);
  sigaction(SIGXFSZ, &quiet, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

// An exception that escapes where none may (a destructor, a noexcept function): one line and
// the internal-error status, never an abort.
[[noreturn]] void OnTerminate() {
  static const char kLine[] =
      "zephorandule: the game ended unexpectedly (out of memory, or an internal error)\n";
  ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  _exit(zp::kExitInternalError);
}

// Standard input, output and error closed by whoever started the game are opened on
// /dev/null, so that the window's connection never takes their numbers (a line for stderr
// would then go to the display server).
void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

int Play(const zp::Options& options) {
  std::string error;
  std::unique_ptr<zp::SdlHost> host = zp::OpenGameWindow(options, error);
  if (!host) {
    std::fprintf(stderr, "zephorandule: %s\n", error.c_str());
    return zp::kExitNoWindow;
  }
  zp::Machine machine(*host);
  zp::InstallMachine(&machine);
  try {
    RunProgram();
  } catch (const zp::ProgramExit& e) {
    return e.status;
  }
  return zp::kExitWindowClosed;
}

int Run(int argc, char** argv) {
  zp::Options options;
  if (const int status = zp::ParseCommandLine(argc, argv, options); status >= 0) return status;
  OpenClosedStandardStreams();
  switch (options.mode) {
    case zp::Options::Mode::kRecord:
      return zp::RecordGame(options);
    case zp::Options::Mode::kReplay:
      return zp::ReplayGame(options);
    case zp::Options::Mode::kPlay:
      break;
  }
  return Play(options);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(OnTerminate);
  InstallSignalHandlers();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("zephorandule: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zephorandule: internal error: %s\n", e.what());
  } catch (...) {
    std::fputs("zephorandule: internal error: an unknown exception\n", stderr);
  }
  return zp::kExitInternalError;
}
