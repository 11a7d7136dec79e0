// An expected digest (algorithm and hexadecimal value) with the digest operations on OpenSSL's
// EVP interface, and downloadTo: the verified download that holds the body in memory, checks
// it, and only then writes dest + ".part" and renames it over dest. On any failure dest is left
// as it was and no ".part" file remains.
// File digests are remembered for the life of the process, keyed by the file's identity
// (device, inode, size, mtime, ctime) and the algorithm: a file whose identity is unchanged is
// not read twice, a file whose identity changed is always digested again.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "pack/http.h"

namespace tolvana {

class Hasher {
 public:
  virtual ~Hasher() = default;
  virtual void update(std::string_view bytes) = 0;
  virtual std::string hexDigest() = 0;  // lower case
};

struct Hash {
  std::string algo;  // "sha1", "sha256", "sha512" in any case; empty means sha256
  std::string hex;   // expected digest, any case; empty means none given

  bool empty() const { return hex.empty(); }
  Result<std::unique_ptr<Hasher>> newHasher() const;
  Result<std::string> sum(std::string_view bytes) const;
  Result<std::string> sumFile(const std::string& path) const;
  bool matchesFile(const std::string& path) const;
};

// Fetches url with httpGet, checks the body against hash (unchecked when hash is empty), then
// creates the parent folders (0755), writes dest + ".part" (0644) and renames it over dest.
// onProgress, when given, follows the transfer's bytes.
Status downloadTo(const std::string& url, const std::string& dest, const Hash& hash,
                  const ByteProgressFn& onProgress = nullptr);

// Forgets every remembered file digest (tests).
void resetDigestMemo();
// How many digests sumFile took from the memory instead of reading the file (tests).
size_t digestMemoHits();

}  // namespace tolvana
