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
    set_ = setenv(name, value, 1) == 0;
  }
  ~ScopedVariable() {
    if (!set_) return;
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
  bool set_ = false;
};

}  // namespace zp
