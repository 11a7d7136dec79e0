// Sets (or unsets) one environment variable for the life of the guard; the previous value, or
// its absence, comes back when the guard goes out of scope.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <optional>
#include <string>

namespace tolvana::test {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    save();
    setenv(name_.c_str(), value.c_str(), 1);
  }
  ScopedEnv(std::string name, std::nullptr_t) : name_(std::move(name)) {
    save();
    unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void save() {
    if (const char* v = getenv(name_.c_str())) old_ = v;
  }
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace tolvana::test
