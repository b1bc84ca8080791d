// Screenshots of the window: the pictures folder, timestamped names and the PNG file.
#include "host/sdl/screenshot.h"

#include <fcntl.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/statvfs.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hostkit/files.h"
#include "image/png.h"
#include "platform/types.h"

#ifdef _WIN32
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace zp {

namespace fs = std::filesystem;

namespace {
bool Set(const char* v) { return v != nullptr && *v != '\0'; }
// Takes the name by making the file, so that two screenshots never take the same one.
bool Claim(const std::string& path) {
  // O_EXCL makes the existence check and the creation one step: a name already there fails with
  // EEXIST. What stays behind is an empty file that holds the name until the PNG is written to the
  // same path.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | files::kCloseOnExec | files::kBinary, 0644);
  // errno is still open's here, and SaveScreenshot reads it to choose between the next name and
  // giving up.
  if (fd < 0) return false;
  ::close(fd);
  return true;
}
// Why a missing folder could not be made, found without making anything: its nearest existing
// ancestor is no folder, on a read-only file system, or not writable.
std::string WhyMissing(const fs::path& folder) {
  std::error_code ec;
  fs::path p = folder;
  // Climbs one level a turn: for /a/b/c with only /a there, it stops at /a. The other conditions
  // end the climb at the root, or at the first part of a relative path.
  while (!fs::exists(p, ec) && p.has_relative_path() && p.has_parent_path() && p != p.parent_path())
    p = p.parent_path();
  if (!fs::exists(p, ec)) return std::strerror(ENOENT);
  if (!fs::is_directory(p, ec)) return files::Text(p) + " is not a folder";
#ifndef _WIN32
  struct statvfs vfs {};
  if (::statvfs(p.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0) return std::strerror(EROFS);
  // Making an entry in a folder takes both write and search permission on it.
  if (::access(p.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
#endif
  return std::strerror(ENOENT);
}
}  // namespace

std::string PicturesFolder(const char* xdg_pictures_dir, const char* home) {
  std::error_code ec;
  if (Set(xdg_pictures_dir)) {
    // A failure is not reported here: the folder is returned all the same, and the save then fails
    // with ENOENT, which WhyMissing explains.
    fs::create_directories(files::Path(xdg_pictures_dir), ec);
    return xdg_pictures_dir;
  }
  if (Set(home)) {
    const fs::path pictures = files::Path(home) / "Pictures";
    if (fs::is_directory(pictures, ec)) return files::Text(pictures);
  }
  return ".";
}

#ifdef _WIN32
std::string UserPicturesFolder() {
  PWSTR wide = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &wide))) {
    // With length -1 the count includes the closing null, so 1 means an empty path and 0 a failed
    // conversion.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
      folder.resize(static_cast<size_t>(n));
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, folder.data(), n, nullptr, nullptr);
      folder.resize(static_cast<size_t>(n - 1));
    }
  }
  CoTaskMemFree(wide);
  return folder.empty() ? PicturesFolder(nullptr, std::getenv("USERPROFILE")) : folder;
}
#endif

// tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as 200001. With n = 1 the name
// has no suffix.
std::string ScreenshotName(const std::tm& t, int n) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::string name = std::string("zephorandule-") + stamp;
  if (n >= 2) name += "-" + std::to_string(n);
  return name + ".png";
}

std::string SaveScreenshot(const uint32_t* pixels, int w, int h, const std::string& folder,
                           const std::tm& t, std::string& error) {
  if (pixels == nullptr || w <= 0 || h <= 0) {
    error = "nothing shown yet";
    return "";
  }
  std::string path;
  // Only EEXIST leads to another turn: with the plain name and "-2" taken, n = 3 claims "-3". The
  // search gives up once n = 1000 is taken too.
  for (int n = 1;; ++n) {
    path = files::Text(files::Path(folder) / ScreenshotName(t, n));
    if (Claim(path)) break;
    // Kept at once, since building the messages below may change errno.
    const int err = errno;
    if (err == ENOENT) {
      error = "cannot make the folder " + folder + ": " + WhyMissing(files::Path(folder));
      return "";
    }
    if (err != EEXIST || n >= 1000) {
      error = path + ": " + std::strerror(err);
      return "";
    }
  }
  // The text screen's 720x400 pixels are shown at 4:3: each one 20 wide for 27 high.
  const PixelAspect aspect =
      w == kTextPixelWidth && h == kTextPixelHeight ? PixelAspect{20, 27} : PixelAspect{};
  if (!WritePng({w, h, pixels}, path, &error, aspect)) {
    std::error_code ec;
    // The claimed file would otherwise stay behind empty or half written. The separate ec keeps a
    // failed removal from throwing or replacing the reason in `error`.
    fs::remove(path, ec);
    return "";
  }
  return path;
}

}  // namespace zp
