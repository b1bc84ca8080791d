// An environment variable set for a scope and put back as it was (set to its old value, or unset).
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

namespace zp {

// Sets `name` to `value` while it lives; on destruction the variable is as it was before:
// unset when it was unset, else its old value (an empty value included). A name setenv refuses
// (empty, or with '=') leaves the environment untouched. Not for use while other threads read
// the environment.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set_ = Set(name, value);
  }
  ~ScopedVariable() {
    if (!set_) return;
    if (old_) {
      Set(name_.c_str(), old_->c_str());
    } else {
      Unset(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
#ifdef _WIN32
  // Windows has no setenv: an empty value there is the variable unset.
  static bool Set(const char* name, const char* value) { return _putenv_s(name, value) == 0; }
  static void Unset(const char* name) { _putenv_s(name, ""); }
#else
  static bool Set(const char* name, const char* value) { return setenv(name, value, 1) == 0; }
  static void Unset(const char* name) { unsetenv(name); }
#endif
  std::string name_;
  std::optional<std::string> old_;
  bool set_ = false;
};

}  // namespace zp
