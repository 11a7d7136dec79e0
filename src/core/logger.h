// The run log: every line goes to "TolvanaInstaller.log" (opened once, truncated, 0644, in the
// executable's folder, else in TMPDIR or /tmp) and to standard output, unbuffered, with no
// prefix. When no folder takes the file, lines go to standard output only. Write failures are
// ignored.
#pragma once

#include <string>
#include <vector>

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
  int fd() const { return fd_; }  // the log file's descriptor, -1 without a file
  void close();

 private:
  int fd_ = -1;
  std::string path_;
};

// The folders tried for the log, in order: the folder of exePath (when non-empty), then TMPDIR,
// or "/tmp" when TMPDIR is unset or empty.
std::vector<std::string> logFolderCandidates(const std::string& exePath);

// The absolute path of this process's executable file, links resolved; "" when the system
// cannot name it.
std::string exePath();
// The path of the executable as exePath gives it, from the name the system gave: a relative
// name is made absolute against the working folder after dropping a leading "./", then links
// are resolved (realpath); where that fails, the absolute name stands.
std::string resolveExePath(std::string systemName);

}  // namespace tolvana
