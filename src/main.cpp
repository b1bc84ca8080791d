// The game executable: the platform's start-up over a real window, then the program flow.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "game/game.h"
#include "host/sdl/sdl_host.h"
#include "platform/machine.h"

namespace {

constexpr const char* kUsage =
    "Usage: zephorandule [--help | --version]\n"
    "\n"
    "Pick the six round pieces off the floor and drop each into the hole of its size.\n"
    "Click a piece to pick it up, move the mouse to carry it, click over its hole to drop it.\n"
    "Esc quits and hands over to the program \"menu\" in the current directory.\n"
    "F11 or Alt+Enter toggles fullscreen.\n"
    "\n"
    "Exit status: 0 after the window was closed, 1 when \"menu\" could not be started,\n"
    "2 when no window could be opened, 3 when the window or the display was lost,\n"
    "4 when memory ran out or an internal error ended the game, 64 on a wrong command line,\n"
    "74 when --help or --version could not write its output, 128+N when ended by signal N\n"
    "(SIGHUP, SIGINT, SIGTERM).\n";

// SIGHUP, SIGINT and SIGTERM end the game at once, wherever it is (the report's key wait
// included), with status 128 + the signal's number; the window goes with the process.
// A signal ignored when the game started stays ignored. The handlers do not survive the
// hand-off: an exec resets caught signals.
extern "C" void OnTerminatingSignal(int sig) { _exit(zp::kExitSignalBase + sig); }

void InstallSignalHandlers() {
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

// Writes text to stdout and makes sure it got there; on failure one line on stderr.
int Print(const std::string& text) {
  errno = 0;
  const bool ok = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (ok) return zp::kExitWindowClosed;
  const int err = errno;
  std::fprintf(stderr, "zephorandule: cannot write to standard output: %s\n",
               err != 0 ? std::strerror(err) : "write error");
  return zp::kExitOutputError;
}

// Only --help and --version, in any number and order; --help wins. Any other argument is
// named as unknown.
int CommandLine(int argc, char** argv) {
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      help = true;
    } else if (std::strcmp(argv[i], "--version") != 0) {
      std::fprintf(stderr, "zephorandule: unknown argument '%s' (try --help)\n", argv[i]);
      return zp::kExitCommandLine;
    }
  }
  if (help) return Print(kUsage);
  return Print(std::string("zephorandule ") + ZEPHORANDULE_VERSION + "\n");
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

int Run(int argc, char** argv) {
  if (argc > 1) return CommandLine(argc, argv);
  OpenClosedStandardStreams();
  std::string error;
  std::unique_ptr<zp::SdlHost> host = zp::SdlHost::Open(error);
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
