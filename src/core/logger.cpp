/*
 * Opens the run log beside the executable or in the temporary folder and writes each line to it
 * and to standard output. The executable's path is resolved through links first, so that the log
 * lands beside the real file. A Logger owns its descriptor: moving hands it over, and closing sets
 * it to -1.
 */
#include "core/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "base/files.h"
#include "base/paths.h"
#include "ui/console.h"

namespace tolvana {

namespace {

// write may take only part of the data, so the loop continues from the offset reached; an
// interrupted call is repeated.
void writeAll(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // write failures are ignored
    off += static_cast<size_t>(n);
  }
}

std::string systemExePath() {
#if defined(__APPLE__)
  uint32_t size = 0;
  // The first call only reports the size needed, and the second fills the buffer.
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return "";
  buf.resize(buf.find('\0') == std::string::npos ? buf.size() : buf.find('\0'));
  return buf;
#elif defined(__linux__)
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink cuts a long path without an error, so a completely filled buffer of 4096 bytes is
  // rejected as possibly cut.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
  buf.resize(static_cast<size_t>(n));
  return buf;
#else
  return "";
#endif
}

}  // namespace

std::vector<std::string> logFolderCandidates(const std::string& exe) {
  std::vector<std::string> dirs;
  if (!exe.empty()) dirs.push_back(dirName(exe));
  dirs.push_back(tempRoot());
  return dirs;
}

std::string resolveExePath(std::string p) {
  if (p.empty()) return "";
  if (!isAbsPath(p)) {
    if (p.starts_with("./")) p = p.substr(2);
    p = mustAbs(p);
  }
  // A link to the binary (one in /usr/local/bin, an alias folder) stands for the binary itself:
  // the log goes beside the real file.
  if (char* real = ::realpath(p.c_str(), nullptr)) {
    p = real;
    std::free(real);
  }
  return p;
}

std::string exePath() { return resolveExePath(systemExePath()); }

Logger Logger::open(const std::string& exe) {
  Logger lg;
  for (const auto& dir : logFolderCandidates(exe)) {
    std::string path = join(dir, "TolvanaInstaller.log");
    // The first folder that accepts the file wins. If none does, the logger keeps fd -1 and an
    // empty path.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      lg.fd_ = fd;
      lg.path_ = path;
      break;
    }
  }
  return lg;
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
Logger::Logger(Logger&& o) noexcept : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)) { o.path_.clear(); }

Logger& Logger::operator=(Logger&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
    path_ = std::move(o.path_);
    o.path_.clear();
  }
  return *this;
}

Logger::~Logger() { close(); }

void Logger::log(const std::string& line) {
  std::string out = line + "\n";
  if (fd_ >= 0) writeAll(fd_, out);
  writeStdoutLines(out);
}

LogFn Logger::fn() {
  // Holds this logger's address, so the callable must not be used after the logger is moved or
  // destroyed.
  return [this](const std::string& line) { log(line); };
}

// May be called repeatedly; path() keeps its value afterwards.
void Logger::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tolvana
