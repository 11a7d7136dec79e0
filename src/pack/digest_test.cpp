/*
 * Tests the digests of strings and files against known values for "abc", and the reuse of
 * remembered file digests. Reuse is observed through digestMemoHits: the count rises when sumFile
 * answers from memory and stays put when it reads the file. As that memory outlives a single test,
 * the tests that digest files clear it first.
 */
#include "pack/digest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/files.h"
#include "support/abc_digests.h"
#include "support/http_server.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

using test::HttpServer;
using test::TempHome;

using test::kAbcSha1;
using test::kAbcSha256;
using test::kAbcSha512;

// The expected value stays empty, so the result serves for computing digests, not for matchesFile.
Hash algo(const char* a) { return Hash{a, ""}; }

TEST(Hash, AlgorithmsAndCase) {
  EXPECT_EQ(*algo("sha1").sum("abc"), kAbcSha1);
  EXPECT_EQ(*algo("").sum("abc"), kAbcSha256);
  EXPECT_EQ(*algo("SHA256").sum("abc"), kAbcSha256);
  EXPECT_EQ(*algo("Sha512").sum("abc"), kAbcSha512);
  auto md5 = Hash{"md5", "x"}.sum("abc");
  ASSERT_FALSE(md5);
  EXPECT_EQ(md5.error().message(), "설치 정보가 잘못되었습니다(검증 방식 md5). 관리자에게 알려 주세요.");
  EXPECT_EQ(algo("MD5").newHasher().error().message(),
            "설치 정보가 잘못되었습니다(검증 방식 MD5). 관리자에게 알려 주세요.");
}

TEST(Hash, FilesAcrossChunks) {
  TempHome home;
  resetDigestMemo();
  // Larger than two read chunks and not a multiple of one.
  std::string big(2 * 1024 * 1024 + 12345, '\0');
  // The pattern repeats every 251 bytes, which does not divide the 1 MiB chunk: the second chunk
  // starts with 192, the first with 0. A chunk skipped, repeated or swapped would therefore change
  // the digest.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  home.write("big.bin", big);
  for (const char* algo : {"sha1", "sha256", "sha512"}) {
    Hash h{algo, ""};
    // sum takes the whole string in one update, sumFile several, and both must agree.
    EXPECT_EQ(*h.sumFile(home.file("big.bin")), *h.sum(big)) << algo;
  }
  home.write("abc", "abc");
  EXPECT_TRUE((Hash{"sha256", test::upperHex(kAbcSha256)}.matchesFile(home.file("abc"))));
  // A SHA-1 value has 40 digits and cannot equal a SHA-256 digest of 64.
  EXPECT_FALSE((Hash{"sha256", kAbcSha1}.matchesFile(home.file("abc"))));
  EXPECT_FALSE((Hash{"sha256", ""}.matchesFile(home.file("abc"))));  // no digest never matches
  EXPECT_FALSE((Hash{"md5", kAbcSha256}.matchesFile(home.file("abc"))));
  EXPECT_FALSE((Hash{"sha256", kAbcSha256}.matchesFile(home.file("missing"))));
  auto missing = Hash{"sha256", ""}.sumFile(home.file("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + home.file("missing") + ": No such file or directory");
}

void setMtime(const std::string& path, time_t sec) {
  // Sets access and modification time to a whole second. The kernel sets the ctime itself at this
  // call, and utimensat offers no way to choose it.
  struct timespec ts[2] = {{sec, 0}, {sec, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

TEST(DigestMemo, UnchangedFileIsReadOnceAndChangedFileAgain) {
  TempHome home;
  resetDigestMemo();
  const std::string p = home.file("f.txt");
  home.write("f.txt", "abc");
  Hash h{"sha256", ""};
  EXPECT_EQ(*h.sumFile(p), kAbcSha256);
  EXPECT_EQ(digestMemoHits(), 0u);
  EXPECT_EQ(*h.sumFile(p), kAbcSha256);
  EXPECT_EQ(digestMemoHits(), 1u);
  EXPECT_EQ(*algo("sha1").sumFile(p), kAbcSha1);  // another algorithm is its own entry
  // Still 1: the sha1 request found no entry and read the file.
  EXPECT_EQ(digestMemoHits(), 1u);

  // Same size, other content, and the mtime set back to the earlier value: the ctime still
  // differs, so the file is read again.
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  home.write("f.txt", "xyz");
  setMtime(p, st.st_mtime);
  auto again = h.sumFile(p);
  EXPECT_EQ(*again, *h.sum("xyz"));
  EXPECT_EQ(digestMemoHits(), 1u);
  // Touching only the mtime also counts as a change.
  setMtime(p, 1000000);
  EXPECT_EQ(*h.sumFile(p), *h.sum("xyz"));
  EXPECT_EQ(digestMemoHits(), 1u);
  // h.sum works on a string and leaves the count alone; the one new hit comes from matchesFile,
  // which finds the digest stored by the sumFile call above.
  EXPECT_TRUE((Hash{"sha256", *h.sum("xyz")}.matchesFile(p)));
  EXPECT_EQ(digestMemoHits(), 2u);
}

}  // namespace
}  // namespace tolvana
