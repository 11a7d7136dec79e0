/*
 * Tests the options merge from the manifest entry to the bytes on disk, with a local HTTP server
 * handing out the pack's file. Most tests go through Fixture: pack serves a body and builds the
 * manifest, merge runs mergeOptionsFile, and the log lines are collected for comparison. The last
 * two tests call the atomic write and the line parsing directly. File contents, returned counts
 * and report lines are matched exactly, so a change of wording in the reports breaks these tests.
 */
#include "gamedir/options_merge.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/paths.h"
#include "pack/digest.h"
#include "support/flush_recorder.h"
#include "support/http_server.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

// Holds one player's home, the server and the collected report lines. home must stay declared
// before path, whose initialiser uses it. log captures this, so a copied Fixture would still
// report into the original's lines.
struct Fixture {
  test::TempHome home;
  test::HttpServer srv;
  std::string path = home.file("game/options.txt");
  std::vector<std::string> lines;
  LogFn log = [this](const std::string& l) { lines.push_back(l); };

  // Idle connections are closed at once, so that the server stops without waiting for them.
  Fixture() { srv.raw().set_keep_alive_timeout(0); }

  // A manifest whose options.txt is served with body, carrying its sha256 unless told not to.
  Manifest pack(const std::string& body, bool withDigest = true) {
    srv.serve("/options.txt", body);
    File f;
    f.path = "options.txt";
    f.url = srv.url("/options.txt");
    // The Hash with empty hex only names the algorithm; sum computes the digest of body, so the
    // served file passes the check.
    if (withDigest) f.sha256 = *Hash{"sha256", ""}.sum(body);
    Manifest m;
    m.files.push_back(f);
    return m;
  }
  Result<int64_t> merge(const Manifest& m) { return mergeOptionsFile(m, path, log); }
};

TEST(OptionsMerge, AppendsMissingKeysOnly) {
  struct Case {
    const char* what;
    std::string player, pack, want;
    int64_t count;
    std::string added;  // the lines named in the report
  } cases[] = {
      {"same key bound otherwise", "version:3465\nkey_key.jump:key.keyboard.space\nfov:0.5\n",
       "key_key.jump:key.keyboard.w\nkey_key.tolvana.map:key.keyboard.m\n",
       "version:3465\nkey_key.jump:key.keyboard.space\nfov:0.5\nkey_key.tolvana.map:key.keyboard.m\n", 1,
       "key_key.tolvana.map:key.keyboard.m"},
      {"no final line feed", "a:1", "b:2\nc:3", "a:1\nb:2\nc:3\n", 2, "b:2, c:3"},
      {"carriage returns anywhere", "a:1\r\nb:2\n", "c:3\nd:4\r\n", "a:1\r\nb:2\nc:3\r\nd:4\r\n", 2, "c:3, d:4"},
      {"CRLF without final line feed", "a:1\r\nb:2", "c:3\r\n", "a:1\r\nb:2\r\nc:3\r\n", 1, "c:3"},
      {"empty player file", "", "a:1\r\nb:2", "a:1\nb:2\n", 2, "a:1, b:2"},
      {"same key twice in the pack", "x:1\n", "k:first\nk:second\n", "x:1\nk:first\n", 1, "k:first"},
      {"lines without a key never appended", "x:1\n", ":x\n\n  \ncomment\n  :y\nz:\n", "x:1\nz:\n", 1, "z:"},
      {"keys trimmed, compared with case", "k:1\n k2 :1\n", " k :2\nk2:2\nK:3\n", "k:1\n k2 :1\nK:3\n", 1, "K:3"},
      {"player duplicates kept", "a:1\na:2\n", "a:3\nb:1\n", "a:1\na:2\nb:1\n", 1, "b:1"},
      {"values with colons", "a:x:y\n", "b:1:2\n", "a:x:y\nb:1:2\n", 1, "b:1:2"},
  };
  // Each case gets its own home and server, so neither files nor report lines leak from one case
  // into the next.
  for (const auto& c : cases) {
    Fixture f;
    f.home.write("game/options.txt", c.player);
    auto n = f.merge(f.pack(c.pack));
    ASSERT_TRUE(n) << c.what << ": " << n.error().message();
    EXPECT_EQ(*n, c.count) << c.what;
    EXPECT_EQ(test::slurp(f.path), c.want) << c.what;
    EXPECT_EQ(f.lines, std::vector<std::string>{"  덧붙임   " + f.path + " (키 설정 " + std::to_string(c.count) +
                                                "줄: " + c.added + ")"})
        << c.what;
    EXPECT_FALSE(exists(f.path + ".tolvana.part")) << c.what;
  }
}

TEST(OptionsMerge, AllKeysPresentLeavesTheFile) {
  Fixture f;
  f.home.write("game/options.txt", "a:1\r\nb:2");
  auto before = statPath(f.path);
  // Both keys are known although order and values differ, and the blank line and ":z" have no key,
  // so nothing is left to append.
  auto n = f.merge(f.pack("b:9\n\na:8\n:z\n"));
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0);
  // The missing final line feed is not added either: the text is completed only when a line
  // follows.
  EXPECT_EQ(test::slurp(f.path), "a:1\r\nb:2");
  // The same inode shows that no new file was renamed over this one.
  EXPECT_EQ(statPath(f.path)->ino, before->ino);
  EXPECT_EQ(f.lines, std::vector<std::string>{"  최신     " + f.path + " (키 설정 모두 있음)"});
}

TEST(OptionsMerge, NoPlayerFileTakesThePackBytes) {
  // Only the jump and fov lines have keys, which gives the count of 2 below. The heading, the
  // blank line and ":odd" must still reach the disk, as must the mixed line endings.
  const std::string body = "# pack options\r\nkey_key.jump:key.keyboard.space\r\n\r\nfov:0.0\r\n:odd";
  // The folders of the second path do not exist yet, so the write has to create them.
  for (const char* rel : {"game/options.txt", "game/deeper/folder/options.txt"}) {
    Fixture f;
    f.path = f.home.file(rel);
    auto n = f.merge(f.pack(body));
    ASSERT_TRUE(n) << n.error().message();
    EXPECT_EQ(*n, 2);
    EXPECT_EQ(test::slurp(f.path), body);
    EXPECT_EQ(f.lines, std::vector<std::string>{"  설치     " + f.path + " (키 설정 새로 만듦)"});
  }
}

TEST(OptionsMerge, WhichEntryIsThePacks) {
  Fixture f;
  f.home.write("game/options.txt", "a:1\n");
  f.srv.serve("/forge.txt", "forge:1\n");
  f.srv.serve("/fabric.txt", "fabric:1\n");
  auto file = [&](const char* path, const char* loader, const char* url) {
    File x;
    x.path = path;
    x.loader = loader;
    x.url = f.srv.url(url);
    return x;
  };
  Manifest none;
  // None of the three qualifies: two have a folder in the path, and the one named plainly is for
  // another loader.
  none.files = {file("config/options.txt", "", "/forge.txt"), file("options.txt", "forge", "/forge.txt"),
                file("mods/options.txt", "", "/forge.txt")};
  EXPECT_EQ(*f.merge(none), 0);
  EXPECT_TRUE(f.lines.empty());
  // Without a matching entry the merge returns before any download.
  EXPECT_TRUE(f.srv.requests().empty());

  Manifest m;
  // The forge entry is skipped and "FABRIC" matches in spite of its case. The last entry would
  // also match, but the first match wins.
  m.files = {file("options.txt", "forge", "/forge.txt"), file("options.txt", "FABRIC", "/fabric.txt"),
             file("options.txt", "", "/forge.txt")};
  EXPECT_EQ(*f.merge(m), 1);
  EXPECT_EQ(test::slurp(f.path), "a:1\nfabric:1\n");

  Manifest back;
  // Turning the backslash round still leaves a leading "./", which is not the plain name, so the
  // second entry is used.
  back.files = {file(".\\options.txt", "", "/forge.txt"), file("options.txt", "", "/fabric.txt")};
  f.home.write("game/options.txt", "");
  // An empty player file counts as existing: its missing line is appended and counted, not
  // installed as a new file.
  EXPECT_EQ(*f.merge(back), 1);
  EXPECT_EQ(test::slurp(f.path), "fabric:1\n");
}

TEST(OptionsMerge, ErrorsLeaveThePlayersFile) {
  const std::string player = "a:1\n";
  struct Case {
    const char* what;
    // Runs after the player's file is written, and may change the fixture itself, such as its
    // path.
    std::function<Manifest(Fixture&)> setup;
    std::string want;  // exact message, or a prefix when it ends with "*"
  } cases[] = {
      {"fetch fails",
       [](Fixture& f) {
         Manifest m = f.pack("b:1\n");
         f.srv.status("/missing", 404);
         m.files[0].url = f.srv.url("/missing");
         return m;
       },
       "HTTP 404*"},
      {"digest mismatch",
       [](Fixture& f) {
         Manifest m = f.pack("b:1\n", false);
         // The upper-case digest must appear in the message as the manifest gives it, while the
         // computed one is in lower case.
         m.files[0].sha1 = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
         return m;
       },
       "내려받은 키 설정 파일이 손상되어 적용하지 않았습니다 (검증값 기대 DA39A3EE5E6B4B0D3255BFEF95601890AFD80709 / "
       "실제 "
       "70a5268d6b14306ba43c403ca84c969747a05149)"},
      {"player file is a folder",
       [](Fixture& f) {
         // Reading a folder fails with something other than "no such file", so the merge must not
         // take it for a missing options file.
         f.path = f.home.file("game");
         return f.pack("b:1\n");
       },
       "read *"},
      {"temporary name taken",
       [](Fixture& f) {
         // A folder with content occupies the temporary name, so the write fails at opening it,
         // before the player's file is touched.
         EXPECT_TRUE(mkdirAll(f.path + ".tolvana.part/x"));
         return f.pack("b:1\n");
       },
       "open *"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.home.write("game/options.txt", player);
    Manifest m = c.setup(f);
    auto n = f.merge(m);
    ASSERT_FALSE(n) << c.what;
    const std::string& msg = n.error().message();
    // The star itself is cut off, and the message is compared only over the length of the
    // remaining prefix.
    if (c.want.back() == '*') {
      EXPECT_EQ(msg.substr(0, c.want.size() - 1), c.want.substr(0, c.want.size() - 1)) << c.what << ": " << msg;
    } else {
      EXPECT_EQ(msg, c.want) << c.what;
    }
    // The file is named directly rather than through f.path, which one of the cases points
    // elsewhere.
    EXPECT_EQ(test::slurp(f.home.file("game/options.txt")), player) << c.what;
    EXPECT_TRUE(f.lines.empty()) << c.what;
  }
}

TEST(WriteFileAtomic, WritesThroughPartAndCleansUp) {
  test::TempHome home;
  std::string p = home.file("a/b/options.txt");
  // A part file left from an earlier run must be overwritten, not reported as an error.
  home.write("a/b/options.txt.tolvana.part", "stale");
  {
    test::FlushRecorder flushes;
    ASSERT_TRUE(writeFileAtomic(p, "new"));
    EXPECT_TRUE(flushes.flushedInPlace(p));
  }
  EXPECT_EQ(test::slurp(p), "new");
  EXPECT_FALSE(exists(p + ".tolvana.part"));

  // Renaming over a folder fails: the error comes back and no .tolvana.part file stays.
  std::string dir = home.file("taken");
  home.write("taken/inside", "x");
  auto st = writeFileAtomic(dir, "bytes");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message().substr(0, 7), "rename ");
  EXPECT_FALSE(exists(dir + ".tolvana.part"));
  EXPECT_EQ(test::slurp(home.file("taken/inside")), "x");

  // A parent that is a file cannot be created.
  EXPECT_FALSE(writeFileAtomic(home.file("taken/inside/x"), "y"));
}

TEST(OptionLines, KeysAndLines) {
  struct Case {
    const char* line;
    const char* key;
  } keys[] = {{"key_key.jump:key.keyboard.space", "key_key.jump"},
              {"  fov  :0.5", "fov"},
              {":x", ""},
              {"   :x", ""},
              {"no colon", ""},
              {"", ""},
              {"a:", "a"},
              {"\ta b\t:c:d", "a b"}};
  for (const auto& c : keys) EXPECT_EQ(optionKey(c.line), c.key) << c.line;
  // Both carriage returns after "a:1" go, "b" and ":c" have no key, and "d:2" counts without a
  // final line feed.
  EXPECT_EQ(optionLines("a:1\r\r\n\nb\n:c\r\nd:2\r"), (std::vector<std::string>{"a:1", "d:2"}));
  EXPECT_EQ(optionLines(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace tolvana
