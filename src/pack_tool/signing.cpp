#include "pack_tool/signing.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/files.h"
#include "base/format.h"
#include "pack/signature.h"

namespace tolvana {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Result<std::string> publicKeyText(EVP_PKEY* key) {
  unsigned char raw[32];
  size_t len = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key, raw, &len) != 1 || len != sizeof raw) return fail("공개 키를 꺼내지 못했습니다");
  return base64Encode(std::string_view(reinterpret_cast<const char*>(raw), len));
}

Result<std::string> privatePEM(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return fail("개인 키를 PEM 으로 쓰지 못했습니다");
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

// Writes data to a new 0600 file at path: a temporary sibling first, then linked to its name,
// which fails when the name is taken, so an existing file is never replaced.
Status writeNewPrivateFile(const std::string& path, const std::string& data) {
  const std::string tmp = path + ".tolvana-pack.tmp";
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) return fail(sysError("open", tmp, errno));
  Status st;
  if (::fchmod(fd.get(), 0600) != 0) st = fail(sysError("chmod", tmp, errno));
  for (size_t off = 0; st && off < data.size();) {
    ssize_t n = ::write(fd.get(), data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      st = fail(sysError("write", tmp, errno));
    else
      off += static_cast<size_t>(n);
  }
  if (st && ::fsync(fd.get()) != 0) st = fail(sysError("fsync", tmp, errno));
  if (st && ::close(fd.release()) != 0) st = fail(sysError("close", tmp, errno));
  if (st && ::link(tmp.c_str(), path.c_str()) != 0)
    st = fail(errno == EEXIST ? Error(textf("%s: 이미 있는 파일은 덮어쓰지 않습니다", path))
                              : sysError("link", path, errno));
  ::unlink(tmp.c_str());
  return st;
}

Result<Pkey> readPrivateKey(const std::string& keyPath) {
  auto pem = readFile(keyPath);
  if (!pem) return fail(pem.error());
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
  Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) return fail(textf("%s: PEM 개인 키를 읽지 못했습니다", keyPath));
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return fail(textf("%s: Ed25519 키가 아닙니다", keyPath));
  return key;
}

}  // namespace

Result<std::string> generateKeyFile(const std::string& path) {
  if (exists(path)) return fail(textf("%s: 이미 있는 파일은 덮어쓰지 않습니다", path));
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) return fail("키를 만들지 못했습니다");
  auto pub = publicKeyText(key.get());
  if (!pub) return fail(pub.error());
  auto pem = privatePEM(key.get());
  if (!pem) return fail(pem.error());
  if (auto st = writeNewPrivateFile(path, *pem); !st) return fail(st.error());
  return pub;
}

Result<std::string> signWithKeyFile(const std::string& keyPath, std::string_view bytes) {
  auto key = readPrivateKey(keyPath);
  if (!key) return fail(key.error());
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  unsigned char sig[64];
  size_t len = sizeof sig;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key->get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
    return fail(textf("%s: 서명하지 못했습니다", keyPath));
  return base64Encode(std::string_view(reinterpret_cast<const char*>(sig), len)) + "\n";
}

}  // namespace tolvana
