// The game executable: the platform's start-up over a real window, then the program flow; or a
// game recorded into a demo, or a demo replayed (options.h lists the command line).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include "hostkit/windows_api.h"
#endif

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

#ifdef _WIN32
// Ctrl+C and Ctrl+Break end the game at once with status 130, the console closed (or the
// session ending) with 129: the statuses of SIGINT and SIGHUP on Linux.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      _exit(zp::kExitSignalBase + 2);
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      _exit(zp::kExitSignalBase + 1);
    default:
      return FALSE;
  }
}

void InstallSignalHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

// True when the standard handle leads somewhere (a file, a pipe, a console).
bool Connected(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// The game has no console of its own (no console window from the Start menu); started from a
// console, the streams that lead nowhere write into that console, so --help and --version
// print there. Output and error are binary: a replay's lines are the same bytes as on Linux.
void OpenClosedStandardStreams() {
  const bool out = Connected(STD_OUTPUT_HANDLE);
  const bool err = Connected(STD_ERROR_HANDLE);
  if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out && std::freopen("CONOUT$", "w", stdout) == nullptr) std::clearerr(stdout);
    if (!err && std::freopen("CONOUT$", "w", stderr) == nullptr) std::clearerr(stderr);
  }
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
#else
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

#endif

// An exception that escapes where none may (a destructor, a noexcept function): one line and
// the internal-error status, never an abort.
[[noreturn]] void OnTerminate() {
  static const char kLine[] =
      "zephorandule: the game ended unexpectedly (out of memory, or an internal error)\n";
  ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  _exit(zp::kExitInternalError);
}
#ifndef _WIN32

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
#endif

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
#ifdef _WIN32
  // --help and --version print before anything else is set up.
  OpenClosedStandardStreams();
#endif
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
