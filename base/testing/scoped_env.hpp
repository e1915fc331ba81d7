#pragma once
// Test support: sets (or clears) an environment variable for one scope and puts
// back what was there before.

#include <cstdlib>
#include <optional>
#include <string>

namespace base::testing {

class ScopedEnv {
 public:
  // Saves the variable; it is restored when the guard ends.
  explicit ScopedEnv(std::string name) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
  }
  // Saves the variable, then sets it to value, or clears it when value is null.
  ScopedEnv(std::string name, const char* value) : ScopedEnv(std::move(name)) {
    if (value) ::setenv(name_.c_str(), value, 1); else ::unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1); else ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace base::testing
