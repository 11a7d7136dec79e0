#include "pack/hash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/files.h"
#include "base/format.h"

namespace tolvana {

namespace {

std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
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

}  // namespace

Result<std::unique_ptr<Hasher>> Hash::newHasher() const {
  std::string a = lower(Algo);
  const EVP_MD* md = nullptr;
  if (a.empty() || a == "sha256") md = EVP_sha256();
  else if (a == "sha1") md = EVP_sha1();
  else if (a == "sha512") md = EVP_sha512();
  else return fail(format("설치 정보가 잘못되었습니다(검증 방식 %s). 관리자에게 알려 주세요.", Algo));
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
  std::vector<char> buf(1 << 20);
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sysError("read", path, errno));
    }
    if (n == 0) break;
    (*h)->update(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
  return (*h)->hexDigest();
}

bool Hash::matchesFile(const std::string& path) const {
  if (Hex.empty()) return false;
  auto got = sumFile(path);
  return got && lower(*got) == lower(Hex);
}

}  // namespace tolvana
