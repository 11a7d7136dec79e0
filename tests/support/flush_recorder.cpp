#include "support/flush_recorder.h"

#include <sys/stat.h>

#include "base/paths.h"

namespace tolvana::test {

namespace {

// The index of the first flush of the entry at path (a folder or not, as asked) at or after
// from; -1 when there is none or path cannot be examined.
long findFlush(const std::vector<FlushRecorder::Flush>& flushes, const std::string& path, bool isDir, size_t from) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  for (size_t i = from; i < flushes.size(); ++i)
    if (flushes[i].isDir == isDir && flushes[i].dev == st.st_dev && flushes[i].ino == st.st_ino) return long(i);
  return -1;
}

}  // namespace

FlushRecorder::FlushRecorder(std::function<int(int fd)> answer) {
  previous_ = setFlushHook([this, answer = std::move(answer)](int fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0) flushes_.push_back({S_ISDIR(st.st_mode), st.st_dev, st.st_ino});
    return answer ? answer(fd) : 0;
  });
}

FlushRecorder::~FlushRecorder() { setFlushHook(std::move(previous_)); }

bool FlushRecorder::flushedInPlace(const std::string& path) const {
  long file = findFlush(flushes_, path, false, 0);
  return file >= 0 && findFlush(flushes_, dirName(path), true, size_t(file) + 1) >= 0;
}

bool FlushRecorder::neverFlushed(const std::string& path) const {
  return findFlush(flushes_, path, false, 0) < 0 && findFlush(flushes_, dirName(path), true, 0) < 0;
}

}  // namespace tolvana::test
