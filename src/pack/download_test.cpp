#include "pack/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/files.h"
#include "support/abc_digests.h"
#include "support/flush_recorder.h"
#include "support/http_server.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

using test::HttpServer;
using test::TempHome;

using test::kAbcSha1;
using test::kAbcSha256;

struct Download : ::testing::Test {
  TempHome home;
  HttpServer srv;
  std::string dest = home.file("game/mods/a.jar");
  void SetUp() override { resetDigestMemo(); }
  bool partExists() const { return exists(dest + ".part"); }
};

TEST_F(Download, CheckedBodyLandsAndIsRemembered) {
  srv.serve("/a.jar", "abc");
  // The folder does not exist yet; an upper-case expected digest matches. A pack file is not
  // held up by flushes to stable storage.
  test::FlushRecorder flushes;
  ASSERT_TRUE(downloadTo(srv.url("/a.jar"), dest, Hash{"sha256", test::upperHex(kAbcSha256)}));
  EXPECT_TRUE(flushes.neverFlushed(dest));
  EXPECT_TRUE(flushes.flushes().empty());
  EXPECT_EQ(test::slurp(dest), "abc");
  EXPECT_FALSE(partExists());
  struct stat st;
  ASSERT_EQ(stat(home.file("game/mods").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The check after the download does not read the file again.
  EXPECT_TRUE((Hash{"sha256", kAbcSha256}.matchesFile(dest)));
  EXPECT_EQ(digestMemoHits(), 1u);
}

TEST_F(Download, ExistingDestinationReplacedOnlyByCheckedCopy) {
  home.write("game/mods/a.jar", "old");
  srv.serve("/a.jar", "abc");
  srv.serve("/bad.jar", "abd");
  srv.status("/gone.jar", 404, "not here");
  srv.dropAfter("/drop.jar", std::string(100000, 'x'), 5000);

  auto bad = downloadTo(srv.url("/bad.jar"), dest, Hash{"sha256", test::upperHex(kAbcSha256)});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "내려받은 파일이 손상되어 설치하지 않았습니다.\n다시 실행해 보시고, 반복되면 관리자에게 알려 주세요.\n"
            "(검증값 기대 " +
                test::upperHex(kAbcSha256) + " / 실제 " + *Hash{}.sum("abd") + ")");
  auto gone = downloadTo(srv.url("/gone.jar"), dest, Hash{});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "HTTP 404 (" + srv.url("/gone.jar") + ")");
  EXPECT_FALSE(downloadTo(srv.url("/drop.jar"), dest, Hash{}));
  auto md5 = downloadTo(srv.url("/a.jar"), dest, Hash{"md5", "900150983cd24fb0d6963f7d28e17f72"});
  ASSERT_FALSE(md5);
  EXPECT_EQ(md5.error().message(), "설치 정보가 잘못되었습니다(검증 방식 md5). 관리자에게 알려 주세요.");
  EXPECT_EQ(test::slurp(dest), "old");
  EXPECT_FALSE(partExists());

  ASSERT_TRUE(downloadTo(srv.url("/a.jar"), dest, Hash{"sha256", kAbcSha256}));
  EXPECT_EQ(test::slurp(dest), "abc");
  // Without a digest the body is taken unchecked.
  ASSERT_TRUE(downloadTo(srv.url("/bad.jar"), dest, Hash{}));
  EXPECT_EQ(test::slurp(dest), "abd");
  EXPECT_FALSE(partExists());
}

TEST_F(Download, MismatchWritesNothing) {
  srv.serve("/bad.jar", "abd");
  EXPECT_FALSE(downloadTo(srv.url("/bad.jar"), dest, Hash{"sha1", kAbcSha1}));
  EXPECT_FALSE(exists(dest));
  EXPECT_FALSE(partExists());
  EXPECT_FALSE(exists(home.file("game")));
}

TEST_F(Download, FailedWriteOrRenameLeavesNoPartFile) {
  srv.serve("/a.jar", "abc");
  // The destination is a folder with content: the rename fails, the ".part" file goes again.
  home.write("game/mods/a.jar/inner.txt", "keep");
  auto r = downloadTo(srv.url("/a.jar"), dest, Hash{"sha256", kAbcSha256});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message().rfind("rename " + dest + ".part " + dest + ": ", 0), 0u) << r.error().message();
  EXPECT_FALSE(partExists());
  EXPECT_EQ(home.read("game/mods/a.jar/inner.txt"), "keep");

  // A name that fits but is too long with ".part" appended: nothing is created.
  std::string longDest = home.file("game/" + std::string(252, 'n'));
  EXPECT_FALSE(downloadTo(srv.url("/a.jar"), longDest, Hash{}));
  EXPECT_FALSE(exists(longDest));
  auto list = listDir(home.file("game"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].name, "mods");

  // The file cannot be written in a folder that this call created: the folder goes again.
  EXPECT_FALSE(downloadTo(srv.url("/a.jar"), home.file("game/new/deeper/" + std::string(252, 'n')), Hash{}));
  EXPECT_FALSE(exists(home.file("game/new")));

  // The parent of the destination is a file: the folder cannot be created.
  home.write("plain", "x");
  EXPECT_FALSE(downloadTo(srv.url("/a.jar"), home.file("plain/sub/a.jar"), Hash{}));
  EXPECT_EQ(home.read("plain"), "x");
}

}  // namespace
}  // namespace tolvana
