// A new, empty folder of the test's own: under /tmp with mkdtemp on POSIX, in the temporary
// folder on Windows (which has no mkdtemp).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#ifdef _WIN32
#include <process.h>
#endif

namespace zp::test {

// The folder made, named `prefix` and a unique ending; empty when none could be made.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
#ifdef _WIN32
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  static unsigned counter = 0;
  for (int tries = 0; tries < 1000; ++tries) {
    const std::filesystem::path dir =
        base / (prefix + "-" + std::to_string(_getpid()) + "-" + std::to_string(++counter));
    if (std::filesystem::create_directory(dir, ec)) return dir;
  }
  return {};
#else
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return {};
  return tmpl;
#endif
}

}  // namespace zp::test
