// Watches the flushes of rewrites to stable storage while it lives (the flush hook of
// base/files): each flushed file or folder is recorded, in order, by its device and inode, and
// the flush itself answers 0 (or what the given callable answers) without touching the disk.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "base/files.h"

namespace tolvana::test {

class FlushRecorder {
 public:
  struct Flush {
    bool isDir = false;
    dev_t dev = 0;
    ino_t ino = 0;
  };

  explicit FlushRecorder(std::function<int(int fd)> answer = {});
  ~FlushRecorder();
  FlushRecorder(const FlushRecorder&) = delete;
  FlushRecorder& operator=(const FlushRecorder&) = delete;

  const std::vector<Flush>& flushes() const { return flushes_; }
  // True when the file now at path was flushed (under its temporary name: a rename keeps the
  // inode) and its folder was flushed after that.
  bool flushedInPlace(const std::string& path) const;
  // True when neither the file now at path nor its folder was ever flushed.
  bool neverFlushed(const std::string& path) const;

 private:
  std::vector<Flush> flushes_;
  FlushHook previous_;
};

}  // namespace tolvana::test
