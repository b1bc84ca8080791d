// Tests of loading SDL at run time: a missing, damaged or foreign library, and the real one.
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

}  // namespace
}  // namespace zp::sdl
