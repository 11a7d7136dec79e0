/*
 * Computes SHA digests of byte strings and files through OpenSSL's EVP calls, and keeps finished
 * file digests in a process-wide map so that an unchanged file need not be read again.
 * Hash::newHasher picks the algorithm; sum and sumFile feed the hasher it returns and take the
 * hexadecimal result. sumFile asks the map first and stores what it had to compute, while
 * rememberFileDigest adds an entry without reading the file. matchesFile builds on sumFile.
 */
#include "pack/digest.h"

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
#include "base/strings.h"

namespace tolvana {

namespace {

constexpr size_t kChunk = size_t(1) << 20;

// The name under which a digest is remembered: empty means sha256.
std::string algoKey(const std::string& algo) {
  // "SHA256", "sha256" and "" all give the key "sha256" and so share one entry.
  std::string a = asciiLower(algo);
  return a.empty() ? std::string("sha256") : a;
}

class EvpHasher : public Hasher {
 public:
  explicit EvpHasher(const EVP_MD* md) : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, md, nullptr); }
  ~EvpHasher() override { EVP_MD_CTX_free(ctx_); }
  // The destructor frees ctx_, so a copy would free the same context twice.
  EvpHasher(const EvpHasher&) = delete;
  EvpHasher& operator=(const EvpHasher&) = delete;
  void update(std::string_view bytes) override { EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()); }
  std::string hexDigest() override {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // This ends the computation: hexDigest is called once, after the last update.
    EVP_DigestFinal_ex(ctx_, md, &n);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (unsigned i = 0; i < n; ++i) {
      // High nibble first: the byte 0xA7 becomes "a7".
      out += hex[md[i] >> 4];
      out += hex[md[i] & 15];
    }
    return out;
  }

 private:
  EVP_MD_CTX* ctx_;
};

using MemoKey = std::tuple<uint64_t, uint64_t, int64_t, int64_t, int64_t, std::string>;

struct DigestMemo {
  std::map<MemoKey, std::string> digests;
  size_t hits = 0;
};

DigestMemo& memo() {
  static DigestMemo m;
  return m;
}

// The memory is keyed by the file's state (sameFileState) and the algorithm.
MemoKey memoKey(const FileInfo& id, const std::string& algo) {
  return MemoKey(static_cast<uint64_t>(id.dev), static_cast<uint64_t>(id.ino), id.size, id.mtimeNs, id.ctimeNs,
                 algoKey(algo));
}

// The pointer leads into the map and dangles after resetDigestMemo, so sumFile copies the string
// at once. Each find counts as a hit.
const std::string* memoLookup(const FileInfo& id, const std::string& algo) {
  auto& m = memo();
  auto it = m.digests.find(memoKey(id, algo));
  if (it == m.digests.end()) return nullptr;
  ++m.hits;
  return &it->second;
}

void memoStore(const FileInfo& id, const std::string& algo, const std::string& hex) {
  // Lower case, so a remembered digest looks the same as one from hexDigest, even when the caller
  // gave it in upper case.
  memo().digests[memoKey(id, algo)] = asciiLower(hex);
}

// False for anything but a regular file; sumFile then reads without using the map.
bool fstatIdentity(int fd, FileInfo* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *out = fileInfoOf(st);
  return true;
}

}  // namespace

void resetDigestMemo() { memo() = DigestMemo{}; }

size_t digestMemoHits() { return memo().hits; }

Result<std::unique_ptr<Hasher>> Hash::newHasher() const {
  // Only this copy is lowered; the error message quotes algo as it was given.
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
  FileInfo before;
  bool known = fstatIdentity(fd.get(), &before);
  if (known)
    if (const std::string* hex = memoLookup(before, algo)) return *hex;
  std::vector<char> buf(kChunk);
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      // A signal interrupted the read before any data came; the same read is tried again.
      if (errno == EINTR) continue;
      return fail(sysError("read", path, errno));
    }
    if (n == 0) break;
    (*h)->update(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
  std::string hex = (*h)->hexDigest();
  FileInfo after;
  if (known && fstatIdentity(fd.get(), &after) && sameFileState(after, before)) memoStore(before, algo, hex);
  return hex;
}

bool Hash::matchesFile(const std::string& path) const {
  if (hex.empty()) return false;
  auto got = sumFile(path);
  // An error from sumFile, such as a missing file or an unknown algorithm, counts as no match.
  return got && asciiLower(*got) == asciiLower(hex);
}

// The content is not checked against hash here, so the caller must already have verified it.
void rememberFileDigest(const std::string& path, const Hash& hash) {
  if (hash.empty()) return;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) memoStore(fileInfoOf(st), hash.algo, hash.hex);
}

}  // namespace tolvana
