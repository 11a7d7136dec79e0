// The run log: every line goes to "TolvanaInstaller.log" (opened once, truncated, 0644, in the
// executable's folder, else in TMPDIR or /tmp) and to standard output, unbuffered, with no
// prefix. When no folder takes the file, lines go to standard output only. Write failures are
// ignored.
#pragma once

#include <string>

#include "base/log.h"

namespace tolvana {

class Logger {
 public:
  Logger() = default;  // standard output only
  // Tries the folder of exePath (when non-empty), then TMPDIR or "/tmp".
  static Logger open(const std::string& exePath);
  Logger(Logger&& o) noexcept;
  Logger& operator=(Logger&& o) noexcept;
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;
  ~Logger();

  void log(const std::string& line);
  LogFn fn();  // a callable forwarding to log
  const std::string& path() const { return path_; }
  bool hasFile() const { return fd_ >= 0; }
  void close();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace tolvana
