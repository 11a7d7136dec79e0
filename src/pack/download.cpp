#include "pack/download.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/strings.h"
#include "pack/http.h"

namespace tolvana {

namespace {

// The folders from dir upwards that do not exist yet, deepest first.
std::vector<std::string> missingFolders(const std::string& dir) {
  std::vector<std::string> out;
  for (std::string d = dir; !d.empty() && d != "." && d != "/" && !exists(d); d = dirName(d)) {
    out.push_back(d);
    if (dirName(d) == d) break;
  }
  return out;
}

}  // namespace

Status downloadTo(const std::string& url, const std::string& dest, const Hash& hash, const ByteProgressFn& onProgress) {
  // One body buffer serves every download of the process: its memory is touched once, for the
  // largest file, instead of being mapped and faulted in afresh for each one. The digest is
  // computed piece by piece as the body arrives, while each piece is still in the cache.
  static std::string buffer;
  std::unique_ptr<Hasher> hasher;
  if (!hash.empty())
    if (auto h = hash.newHasher()) hasher = std::move(*h);
  std::function<void(std::string_view)> feed;
  if (hasher) feed = [&](std::string_view piece) { hasher->update(piece); };
  if (auto st = httpGetInto(url, buffer, feed, onProgress); !st) return fail(st.error());
  const std::string* body = &buffer;
  if (!hash.empty()) {
    Result<std::string> got = hasher ? Result<std::string>(hasher->hexDigest()) : hash.sum(*body);
    if (!got) return fail(got.error());
    if (asciiLower(*got) != asciiLower(hash.hex))
      return fail(
          textf("내려받은 파일이 손상되어 설치하지 않았습니다.\n다시 실행해 보시고, 반복되면 관리자에게 알려 "
                "주세요.\n(검증값 기대 %s / 실제 %s)",
                hash.hex, *got));
  }
  // Folders that this call creates go again when the file cannot be put in place, and
  // writeFileVia removes the ".part" file on failure: the folder then holds what it held before.
  // Pack files are not flushed to stable storage one by one: one lost to a power failure is
  // found and fetched again by the check of the next run.
  const std::vector<std::string> created = missingFolders(dirName(dest));
  auto st = mkdirAll(dirName(dest));
  if (st) st = writeFileVia(dest, *body, ".part", Durability::Cached);
  if (!st) {
    for (const auto& d : created) ::rmdir(d.c_str());  // deepest first; only empty ones go
    return st;
  }
  rememberFileDigest(dest, hash);
  return {};
}

}  // namespace tolvana
