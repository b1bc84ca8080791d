// Handing the machine over to another program: find it, pass the communication area, exec.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/machine.h"

namespace zp {

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The entry of the current directory that stands for `name`: NAME.EXE in any case first,
// then a file named exactly `name`. Empty when there is none.
std::string FindProgram(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  DIR* dir = opendir(".");
  if (!dir) return {};
  std::string exe, exact;
  while (dirent* e = readdir(dir)) {
    std::string entry = e->d_name;
    if (exe.empty() && SameIgnoringCase(entry, name + ".EXE")) exe = entry;
    if (entry == name) exact = entry;
  }
  closedir(dir);
  return exe.empty() ? exact : exe;
}

// Why the file cannot be started, or empty when it can: a regular, executable file that the
// kernel can run directly (an ELF image or a script with a #! line).
std::string WhyNotStartable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "File not found";
  if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) return "Permission denied";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "Path/File access error";
  unsigned char head[4] = {};
  ssize_t n = read(fd, head, sizeof head);
  close(fd);
  bool elf = n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
  bool script = n >= 2 && head[0] == '#' && head[1] == '!';
  if (!elf && !script) return "Bad file mode";
  return {};
}

}  // namespace

void Machine::StartProgram(const std::string& name) {
  std::string entry = FindProgram(name);
  if (entry.empty()) FatalError("File not found");
  std::string path = "./" + entry;
  std::string why = WhyNotStartable(path);
  if (!why.empty()) FatalError(why);
  setenv("BIOS_ICA", bios_.CommunicationAreaHex().c_str(), 1);
  host_.Shutdown();
  std::fflush(nullptr);
  char* argv[] = {entry.data(), nullptr};
  execv(path.c_str(), argv);
  // Only a race with the checks above gets here; the window is gone, so say it on stderr.
  std::fprintf(stderr, "zephorandule: cannot start %s: %s\n", entry.c_str(), std::strerror(errno));
  throw ProgramExit{1};
}

}  // namespace zp
