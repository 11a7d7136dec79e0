/*
 * Tests the optional-file record against real files in a temporary home. They cover the choice of
 * record path, the load, mark and save cycle, malformed input, the carry-over into a separate mods
 * folder and a failing save. Expected files are compared as exact text, so key order, indentation
 * and escapes are part of what is tested.
 */
#include "gamedir/optional.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "base/files.h"
#include "base/paths.h"
#include "support/flush_recorder.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

using test::TempHome;
using Map = std::map<std::string, std::string>;

// An ordered copy makes a failed comparison print both sides in the same key order.
Map sorted(const std::unordered_map<std::string, std::string>& m) { return Map(m.begin(), m.end()); }

TEST(OptionalStatePath, MainOrSeparateModsFolder) {
  TempHome home;
  const std::string game = home.file("game");
  const std::string mainRecord = game + "/config/tolvana-optional.json";
  EXPECT_EQ(optionalStatePath(game, "").path, mainRecord);
  EXPECT_FALSE(optionalStatePath(game, "").separate);
  EXPECT_EQ(optionalStatePath(game, game + "/mods").path, mainRecord);
  // This spelling differs from game/mods as text and matches only once both sides are normalised.
  EXPECT_EQ(optionalStatePath(game, game + "/./mods/").path, mainRecord);
  auto sep = optionalStatePath(game, home.file("shared/mods"));
  EXPECT_EQ(sep.path, home.file("shared/mods/.tolvana-optional.json"));
  EXPECT_TRUE(sep.separate);
  // Relative forms are compared on their absolute forms.
  char cwd[4096];
  // The working directory belongs to the whole process, so it is saved here and restored at the
  // end for the tests that follow.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(home.path().c_str()), 0);
  EXPECT_FALSE(optionalStatePath(game, "game/mods").separate);
  EXPECT_TRUE(optionalStatePath(game, "other/mods").separate);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(OptionalState, ReadMarkSave) {
  TempHome home;
  const std::string game = home.file("game");
  // Unsorted keys, a null and the one-line layout all differ from what save writes, so an unwanted
  // rewrite would show in the text.
  home.write("game/config/tolvana-optional.json", R"({"b": "b-1.jar", "a": "a-1.jar", "n": null})");
  auto st = loadOptionalState(game, "");
  EXPECT_EQ(sorted(st.files), (Map{{"a", "a-1.jar"}, {"b", "b-1.jar"}}));
  EXPECT_FALSE(st.dirty);
  EXPECT_EQ(st.delivered("a"), "a-1.jar");
  EXPECT_EQ(st.delivered("zzz"), "");

  // Nothing changed: the file is not touched.
  const std::string rec = game + "/config/tolvana-optional.json";
  auto before = statPath(rec);
  ASSERT_TRUE(before);
  st.mark("a", "a-1.jar");
  EXPECT_FALSE(st.dirty);
  ASSERT_TRUE(st.save());
  auto after = statPath(rec);
  ASSERT_TRUE(after);
  // A rename over the record would change the inode, and a write in place would change ctime.
  EXPECT_EQ(before->ino, after->ino);
  EXPECT_EQ(before->ctimeNs, after->ctimeNs);
  EXPECT_EQ(home.read("game/config/tolvana-optional.json"), R"({"b": "b-1.jar", "a": "a-1.jar", "n": null})");

  st.mark("c<&>", "c-1.jar");
  st.mark("a", "a-2.jar");
  EXPECT_TRUE(st.dirty);
  {
    test::FlushRecorder flushes;
    ASSERT_TRUE(st.save());
    EXPECT_TRUE(flushes.flushedInPlace(rec));
  }
  EXPECT_FALSE(st.dirty);
  EXPECT_EQ(home.read("game/config/tolvana-optional.json"),
            "{\n  \"a\": \"a-2.jar\",\n  \"b\": \"b-1.jar\",\n  \"c\\u003c\\u0026\\u003e\": \"c-1.jar\"\n}");
  EXPECT_FALSE(exists(rec + ".tmp"));
  struct stat mode;
  ASSERT_EQ(stat(rec.c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0644u);
}

TEST(OptionalState, MalformedRecordsReadAsEmpty) {
  TempHome home;
  // In the third text "a" is valid, but the number under "b" empties the whole result, not just
  // that entry.
  for (const char* text : {"{not json", "[\"a\"]", R"({"a": "x.jar", "b": 3})", "", "null"}) {
    SCOPED_TRACE(text);
    home.write("r.json", text);
    EXPECT_TRUE(readOptionalFile(home.file("r.json")).empty());
  }
  EXPECT_TRUE(readOptionalFile(home.file("missing.json")).empty());

  // The next save replaces a broken record with a valid one.
  home.write("game/config/tolvana-optional.json", "{oops");
  auto st = loadOptionalState(home.file("game"), "");
  EXPECT_TRUE(st.files.empty());
  st.mark("k", "k.jar");
  ASSERT_TRUE(st.save());
  EXPECT_EQ(home.read("game/config/tolvana-optional.json"), "{\n  \"k\": \"k.jar\"\n}");
}

TEST(OptionalState, SeparateModsFolderCarriesEntriesOver) {
  TempHome home;
  const std::string game = home.file("game");
  const std::string mods = home.file("shared/mods");
  // Only "k" qualifies. "gone" has no file, "deep" has one but carries a folder part, and ".."
  // names an existing folder, so a check for existence alone would let it through.
  const std::string gameRecord = R"({"k": "a.jar", "gone": "b.jar", "deep": "sub/c.jar", "empty": "", "dot": ".."})";
  home.write("game/config/tolvana-optional.json", gameRecord);
  home.write("shared/mods/a.jar", "a");
  home.write("shared/mods/sub/c.jar", "c");

  auto st = loadOptionalState(game, mods);
  EXPECT_EQ(st.path, mods + "/.tolvana-optional.json");
  EXPECT_EQ(sorted(st.files), (Map{{"k", "a.jar"}}));
  EXPECT_TRUE(st.dirty);  // the carried-over entries count as a change
  ASSERT_TRUE(st.save());
  EXPECT_EQ(home.read("shared/mods/.tolvana-optional.json"), "{\n  \"k\": \"a.jar\"\n}");
  // Carrying over copies entries; the game folder's own record keeps its bytes.
  EXPECT_EQ(home.read("game/config/tolvana-optional.json"), gameRecord);

  // Once the separate record exists it is read as it stands.
  home.write("shared/mods/.tolvana-optional.json", R"({"own": "o.jar"})");
  st = loadOptionalState(game, mods);
  // "k" does not return although a.jar is still in the folder, because the game record is no
  // longer consulted.
  EXPECT_EQ(sorted(st.files), (Map{{"own", "o.jar"}}));
  EXPECT_FALSE(st.dirty);
}

TEST(OptionalState, SaveFailureKeepsDirty) {
  TempHome home;
  // A regular file stands where the config folder belongs, so save fails at mkdirAll, before any
  // record is written.
  home.write("game/config", "a file");
  auto st = loadOptionalState(home.file("game"), "");
  st.mark("k", "k.jar");
  auto r = st.save();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "mkdir " + home.file("game/config") + ": File exists");
  EXPECT_TRUE(st.dirty);
  EXPECT_EQ(home.read("game/config"), "a file");
}

}  // namespace
}  // namespace tolvana
