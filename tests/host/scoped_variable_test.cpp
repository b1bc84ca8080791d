// Tests of the environment variable set for a scope and put back as it was.
#include "host/sdl/scoped_variable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zp {
namespace {

// Both tests change this one variable of the whole process, so each unsets it before it ends.
constexpr const char* kName = "ZP_SCOPED_VARIABLE_TEST";

// Copies the value out, as a later setenv may change what getenv pointed to. nullopt means unset,
// which keeps it apart from a variable set to nothing.
std::optional<std::string> Read(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
}

TEST(ScopedVariable, SetsForTheScopeThenPutsBackWhatWasThere) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // nullopt: unset
    const char* value;
  };
  const Case cases[] = {
      {"unset before", std::nullopt, "/dev/null"},
      {"set before", std::string("/home/me/.XCompose"), "/dev/null"},
      {"set to nothing before", std::string(""), "/dev/null"},
      {"set to the same value", std::string("/dev/null"), "/dev/null"},
      {"set to nothing in the scope", std::string("x"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) {
      setenv(kName, c.before->c_str(), 1);
    } else {
      // The case before leaves its own `before` value in place, so an unset start has to be made.
      unsetenv(kName);
    }
    {
      // The inner block ends the object's life, and so restores the variable, ahead of the last
      // check.
      const ScopedVariable v(kName, c.value);
      EXPECT_EQ(Read(kName), std::optional<std::string>(c.value));
    }
    EXPECT_EQ(Read(kName), c.before);
  }
  unsetenv(kName);
}

TEST(ScopedVariable, ANameTheEnvironmentRefusesChangesNothing) {
  setenv(kName, "kept", 1);
  {
    // setenv refuses a name with '=' in it. Looking up ZP_SCOPED shows that the name was not split
    // there instead.
    const ScopedVariable v("ZP_SCOPED=BAD", "x");
    EXPECT_EQ(Read("ZP_SCOPED"), std::nullopt);
    EXPECT_EQ(Read(kName), std::optional<std::string>("kept"));
  }
  EXPECT_EQ(Read("ZP_SCOPED"), std::nullopt);
  EXPECT_EQ(Read(kName), std::optional<std::string>("kept"));
  unsetenv(kName);
}

}  // namespace
}  // namespace zp
