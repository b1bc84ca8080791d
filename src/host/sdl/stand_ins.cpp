// Loading the stand-in libraries from the executable's own bytes (host/sdl/stand_ins.h).
#include "host/sdl/stand_ins.h"

#ifdef __linux__
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#endif

namespace zp::sdl {

extern const unsigned char kPulseStandIn[];
extern const size_t kPulseStandInSize;
extern const unsigned char kDbusStandIn[];
extern const size_t kDbusStandInSize;

StandIn PulseStandIn() { return {"libpulse.so.0", kPulseStandIn, kPulseStandInSize}; }
StandIn DbusStandIn() { return {"libdbus-1.so.3", kDbusStandIn, kDbusStandInSize}; }

#ifdef __linux__
namespace {
// A sealed memfd holding the stand-in's bytes, or -1.
int MemoryFile(const StandIn& s) {
  const int fd = memfd_create(s.soname, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < s.size) {
    const ssize_t n = write(fd, s.bytes + done, s.size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done != s.size) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}
}  // namespace

std::vector<void*> LoadStandIns(const std::vector<StandIn>& which) {
  // The loader knows a library by its path as well as its soname: every descriptor stays open
  // until all are loaded, so that no two stand-ins share a /proc/self/fd path.
  std::vector<void*> handles;
  std::vector<int> fds;
  for (const StandIn& s : which) {
    const int fd = MemoryFile(s);
    if (fd < 0) continue;
    fds.push_back(fd);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) handles.push_back(h);
  }
  for (int fd : fds) close(fd);  // the mappings keep what the loader needs
  return handles;
}

void UnloadStandIns(std::vector<void*>& handles) {
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) dlclose(*it);
  handles.clear();
}
#else
std::vector<void*> LoadStandIns(const std::vector<StandIn>&) { return {}; }
void UnloadStandIns(std::vector<void*>& handles) { handles.clear(); }
#endif

}  // namespace zp::sdl
