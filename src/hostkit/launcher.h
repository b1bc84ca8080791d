// The POSIX launcher the window and the headless host share: finds a program in the current
// directory, hands it the communication area in BIOS_ICA and execs it, and when the exec fails,
// finds out why, as true as the file shows.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace zp {

namespace launcher {

inline bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// What the current directory holds for a program name.
struct Found {
  std::string entry;  // the directory entry to start; empty when none
  std::string error;  // why the directory could not be read; empty when it could
};

// Why a system call failed, as the report says it.
inline std::string Reason(int err) {
  switch (err) {
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case ENOMEM:
      return "Not enough memory";
    case EACCES:
    case EPERM:
      return "Permission denied";
    case ENOENT:
      return "File not found";
    default:
      return std::strerror(err);
  }
}

// The entry of the current directory that stands for `name`: NAME.EXE in any case first (when
// several spellings are there, the one that sorts first byte by byte, so MENU.EXE before
// Menu.exe before menu.exe), else a file named exactly `name`.
inline Found FindProgram(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  DIR* dir = opendir(".");
  if (dir == nullptr) {
    const int err = errno;
    return {{}, "Cannot read the current directory: " + Reason(err)};
  }
  std::vector<std::string> exe;
  std::string exact;
  errno = 0;
  while (dirent* e = readdir(dir)) {
    std::string entry = e->d_name;
    if (SameIgnoringCase(entry, name + ".EXE")) exe.push_back(entry);
    if (entry == name) exact = entry;
    errno = 0;
  }
  const int read_error = errno;
  closedir(dir);
  if (!exe.empty()) return {*std::min_element(exe.begin(), exe.end()), {}};
  if (!exact.empty()) return {exact, {}};
  if (read_error != 0) return {{}, "Cannot read the current directory: " + Reason(read_error)};
  return {};
}

// The first bytes of the file (up to n), empty when it cannot be read or is no regular file
// (a pipe is never waited on).
inline std::string Head(const std::string& path, size_t n) {
  std::string head;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return head;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return head;
  }
  head.resize(n);
  const ssize_t got = read(fd, head.data(), n);
  close(fd);
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return head;
}

// The interpreter a "#!" line names, as the kernel reads it: after "#!" and blanks, up to the
// next blank or the end of the line (a carriage return stays part of it).
inline std::string Interpreter(const std::string& head) {
  size_t i = 2;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
  size_t j = i;
  while (j < head.size() && head[j] != ' ' && head[j] != '\t' && head[j] != '\n' && head[j] != '\0')
    ++j;
  return head.substr(i, j - i);
}

// A name as the report can show it: control characters as \r, \t or \xNN.
inline std::string Shown(const std::string& s) {
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

inline bool IsElf(const std::string& head) {
  return head.size() >= 4 && head[0] == '\x7F' && head.compare(1, 3, "ELF") == 0;
}

// The ELF machine number this program was built for.
inline constexpr unsigned kOwnMachine =
#if defined(__x86_64__)
    62;
#elif defined(__aarch64__)
    183;
#elif defined(__i386__)
    3;
#elif defined(__arm__)
    40;
#elif defined(__riscv)
    243;
#elif defined(__powerpc64__)
    21;
#else
    0;  // unknown: only the header's shape is judged
#endif

// Why the kernel refused an ELF image it could not run (ENOEXEC).
inline std::string WhyNotElf(const std::string& head) {
  // e_ident: class 1 or 2, data 1 (little) or 2 (big), version 1; then e_type, e_machine.
  if (head.size() < 20 || (head[4] != 1 && head[4] != 2) || (head[5] != 1 && head[5] != 2) ||
      head[6] != 1) {
    return "Bad EXE format: a damaged ELF header";
  }
  const bool little = head[5] == 1;
  const auto byte = [&](size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(head[i]));
  };
  const unsigned type = little ? byte(16) | byte(17) << 8 : byte(17) | byte(16) << 8;
  const unsigned machine = little ? byte(18) | byte(19) << 8 : byte(19) | byte(18) << 8;
  if (kOwnMachine != 0 && machine != kOwnMachine)
    return "Bad EXE format: built for another machine (ELF machine " + std::to_string(machine) +
           ")";
  if (type != 2 && type != 3) return "Bad EXE format: not an executable ELF file";
  return "Bad EXE format: this system cannot run it";
}

// The bytes of a script the system reads for its "#!" line.
inline constexpr size_t kScriptHead = 256;

// Why execv(path) failed with err, as true as the file shows: the interpreter of a script
// rather than "not found" for a file that is there, and so on.
inline std::string WhyExecFailed(const std::string& path, int err) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Reason(errno);  // gone since it was found
  const std::string head = Head(path, kScriptHead);
  const bool script = head.size() >= 2 && head[0] == '#' && head[1] == '!';
  const std::string interp = script ? Interpreter(head) : std::string();
  switch (err) {
    case ENOENT:
      if (script && !interp.empty() && interp.back() == '\r')
        return "Bad #! line: it ends in a carriage return (CRLF line ends)";
      if (script) return "Interpreter not found: " + Shown(interp);
      if (IsElf(head)) return "Program loader not found (the ELF interpreter is missing)";
      return "File not found";
    case EACCES: {
      if (S_ISDIR(st.st_mode)) return "Permission denied: it is a directory";
      if (!S_ISREG(st.st_mode)) return "Permission denied: not a regular file";
      if (access(path.c_str(), X_OK) != 0) return "Permission denied: not executable";
      struct stat is;
      if (script && stat(interp.c_str(), &is) == 0) {
        if (S_ISDIR(is.st_mode))
          return "Permission denied: its interpreter is a directory: " + Shown(interp);
        return "Permission denied: its interpreter cannot be run: " + Shown(interp);
      }
      return "Permission denied (a file system mounted noexec?)";
    }
    case ENOEXEC:
      if (IsElf(head)) return WhyNotElf(head);
      // The system reads 256 bytes of a script: an interpreter's name that runs past them is cut.
      if (script && head.size() == kScriptHead &&
          head.find_first_of(" \t\n", head.find_first_not_of(" \t", 2)) == std::string::npos)
        return "Bad #! line: longer than the " + std::to_string(kScriptHead - 1) +
               " characters the system reads";
      if (script) return "Bad EXE format: its interpreter is no program: " + Shown(interp);
      return "Bad EXE format: neither a program nor a #! script";
    case ELOOP:
      return "Too many levels of #! interpreters or symbolic links";
    case ETXTBSY:
      return "File is busy: it is open for writing";
    case E2BIG:
      return "Argument list too long";
    default:
      return Reason(err);
  }
}

}  // namespace launcher

// Starts request.name from the current directory in this process's place (Host::StartProgram
// for a host that can exec): the entry that stands for the name (launcher::FindProgram: never
// on PATH, never through a shell) is exec'd with argv[0] its own name and the communication
// area in the environment variable BIOS_ICA (32 lowercase hex digits). Just before the exec it
// calls request.before_start, then `host_ready` (the host's own last step: what it presented
// shown, logs flushed), and flushes stdio. Returns only when nothing was started: kNotFound
// for no such entry, kFailed with the reason when the directory could not be read or the exec
// failed (BIOS_ICA is then unset again).
inline StartOutcome StartInPlace(const StartRequest& request,
                                 const std::function<void()>& host_ready = {}) {
  const launcher::Found found = launcher::FindProgram(request.name);
  if (!found.error.empty()) return StartOutcome::Failed(found.error);
  if (found.entry.empty()) return StartOutcome::NotFound();
  std::string entry = found.entry;
  const std::string path = "./" + entry;
  setenv("BIOS_ICA", CommunicationAreaHex(request.communication_area).c_str(), 1);
  if (request.before_start) request.before_start();
  if (host_ready) host_ready();
  std::fflush(nullptr);
  char* argv[] = {entry.data(), nullptr};
  execv(path.c_str(), argv);
  const int err = errno;
  unsetenv("BIOS_ICA");
  return StartOutcome::Failed(launcher::WhyExecFailed(path, err));
}

}  // namespace zp
