// Tests of loading SDL at run time: a missing, damaged or foreign library, and the real one.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The table by its members' names (the test calls nothing through it by SDL's names).
#define ZP_SDL_TABLE_ONLY
#include "host/sdl/sdl_library.h"

namespace zp::sdl {
namespace {

// The names of the functions in `f` that are still null.
std::string NullFunctions(const Functions& f) {
  std::string names;
#define ZP_SDL_NULL(name) \
  if (f.name == nullptr) names += std::string(names.empty() ? "" : " ") + #name;
  ZP_SDL_FUNCTIONS(ZP_SDL_NULL)
#undef ZP_SDL_NULL
  return names;
}

// A file of `text` in a fresh temporary folder, removed with the fixture.
class SdlLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/zp_sdl_library.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string File(const char* name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "we");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    files_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(SdlLibraryTest, WhatIsNotSdlIsRefusedWithOneLineAndAnEmptyTable) {
  struct Case {
    const char* what;
    std::string library;
    std::string says;  // how the line starts
    bool names_package;
  };
  const std::string text = File("libSDL2-2.0.so.0", "not a library at all\n");
  const std::string empty = File("empty.so", "");
  const Case cases[] = {
      {"no such library", "libSDL2-none-such.so.0",
       "SDL cannot be loaded (libSDL2-none-such.so.0: cannot open shared object file", true},
      {"a text file", text, "SDL cannot be loaded (" + text + ": ", true},
      {"an empty file", empty, "SDL cannot be loaded (" + empty + ": ", true},
      {"an SDL without all the functions", ZP_PARTIAL_SDL,
       std::string("SDL cannot be loaded: ") + ZP_PARTIAL_SDL + " has no SDL_CreateWindow; ", true},
      {"a library that is not SDL", "libz.so.1",
       "SDL cannot be loaded: libz.so.1 has no SDL_CreateRenderer; ", true},
      {"no name", "", "SDL cannot be loaded: no library named", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Functions f;
    std::string error;
    EXPECT_FALSE(LoadFrom(c.library.c_str(), f, error));
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    if (c.names_package) {
      const std::string end = "the window needs SDL 2.26 or later (libsdl2-2.0-0)";
      EXPECT_TRUE(error.size() >= end.size() &&
                  error.compare(error.size() - end.size(), end.size(), end) == 0)
          << error;
    }
    EXPECT_EQ(NullFunctions(Functions{}), NullFunctions(f)) << "a refused library filled the table";
  }
}

TEST_F(SdlLibraryTest, TheSystemsSdlFillsEveryFunction) {
  Functions f;
  std::string error;
  ASSERT_TRUE(LoadFrom(kLibraryName, f, error)) << error;
  EXPECT_EQ(NullFunctions(f), "");
  // The table calls into the library: a counter that runs without SDL_Init.
  EXPECT_GT(f.SDL_GetPerformanceFrequency(), 0u);
  const Uint64 a = f.SDL_GetPerformanceCounter();
  EXPECT_GE(f.SDL_GetPerformanceCounter(), a);
}

// The file the loaded library of soname `soname` was mapped from ("" when none is loaded), found
// through its function `function`.
std::string LoadedFrom(const char* soname, const char* function) {
  void* h = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return "";
  void* f = dlsym(h, function);
  Dl_info info{};
  const std::string file = f != nullptr && dladdr(f, &info) != 0 && info.dli_fname != nullptr
                               ? info.dli_fname
                               : "(loaded, without " + std::string(function) + ")";
  dlclose(h);
  return file;
}

// Each check runs in a fresh child of its own (the binary run again for the one test), where
// nothing of SDL or PulseAudio was loaded before.
class SdlStandInsDeathTest : public SdlLibraryTest {
 protected:
  void SetUp() override {
    SdlLibraryTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// True when `name` is in the folder of the C library (where Debian keeps PulseAudio's), found
// without loading it.
bool BesideTheCLibrary(const char* name) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&std::fopen), &info) == 0 || info.dli_fname == nullptr)
    return false;
  const std::string libc = info.dli_fname;
  const std::string path = libc.substr(0, libc.rfind('/') + 1) + name;
  return access(path.c_str(), R_OK) == 0;
}

TEST_F(SdlStandInsDeathTest, TheSystemsSdlLoadsOverTheStandInsAndNeverTheirLibraries) {
  EXPECT_EXIT(
      {
        Functions f;
        std::string error;
        if (!LoadOverStandIns(kLibraryName, {PulseStandIn(), DbusStandIn()}, f, error)) {
          std::fprintf(stderr, "not loaded: %s\n", error.c_str());
          std::_Exit(1);
        }
        if (!NullFunctions(f).empty()) std::_Exit(2);
        // The stand-ins answer for the sonames: PulseAudio's functions are theirs, D-Bus has none,
        // and nothing the real ones need (systemd's library) came along.
        const std::string pulse = LoadedFrom("libpulse.so.0", "pa_context_new");
        if (pulse.rfind("/proc/self/fd/", 0) != 0) {
          std::fprintf(stderr, "pa_context_new from '%s'\n", pulse.c_str());
          std::_Exit(3);
        }
        const std::string dbus = LoadedFrom("libdbus-1.so.3", "dbus_bus_get_private");
        if (dbus.rfind("(loaded, without", 0) != 0) {
          std::fprintf(stderr, "dbus_bus_get_private from '%s'\n", dbus.c_str());
          std::_Exit(4);
        }
        if (!LoadedFrom("libsystemd.so.0", "sd_notify").empty()) std::_Exit(5);
        std::_Exit(f.SDL_GetPerformanceFrequency() > 0 ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SdlStandInsDeathTest, ALibraryTheStandInsDoNotSatisfyLoadsWithoutThem) {
  // PulseAudio's simple API needs more of libpulse than the stand-in has: it loads, without
  // the stand-in, and is then refused as no SDL.
  if (!BesideTheCLibrary("libpulse-simple.so.0")) GTEST_SKIP() << "no libpulse-simple.so.0 here";
  EXPECT_EXIT(
      {
        Functions f;
        std::string error;
        if (LoadOverStandIns("libpulse-simple.so.0", {PulseStandIn()}, f, error)) std::_Exit(1);
        const std::string says = "SDL cannot be loaded: libpulse-simple.so.0 has no SDL_";
        if (error.rfind(says, 0) != 0) {
          std::fprintf(stderr, "error: %s\n", error.c_str());
          std::_Exit(2);
        }
        if (LoadedFrom("libpulse.so.0", "pa_context_new").rfind("/proc/self/fd/", 0) == 0)
          std::_Exit(3);  // the stand-in outlived the failure
        std::_Exit(NullFunctions(Functions{}) == NullFunctions(f) ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zp::sdl
