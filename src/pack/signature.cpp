/*
 * Decodes base64 keys and signature texts and checks Ed25519 signatures with OpenSSL.
 * checkSignatureOf parses the key setting, fetches the signature text and passes both to
 * verifySignature, which checks the decoded length before it tries the keys in turn. Keys and
 * signatures go through the same strict decoder, so callers trim white space first. Nothing is
 * kept between calls.
 */
#include "pack/signature.h"

#include <openssl/evp.h>

#include <memory>

#include "base/format.h"
#include "base/strings.h"
#include "pack/http.h"

namespace tolvana {

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool verifiesWith(const std::string& key, std::string_view body, const std::string& sig) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()), key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  // The digest argument stays null because Ed25519 does its own hashing; for the same reason the
  // whole body is passed in one call below.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Only 1 means a match. A mismatch gives 0 and other errors may be negative, so a plain truth
  // test would accept some failures.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(body.data()), body.size()) == 1;
}

bool base64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes. The NUL that EVP_EncodeBlock adds falls
  // on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  bool ok = text.size() % 4 == 0;
  // EVP_DecodeBlock itself skips white space at the ends, so every character before the padding is
  // checked here first.
  for (size_t i = 0; ok && i < text.size() - pad; ++i) ok = base64Char(text[i]);
  if (!ok) return fail("base64 형식이 아닙니다");
  // "YQ==" gives room for 3 bytes; taking off its padding of 2 leaves the single byte "a".
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return fail("base64 형식이 아닙니다");
  out.resize(static_cast<size_t>(n) - pad);  // EVP_DecodeBlock counts the padding as zero bytes
  return out;
}

Result<std::vector<std::string>> parsePublicKeys(std::string_view setting) {
  std::vector<std::string> keys;
  size_t i = 0;
  // With "<=" an empty setting or a trailing comma gives one last empty piece, which is skipped; i
  // then passes the end.
  while (i <= setting.size()) {
    size_t k = setting.find(',', i);
    if (k == std::string_view::npos) k = setting.size();
    std::string_view piece = trimSpace(setting.substr(i, k - i));
    i = k + 1;
    if (piece.empty()) continue;
    auto raw = base64Decode(piece);
    if (!raw || raw->size() != kKeyBytes)
      return fail(textf("공개 키 %q 가 Ed25519 공개 키(32바이트의 base64)가 아닙니다", piece));
    keys.push_back(std::move(*raw));
  }
  return keys;
}

Status verifySignature(std::string_view body, std::string_view sigText, const std::vector<std::string>& keys) {
  auto sig = base64Decode(trimSpace(sigText));
  if (!sig) return fail(errorf("서명이 %w", sig.error()));
  if (sig->size() != kSignatureBytes)
    return fail(textf("서명 길이가 %d바이트입니다(64바이트여야 합니다)", sig->size()));
  // An empty key list skips the loop and ends in the error below.
  for (const std::string& key : keys)
    if (verifiesWith(key, body, *sig)) return {};
  return fail("어느 키로도 서명이 맞지 않습니다");
}

Status checkSignatureOf(const std::string& url, std::string_view body, std::string_view keySetting) {
  // Parsed before the fetch, so a malformed setting fails without a request.
  auto keys = parsePublicKeys(keySetting);
  if (!keys) return fail(keys.error());
  auto sig = httpGet(url + ".sig");
  if (!sig) return fail(sig.error());
  return verifySignature(body, *sig, *keys);
}

}  // namespace tolvana
