// The few file calls that differ between POSIX and Windows, in one place: open flags, the
// temporary file beside a target, flushing to the disk and the atomic replace.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
#include "hostkit/windows_api.h"
#endif

namespace zp::files {

#ifdef _WIN32
// Windows has no close-on-exec (handles are not inherited unless asked), no non-blocking open
// and no symbolic links the game meets; every file is binary, so its bytes are Linux's.
inline constexpr int kCloseOnExec = 0;
inline constexpr int kNoBlock = 0;
inline constexpr int kNoFollow = 0;
inline constexpr int kBinary = O_BINARY;
#else
inline constexpr int kCloseOnExec = O_CLOEXEC;
inline constexpr int kNoBlock = O_NONBLOCK;
inline constexpr int kNoFollow = O_NOFOLLOW;
inline constexpr int kBinary = 0;
#endif

// One write's length: at most 1 GiB, in the type the system's write takes (unsigned on Windows).
#ifdef _WIN32
inline unsigned Chunk(size_t n) { return static_cast<unsigned>(n < (1u << 30) ? n : (1u << 30)); }
#else
inline size_t Chunk(size_t n) { return n < (1u << 30) ? n : (1u << 30); }
#endif

// Makes a new file from `pattern` (ending in XXXXXX, replaced by the name made), open for
// writing, mode 0600, never inherited by a started program. Returns its descriptor or -1 with
// errno set.
inline int MakeTemporary(std::string& pattern) {
#ifdef _WIN32
  // mkstemp here opens the file in binary mode, not inherited.
  return mkstemp(pattern.data());
#else
  return mkostemp(pattern.data(), O_CLOEXEC);
#endif
}

// Flushes the file's data to the disk: 0, or -1 with errno set.
inline int Sync(int fd) {
#ifdef _WIN32
  return _commit(fd);
#else
  return fsync(fd);
#endif
}

// Renames `from` over `to` in one step, replacing a file already there: 0, or -1 with errno set.
inline int Replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // rename() refuses an existing target here; MoveFileEx replaces it atomically on one volume.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  const DWORD err = GetLastError();
  errno = err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ? EACCES
          : err == ERROR_PATH_NOT_FOUND || err == ERROR_FILE_NOT_FOUND ? ENOENT
          : err == ERROR_DISK_FULL                                     ? ENOSPC
                                                                       : EIO;
  return -1;
#else
  return std::rename(from.c_str(), to.c_str());
#endif
}

// A path from the UTF-8 text the game's paths are in (the command line, the environment, the
// known folders), and back: std::filesystem on Windows would read narrow text in another code
// page.
inline std::filesystem::path Path(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);
#endif
}
inline std::string Text(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

}  // namespace zp::files
