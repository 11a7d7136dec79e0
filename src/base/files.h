// File-system helpers on POSIX calls. Every failure comes back as a system Error
// ("open /p: No such file or directory"); nothing throws. Folders are made 0755, files 0644.
// writeFileVia writes through a temporary sibling and a rename, so a reader sees the old or
// the new whole file, never a mix; the temporary file is removed when anything fails. It also
// flushes the file to stable storage before the rename and the folder after it, so that a power
// loss leaves the old or the new file, never an empty one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

struct stat;  // NOLINT(readability-identifier-naming): the system's record

namespace tolvana {

bool exists(const std::string& path);       // an entry of any kind (a dangling link too)
bool isDir(const std::string& path);        // a folder, links followed; false on any error
bool isRegularFile(const std::string& path);  // a regular file, links followed

struct FileInfo {
  bool isDir = false;
  bool isRegular = false;
  bool isSymlink = false;  // from lstat
  int64_t size = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
};
Result<FileInfo> statPath(const std::string& path);  // links followed
// The record of a stat result; isSymlink stays false (a stat record cannot tell).
FileInfo fileInfoOf(const struct stat& st);
// True when both records describe the same state of the same file: device, inode, size,
// modification and status-change time (a rewrite changes at least the last).
bool sameFileState(const FileInfo& a, const FileInfo& b);
// The modification and status-change times of a stat record, in nanoseconds since the epoch.
int64_t mtimeNs(const struct stat& st);
int64_t ctimeNs(const struct stat& st);

struct DirEntry {
  std::string name;
  bool isDir = false;      // links followed
  bool isRegular = false;  // links followed
  bool isSymlink = false;
};
// The entries of a folder without "." and "..", in ascending byte order of names.
Result<std::vector<DirEntry>> listDir(const std::string& path);

Result<std::string> readFile(const std::string& path);
// Reads at most maxBytes from the start of the file.
Result<std::string> readFilePrefix(const std::string& path, size_t maxBytes);
// Creates or truncates the file (0644) and writes data; not atomic.
Status writeFile(const std::string& path, std::string_view data);
// Whether a rewrite waits for stable storage. Player files (launcher profiles, servers.dat,
// options, the optional record) are Flushed; pack downloads, which the check of the next run
// repairs, may stay Cached.
enum class Durability { Flushed, Cached };
// Writes data to path + tmpSuffix, then renames it over path. Flushed: the temporary file is
// flushed before the rename and the folder after it; a failed flush of the file leaves path as
// it was.
Status writeFileVia(const std::string& path, std::string_view data, const std::string& tmpSuffix,
                    Durability durability = Durability::Flushed);

// Flushes an open file or folder to stable storage: fullSync (F_FULLFSYNC on Apple's systems,
// which also empties the drive's cache; nullptr where the system has none), and plainSync
// (fsync) when that is missing or fails. 0, or -1 with errno set.
int flushFdWith(int fd, int (*fullSync)(int), int (*plainSync)(int));
// The flush of every Flushed rewrite, replaceable so that tests can watch when it happens; an
// empty hook restores the system's. Returns the previous hook.
using FlushHook = std::function<int(int fd)>;
FlushHook setFlushHook(FlushHook hook);
Status mkdirAll(const std::string& path);  // with parents, 0755; an existing folder is fine
Status removeFile(const std::string& path);  // a missing file is not an error
Status removeAll(const std::string& path);   // recursive; a missing path is not an error
Status renamePath(const std::string& from, const std::string& to);
// Copies the bytes; the destination is created with mode (before the umask) or truncated. The
// error of closing the destination is the result when the copy itself succeeded.
Status copyFile(const std::string& from, const std::string& to, unsigned mode = 0644);

// A uniquely named folder under TMPDIR (or /tmp) that removes itself with its contents when
// it goes out of scope.
class TempDir {
 public:
  static Result<TempDir> create(const std::string& prefix);
  TempDir(TempDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  TempDir& operator=(TempDir&& o) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  explicit TempDir(std::string p) : path_(std::move(p)) {}
  std::string path_;
};

std::string tempRoot();  // $TMPDIR, or "/tmp"

// A move-only owner of a file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset();
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_ = -1;
};

}  // namespace tolvana
