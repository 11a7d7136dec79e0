/*
 * Wraps the POSIX file calls so that failures come back as errors holding the operation, the path
 * and errno. Reads pass through readFd and whole-file writes through writeNew; writeFileVia builds
 * on the latter to replace a file by way of a temporary one, in the order write, flush, rename,
 * flush folder. Flushes all go through flushFd, which consults one process-wide hook that has no
 * lock of its own. TempDir and Fd own a folder and a descriptor and give them up when destroyed.
 */
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/paths.h"

namespace tolvana {

// lstat does not follow links, so a dangling symlink counts as existing. Any lstat failure, such
// as an unsearchable parent folder, reads as false.
bool exists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool isDir(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The type, size and times are those of a link's target and only isSymlink describes the path
// itself, so a link to a folder has both isDir and isSymlink set. A dangling link is an error.
Result<FileInfo> statPath(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return fail(sysError("stat", path, errno));
  FileInfo fi = fileInfoOf(st);
  struct stat lst;
  fi.isSymlink = lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  return fi;
}

FileInfo fileInfoOf(const struct stat& st) {
  FileInfo fi;
  fi.isDir = S_ISDIR(st.st_mode);
  fi.isRegular = S_ISREG(st.st_mode);
  fi.size = st.st_size;
  fi.dev = st.st_dev;
  fi.ino = st.st_ino;
  fi.mtimeNs = mtimeNs(st);
  fi.ctimeNs = ctimeNs(st);
  return fi;
}

// A file replaced by a rename shows another inode, and an edit of equal length shows in the times.
// ctime is compared too because a program can set mtime back but not ctime.
bool sameFileState(const FileInfo& a, const FileInfo& b) {
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtimeNs == b.mtimeNs && a.ctimeNs == b.ctimeNs;
}

// Widened before multiplying so that a 32-bit time_t cannot overflow; 2 s and 5 ns give
// 2000000005.
int64_t mtimeNs(const struct stat& st) {
#ifdef __APPLE__
  return int64_t(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
}

int64_t ctimeNs(const struct stat& st) {
#ifdef __APPLE__
  return int64_t(st.st_ctimespec.tv_sec) * 1000000000 + st.st_ctimespec.tv_nsec;
#else
  return int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (!d) return fail(sysError("open", path, errno));
  std::vector<DirEntry> out;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // removeAll recurses over this list, so letting ".." through would lead it up into the parent.
    if (name == "." || name == "..") continue;
    DirEntry de;
    de.name = name;
    std::string full = path + "/" + name;
    struct stat lst;
    // An entry that vanishes after readdir is still listed, with its type flags left unset.
    if (lstat(full.c_str(), &lst) == 0) {
      de.isSymlink = S_ISLNK(lst.st_mode);
      struct stat st;
      // An entry that is not a link reuses the lstat result and saves a second call. For a
      // dangling link stat fails and neither type flag is set.
      if (de.isSymlink ? stat(full.c_str(), &st) == 0 : (st = lst, true)) {
        de.isDir = S_ISDIR(st.st_mode);
        de.isRegular = S_ISREG(st.st_mode);
      }
    }
    out.push_back(std::move(de));
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

namespace {

Result<std::string> readFd(int fd, const std::string& path, size_t maxBytes) {
  std::string data;
  struct stat st;
  // Opening a folder read-only succeeds on Linux, so it is refused here, even when maxBytes is 0.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return fail(sysError("read", path, EISDIR));
  // The size is only a hint for the buffer: the file may grow, or report 0 as those under /proc
  // do, so the loop reads until the end or the limit.
  if (fstat(fd, &st) == 0 && st.st_size > 0)
    data.reserve(std::min<size_t>(static_cast<size_t>(st.st_size), maxBytes));
  char buf[1 << 16];
  while (data.size() < maxBytes) {
    // With maxBytes 70000 the first read asks for 65536 bytes and, if that is filled, the next for
    // 4464.
    size_t want = std::min(sizeof buf, maxBytes - data.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sysError("read", path, errno));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

// Writes in pieces of at most 1 MiB: one huge write() into the page cache is many times slower
// on Linux than the same bytes written in pieces.
constexpr size_t kWritePiece = 1 << 20;

Status writeAll(int fd, std::string_view data, const std::string& path) {
  size_t off = 0;
  while (off < data.size()) {
    // write may take fewer bytes than offered, so the offset moves by what was taken. Empty data
    // makes no call at all.
    ssize_t n = ::write(fd, data.data() + off, std::min(kWritePiece, data.size() - off));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sysError("write", path, errno));
    }
    off += static_cast<size_t>(n);
  }
  return {};
}

#ifdef F_FULLFSYNC
// On macOS fsync may leave the data in the drive's own cache; this request asks the drive to write
// it out as well.
int fullSync(int fd) { return ::fcntl(fd, F_FULLFSYNC); }
constexpr int (*kFullSync)(int) = fullSync;
#else
constexpr int (*kFullSync)(int) = nullptr;
#endif

// A function-local static is built on first use, so it does not depend on the initialization order
// of other files. An empty hook means real flushes.
FlushHook& flushHook() {
  static FlushHook hook;
  return hook;
}

// A hook replaces the whole flush, fallback included, and must set errno when it fails because
// flushOpen reads it.
int flushFd(int fd) {
  const FlushHook& hook = flushHook();
  return hook ? hook(fd) : flushFdWith(fd, kFullSync, ::fsync);
}

// A file system without any flush (some network and FUSE ones) answers with one of these: the
// write then goes on as it would without flushing.
bool flushUnsupported(int err) {
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
  if (err == EOPNOTSUPP) return true;
#endif
  return err == EINVAL || err == ENOTSUP || err == ENOSYS;
}

Status flushOpen(int fd, const std::string& path) {
  if (flushFd(fd) == 0 || flushUnsupported(errno)) return {};
  return fail(sysError("flush", path, errno));
}

// A folder that the process may write but not open for reading cannot be flushed; the rename
// in it has happened and stands.
Status flushFolder(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == EACCES || errno == EPERM) return {};
    return fail(sysError("open", dir, errno));
  }
  return flushOpen(fd.get(), dir);
}

// Creates or truncates the file (0644) and writes data, flushed to stable storage when asked.
Status writeNew(const std::string& path, std::string_view data, bool flushed) {
  // O_TRUNC empties an existing file at once, so any later failure leaves it short. O_CLOEXEC
  // keeps the descriptor out of programs the process starts.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return fail(sysError("open", path, errno));
  if (auto st = writeAll(fd.get(), data, path); !st) return st;
  if (flushed)
    if (auto st = flushOpen(fd.get(), path); !st) return st;
  // Some file systems report a failed write only at close, so the result is checked. release()
  // hands the number over first, so that the Fd does not close it a second time.
  if (::close(fd.release()) != 0) return fail(sysError("close", path, errno));
  return {};
}

}  // namespace

Result<std::string> readFile(const std::string& path) { return readFilePrefix(path, SIZE_MAX); }

Result<std::string> readFilePrefix(const std::string& path, size_t maxBytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail(sysError("open", path, errno));
  return readFd(fd.get(), path, maxBytes);
}

Status writeFile(const std::string& path, std::string_view data) { return writeNew(path, data, false); }

// The suffix must not be empty, or the target itself would be truncated. Appending it keeps both
// names in one folder and so on one file system, where rename swaps them in a single step. An
// error up to the rename leaves the old file as it was; one from the folder flush comes with the
// new file in place.
Status writeFileVia(const std::string& path, std::string_view data, const std::string& tmpSuffix,
                    Durability durability) {
  const bool flushed = durability == Durability::Flushed;
  std::string tmp = path + tmpSuffix;
  if (auto st = writeNew(tmp, data, flushed); !st) {
    ::unlink(tmp.c_str());
    return st;
  }
  if (auto st = renamePath(tmp, path); !st) {
    ::unlink(tmp.c_str());
    return st;
  }
  // The new name lives in the folder: until the folder is flushed, a power loss can bring back
  // the old name, or none.
  if (flushed) return flushFolder(dirName(path));
  return {};
}

// The result and errno are those of the last call made, so a refused full flush followed by a good
// plain one is a success.
int flushFdWith(int fd, int (*fullSync)(int), int (*plainSync)(int)) {
  if (fullSync && fullSync(fd) == 0) return 0;
  return plainSync(fd);
}

// Returns the previous hook so that the caller can put it back.
FlushHook setFlushHook(FlushHook hook) { return std::exchange(flushHook(), std::move(hook)); }

Status mkdirAll(const std::string& path) {
  if (path.empty()) return fail(sysError("mkdir", path, ENOENT));
  if (isDir(path)) return {};
  std::string parent = dirName(path);
  // dirName returning its own argument, "." or "/" ends the recursion.
  if (parent != path && parent != "." && parent != "/")
    if (auto st = mkdirAll(parent); !st) return st;
  if (::mkdir(path.c_str(), 0755) != 0) {
    int err = errno;
    // Another process may have made the folder since the check above, which is fine; a file of
    // that name remains an error.
    if (err == EEXIST && isDir(path)) return {};
    return fail(sysError("mkdir", path, err));
  }
  return {};
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(sysError("remove", path, errno));
  return {};
}

Status removeAll(const std::string& path) {
  struct stat st;
  // lstat makes a symlink be removed as a link, and the folder it points to is not entered.
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return fail(sysError("lstat", path, errno));
  }
  if (S_ISDIR(st.st_mode)) {
    auto entries = listDir(path);
    if (!entries) return fail(entries.error());
    for (const auto& e : *entries)
      if (auto r = removeAll(path + "/" + e.name); !r) return r;
    // rmdir needs an empty folder, so the entries go first. One that has disappeared meanwhile
    // counts as removed.
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return fail(sysError("remove", path, errno));
    return {};
  }
  return removeFile(path);
}

Status renamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    // Saved first because building the message may change errno.
    int err = errno;
    Error e("rename " + from + " " + to + ": " + std::strerror(err));
    e.sysErrno = err;
    return fail(e);
  }
  return {};
}

Status copyFile(const std::string& from, const std::string& to, unsigned mode) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return fail(sysError("open", from, errno));
  // The mode takes effect only when the file is created, less the umask; an existing file keeps
  // its own.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (!out.valid()) return fail(sysError("open", to, errno));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sysError("read", from, errno));
    }
    if (n == 0) break;
    if (auto st = writeAll(out.get(), std::string_view(buf, static_cast<size_t>(n)), to); !st) return st;
  }
  if (::close(out.release()) != 0) return fail(sysError("close", to, errno));
  return {};
}

std::string tempRoot() { return envOr("TMPDIR", "/tmp"); }

Result<TempDir> TempDir::create(const std::string& prefix) {
  std::string tmpl = join(tempRoot(), prefix + "XXXXXX");
  // mkdtemp replaces the six X in place, so it needs a writable buffer ending in a NUL.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return fail(sysError("mkdtemp", tmpl, errno));
  return TempDir(std::string(buf.data()));
}

TempDir& TempDir::operator=(TempDir&& o) noexcept {
  if (this != &o) {
    if (!path_.empty()) (void)removeAll(path_);
    path_ = std::move(o.path_);
    // A moved-from string has no guaranteed content; left non-empty, it would make the other
    // object's destructor delete the folder now owned here.
    o.path_.clear();
  }
  return *this;
}

TempDir::~TempDir() {
  if (!path_.empty()) (void)removeAll(path_);
}

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void Fd::reset() {
  // 0 is a valid descriptor, so only negative values mean there is nothing to close.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tolvana
