#include "pack/hash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <tuple>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/strings.h"
#include "pack/http.h"

namespace tolvana {

namespace {

constexpr size_t kChunk = size_t(1) << 20;

// The name under which a digest is remembered: empty means sha256.
std::string algoKey(const std::string& algo) {
  std::string a = asciiLower(algo);
  return a.empty() ? std::string("sha256") : a;
}

class EvpHasher : public Hasher {
 public:
  explicit EvpHasher(const EVP_MD* md) : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, md, nullptr); }
  ~EvpHasher() override { EVP_MD_CTX_free(ctx_); }
  EvpHasher(const EvpHasher&) = delete;
  EvpHasher& operator=(const EvpHasher&) = delete;
  void update(std::string_view bytes) override { EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()); }
  std::string hexDigest() override {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_, md, &n);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (unsigned i = 0; i < n; ++i) {
      out += hex[md[i] >> 4];
      out += hex[md[i] & 15];
    }
    return out;
  }

 private:
  EVP_MD_CTX* ctx_;
};

// What identifies one state of one file: a rewrite changes at least its ctime.
struct FileIdentity {
  uint64_t dev = 0;
  uint64_t ino = 0;
  int64_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  auto tie() const { return std::tie(dev, ino, size, mtimeNs, ctimeNs); }
  bool operator==(const FileIdentity& o) const { return tie() == o.tie(); }
};

FileIdentity identityOf(const struct stat& st) {
  FileIdentity id;
  id.dev = static_cast<uint64_t>(st.st_dev);
  id.ino = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<int64_t>(st.st_size);
  id.mtimeNs = mtimeNs(st);
  id.ctimeNs = ctimeNs(st);
  return id;
}

using MemoKey = std::tuple<uint64_t, uint64_t, int64_t, int64_t, int64_t, std::string>;

struct DigestMemo {
  std::map<MemoKey, std::string> digests;
  size_t hits = 0;
};

DigestMemo& memo() {
  static DigestMemo m;
  return m;
}

MemoKey memoKey(const FileIdentity& id, const std::string& algo) {
  return MemoKey(id.dev, id.ino, id.size, id.mtimeNs, id.ctimeNs, algoKey(algo));
}

const std::string* memoLookup(const FileIdentity& id, const std::string& algo) {
  auto& m = memo();
  auto it = m.digests.find(memoKey(id, algo));
  if (it == m.digests.end()) return nullptr;
  ++m.hits;
  return &it->second;
}

void memoStore(const FileIdentity& id, const std::string& algo, const std::string& hex) {
  memo().digests[memoKey(id, algo)] = asciiLower(hex);
}

bool fstatIdentity(int fd, FileIdentity* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *out = identityOf(st);
  return true;
}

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

void resetDigestMemo() { memo() = DigestMemo{}; }

size_t digestMemoHits() { return memo().hits; }

Result<std::unique_ptr<Hasher>> Hash::newHasher() const {
  std::string a = asciiLower(algo);
  const EVP_MD* md = nullptr;
  if (a.empty() || a == "sha256")
    md = EVP_sha256();
  else if (a == "sha1")
    md = EVP_sha1();
  else if (a == "sha512")
    md = EVP_sha512();
  else
    return fail(textf("설치 정보가 잘못되었습니다(검증 방식 %s). 관리자에게 알려 주세요.", algo));
  return std::unique_ptr<Hasher>(new EvpHasher(md));
}

Result<std::string> Hash::sum(std::string_view bytes) const {
  auto h = newHasher();
  if (!h) return fail(h.error());
  (*h)->update(bytes);
  return (*h)->hexDigest();
}

Result<std::string> Hash::sumFile(const std::string& path) const {
  auto h = newHasher();
  if (!h) return fail(h.error());
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail(sysError("open", path, errno));
  // The identity is taken before reading; the digest is remembered only when the file still
  // has it afterwards, so a file changed while it was read is never remembered.
  FileIdentity before;
  bool known = fstatIdentity(fd.get(), &before);
  if (known)
    if (const std::string* hex = memoLookup(before, algo)) return *hex;
  std::vector<char> buf(kChunk);
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sysError("read", path, errno));
    }
    if (n == 0) break;
    (*h)->update(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
  std::string hex = (*h)->hexDigest();
  FileIdentity after;
  if (known && fstatIdentity(fd.get(), &after) && after == before) memoStore(before, algo, hex);
  return hex;
}

bool Hash::matchesFile(const std::string& path) const {
  if (hex.empty()) return false;
  auto got = sumFile(path);
  return got && asciiLower(*got) == asciiLower(hex);
}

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
  if (!hash.empty()) {
    struct stat fst;
    if (::stat(dest.c_str(), &fst) == 0 && S_ISREG(fst.st_mode)) memoStore(identityOf(fst), hash.algo, hash.hex);
  }
  return {};
}

}  // namespace tolvana
