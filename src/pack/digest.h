// An expected digest (algorithm and hexadecimal value) with the digest operations on OpenSSL's
// EVP interface. File digests are remembered for the life of the process, keyed by the file's identity
// (device, inode, size, mtime, ctime) and the algorithm: a file whose identity is unchanged is
// not read twice, a file whose identity changed is always digested again.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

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

// Remembers hash as the digest of the regular file at path as it is now (a file just written
// with content of that digest); nothing when hash is empty or path is not a regular file.
void rememberFileDigest(const std::string& path, const Hash& hash);

// Forgets every remembered file digest (tests).
void resetDigestMemo();
// How many digests sumFile took from the memory instead of reading the file (tests).
size_t digestMemoHits();

}  // namespace tolvana
