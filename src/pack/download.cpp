#include "pack/download.h"

#include "pack/transfers.h"

namespace tolvana {

Status downloadTo(const std::string& url, const std::string& dest, const Hash& hash, int64_t size) {
  Transfers t;
  FileRequest r;
  r.url = url;
  r.dest = dest;
  r.hash = hash;
  r.size = size;
  return t.wait(t.addFile(std::move(r)));
}

}  // namespace tolvana
