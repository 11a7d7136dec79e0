// Redirects the process's standard input, output and error for the length of a test: input
// comes from a pipe holding the given bytes (then end of input), output and error go to
// anonymous temporary files. Everything comes back when the object goes out of scope.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace tolvana::test {

class StdioCapture {
 public:
  explicit StdioCapture(const std::string& input = "") {
    std::fflush(stdout);
    std::fflush(stderr);
    int p[2];
    if (pipe(p) == 0) {
      size_t off = 0;
      while (off < input.size()) {
        ssize_t n = ::write(p[1], input.data() + off, input.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      ::close(p[1]);
      saved_[0] = dup(0);
      dup2(p[0], 0);
      ::close(p[0]);
    }
    for (int fd = 1; fd <= 2; ++fd) {
      files_[fd] = std::tmpfile();
      saved_[fd] = dup(fd);
      dup2(fileno(files_[fd]), fd);
    }
  }
  ~StdioCapture() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 0; fd <= 2; ++fd) {
      if (saved_[fd] >= 0) {
        dup2(saved_[fd], fd);
        ::close(saved_[fd]);
      }
      if (files_[fd]) std::fclose(files_[fd]);
    }
  }
  StdioCapture(const StdioCapture&) = delete;
  StdioCapture& operator=(const StdioCapture&) = delete;

  std::string out() { return read(1); }
  std::string err() { return read(2); }

 private:
  std::string read(int fd) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::string s;
    char buf[4096];
    ssize_t n;
    off_t pos = 0;
    while ((n = ::pread(fileno(files_[fd]), buf, sizeof buf, pos)) > 0) {
      s.append(buf, static_cast<size_t>(n));
      pos += n;
    }
    return s;
  }
  int saved_[3] = {-1, -1, -1};
  std::FILE* files_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace tolvana::test
