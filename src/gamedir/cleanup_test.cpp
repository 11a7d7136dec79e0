#include "gamedir/cleanup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/files.h"
#include "base/paths.h"
#include "support/builders.h"
#include "support/temp_home.h"
#include "support/unicode_names.h"

namespace tolvana {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string fabricJson(const std::string& id) { return "{\"schemaVersion\":1,\"id\":\"" + id + "\"}"; }
std::string toml(const std::string& id) { return "modLoader=\"javafml\"\n[[mods]]\nmodId=\"" + id + "\"\n"; }

TEST(JarModID, ReadsTheMetadataEntries) {
  test::TempHome home;
  const std::string fabricFixture = test::fixture("fabric.mod.json");
  const std::string tomlFixture = test::fixture("META-INF/neoforge.mods.toml");
  const std::string irisFixture = test::fixture("neoforge-iris/META-INF/neoforge.mods.toml");
  ASSERT_FALSE(fabricFixture.empty());
  ASSERT_FALSE(tomlFixture.empty());
  std::string filler(5000, '#');
  struct Case {
    const char* what;
    Entries entries;
    std::string want;
  } cases[] = {
      {"fabric fixture", {{"META-INF/MANIFEST.MF", "x"}, {"fabric.mod.json", fabricFixture}}, "underground_rivers"},
      {"neoforge fixture", {{"META-INF/neoforge.mods.toml", tomlFixture}}, "underground_rivers"},
      {"iris: the first of several modId lines", {{"META-INF/neoforge.mods.toml", irisFixture}}, "iris"},
      {"fabric then toml",
       {{"fabric.mod.json", fabricJson("Fab")}, {"META-INF/neoforge.mods.toml", toml("neo")}},
       "fab"},
      {"toml then fabric",
       {{"META-INF/neoforge.mods.toml", toml("neo")}, {"fabric.mod.json", fabricJson("Fab")}},
       "fab"},
      {"unreadable id, fabric first",
       {{"fabric.mod.json", "{\"id\":5}"}, {"META-INF/neoforge.mods.toml", toml("neo")}},
       ""},
      {"unreadable id, toml first",
       {{"META-INF/neoforge.mods.toml", toml("neo")}, {"fabric.mod.json", "{\"id\":[]}"}},
       ""},
      {"fabric not json", {{"fabric.mod.json", "{id"}, {"META-INF/neoforge.mods.toml", toml("neo")}}, ""},
      {"fabric not an object", {{"fabric.mod.json", "[\"id\"]"}}, ""},
      {"fabric without id", {{"fabric.mod.json", "{\"name\":\"x\",\"nested\":{\"id\":\"inner\"}}"}}, ""},
      {"fabric id null", {{"fabric.mod.json", "{\"id\":null}"}}, ""},
      {"first JSON value only", {{"fabric.mod.json", " {\"id\":\"First\"} trailing {garbage"}}, "first"},
      {"id key in any case, last wins",
       {{"fabric.mod.json", "{\"id\":\"a\",\"other\":[1,{\"id\":2}],\"ID\":\"B\"}"}},
       "b"},
      {"fabric in a sub-folder is not the entry",
       {{"sub/fabric.mod.json", fabricJson("x")}, {"META-INF/neoforge.mods.toml", toml("Neo")}},
       "neo"},
      {"white space around the equals sign", {{"META-INF/neoforge.mods.toml", "modId\t\r\n =\f \"Spaced\""}}, "spaced"},
      {"empty value is no match", {{"META-INF/neoforge.mods.toml", "modId=\"\"\nmodId=\"second\""}}, "second"},
      {"vertical tab is not white space", {{"META-INF/neoforge.mods.toml", "modId\v=\"x\""}}, ""},
      {"modId past 4096 bytes", {{"META-INF/neoforge.mods.toml", filler + toml("late")}}, ""},
      {"modId cut at 4096 bytes",
       {{"META-INF/neoforge.mods.toml", std::string(4096 - 10, '#') + "modId=\"abcdefgh\""}},
       ""},
      {"modId ending at 4096 bytes",
       {{"META-INF/neoforge.mods.toml", std::string(4096 - 9, '#') + "modId=\"a\""}},
       "a"},
      {"value filling the 4096 bytes",
       {{"META-INF/neoforge.mods.toml", "modId=\"" + std::string(4088, 'V') + "\""}},
       std::string(4088, 'v')},
      {"value without its closing quote",
       {{"META-INF/neoforge.mods.toml", "modId=\"" + std::string(5000, 'v') + "\""}},
       ""},
      {"forge metadata only", {{"META-INF/mods.toml", toml("forge")}, {"quilt.mod.json", "{\"id\":\"q\"}"}}, ""},
      {"oversized fabric.mod.json", {{"fabric.mod.json", fabricJson("big") + std::string(2 << 20, ' ')}}, ""},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string jar = home.file("jar" + std::to_string(i++) + ".jar");
    test::writeZip(jar, c.entries);
    EXPECT_EQ(jarModID(jar), c.want) << c.what;
  }
  home.write("not-a-zip.jar", "PK\x03\x04 but not really a zip");
  EXPECT_EQ(jarModID(home.file("not-a-zip.jar")), "");
  EXPECT_EQ(jarModID(home.file("missing.jar")), "");
  EXPECT_EQ(jarModID(home.path()), "");
}

struct Game {
  test::TempHome home;
  std::string game = home.file("game");
  std::string mods = join(game, "mods");
  std::vector<std::string> lines;
  LogFn log = [this](const std::string& l) { lines.push_back(l); };
  Manifest m;

  Game() { EXPECT_TRUE(mkdirAll(mods)); }
  void jar(const std::string& name, const Entries& e) { test::writeZip(join(mods, name), e); }
  void fabric(const std::string& name, const std::string& id) { jar(name, {{"fabric.mod.json", fabricJson(id)}}); }
  void pack(const std::string& path) {
    File f;
    f.path = path;
    m.files.push_back(f);
  }
  bool has(const std::string& name) const { return exists(join(mods, name)); }
};

TEST(CleanupObsolete, DeletesOlderVersionsOfPackMods) {
  Game g;
  g.pack("mods/examplemod-2.0.jar");
  g.pack("mods\\sub\\Other-1.0.JAR");  // looked up directly in the mods folder
  g.pack("mods/optional-gone.jar");    // deleted by the player: contributes no id
  g.pack("config/examplemod.json");
  g.fabric("examplemod-2.0.jar", "ExampleMod");
  g.jar("Other-1.0.JAR", {{"META-INF/neoforge.mods.toml", toml("other")}});
  g.fabric("examplemod-1.9.jar", "examplemod");
  g.jar("examplemod-1.8.jar.disabled", {{"META-INF/neoforge.mods.toml", toml("ExampleMod")}});
  g.fabric("renamed-by-player.JAR", "examplemod");
  g.jar("other-0.9.jar", {{"fabric.mod.json", fabricJson("other")}, {"META-INF/neoforge.mods.toml", toml("x")}});
  g.fabric("EXAMPLEMOD-2.0.jar.disabled", "unrelated");
  g.fabric("optional-old.jar", "optional");  // the pack's newer one is gone: stays
  g.fabric("unrelated.jar", "unrelated");
  g.jar("forge-style.jar", {{"META-INF/mods.toml", toml("examplemod")}});
  g.fabric("examplemod-1.0.zip", "examplemod");
  g.home.write("game/mods/broken.jar", "not a zip");
  ASSERT_TRUE(mkdirAll(join(g.mods, "folder.jar")));
  g.home.write("game/mods/folder.jar/fabric.mod.json", fabricJson("examplemod"));

  EXPECT_EQ(cleanupObsolete(g.m, installPlace(g.game, ""), g.log), 4);
  EXPECT_EQ(g.lines, (std::vector<std::string>{"  옛 버전 정리: examplemod-1.8.jar.disabled (examplemod)",
                                               "  옛 버전 정리: examplemod-1.9.jar (examplemod)",
                                               "  옛 버전 정리: other-0.9.jar (other)",
                                               "  옛 버전 정리: renamed-by-player.JAR (examplemod)"}));
  for (const char* kept : {"examplemod-2.0.jar", "Other-1.0.JAR", "EXAMPLEMOD-2.0.jar.disabled", "optional-old.jar",
                           "unrelated.jar", "forge-style.jar", "examplemod-1.0.zip", "broken.jar", "folder.jar"})
    EXPECT_TRUE(g.has(kept)) << kept;
  for (const char* gone :
       {"examplemod-1.9.jar", "examplemod-1.8.jar.disabled", "renamed-by-player.JAR", "other-0.9.jar"})
    EXPECT_FALSE(g.has(gone)) << gone;

  EXPECT_EQ(cleanupObsolete(g.m, installPlace(g.game, g.mods), g.log), 0);  // nothing left to do
}

TEST(CleanupObsolete, CaseOfAPackFileNameIsIgnored) {
  Game g;
  g.pack("mods/Mod-2.0.jar");
  g.pack("mods/mod-2.0-extra.JAR");
  g.fabric("Mod-2.0.jar", "mod");
  g.fabric("MOD-2.0-EXTRA.jar", "mod");  // differs from a pack name only in letter case
  EXPECT_EQ(cleanupObsolete(g.m, installPlace(g.game, g.mods), g.log), 0);
  EXPECT_TRUE(g.has("MOD-2.0-EXTRA.jar"));
  EXPECT_TRUE(g.lines.empty());
}

// A Mac finds one file under every spelling of its name, and its listing gives the name as the
// file system keeps it: decomposed (NFD), or with the letter case of an older file that the
// download replaced. A second name (a hard link) stands for that listing here. The pack's own
// jar under such a name is not an old version.
TEST(CleanupObsolete, PackJarListedUnderAnotherSpellingIsKept) {
  struct Case {
    std::string packName, listedName;
  } cases[] = {
      {test::kNameNfc + "-2.0.jar", test::kNameNfd + "-2.0.jar"},
      {test::kNameNfc + "-2.0.jar", test::kNameNfd + "-2.0.JAR"},
      {"\xc3\x89"
       "clair-2.0.jar",
       "\xc3\xa9"
       "clair-2.0.jar"},  // É and é
      {"Caf\xc3\xa9-2.0.jar", "CAFE\xcc\x81-2.0.JAR"},
  };
  for (const auto& c : cases) {
    Game g;
    g.pack("mods/" + c.packName);
    g.fabric(c.packName, "mod");
    ASSERT_EQ(::link(join(g.mods, c.packName).c_str(), join(g.mods, c.listedName).c_str()), 0);
    g.fabric("mod-1.0.jar", "mod");
    EXPECT_EQ(cleanupObsolete(g.m, installPlace(g.game, ""), g.log), 1) << c.listedName;
    EXPECT_EQ(g.lines, std::vector<std::string>{"  옛 버전 정리: mod-1.0.jar (mod)"}) << c.listedName;
    EXPECT_TRUE(g.has(c.listedName)) << c.listedName;
  }
}

TEST(CleanupObsolete, NothingToCompareAgainst) {
  // No mods/ paths, or only pack jars without a readable id: nothing is deleted.
  Game g;
  g.fabric("a-1.0.jar", "a");
  g.fabric("a-0.9.jar", "a");
  g.pack("config/a.json");
  EXPECT_EQ(cleanupObsolete(g.m, installPlace(g.game, ""), g.log), 0);
  g.pack("mods/a-2.0.jar");  // not installed
  g.pack("mods/b.jar");
  g.jar("b.jar", {{"fabric.mod.json", "{\"id\":1}"}});
  EXPECT_EQ(cleanupObsolete(g.m, installPlace(g.game, ""), g.log), 0);
  EXPECT_TRUE(g.has("a-1.0.jar") && g.has("a-0.9.jar"));
  // A mods folder that cannot be listed.
  EXPECT_EQ(cleanupObsolete(g.m, installPlace(g.game, join(g.game, "missing")), g.log), 0);
  EXPECT_TRUE(g.lines.empty());
}

TEST(CleanupObsolete, ExtraModsFolder) {
  Game g;
  std::string extra = g.home.file("extra");
  ASSERT_TRUE(mkdirAll(extra));
  g.pack("mods/a-2.0.jar");
  test::writeZip(join(extra, "a-2.0.jar"), {{"fabric.mod.json", fabricJson("a")}});
  test::writeZip(join(extra, "a-1.0.jar"), {{"fabric.mod.json", fabricJson("a")}});
  g.fabric("a-1.0.jar", "a");  // the main folder is not this call's business
  EXPECT_EQ(cleanupObsolete(g.m, installPlace(g.game, extra), g.log), 1);
  EXPECT_FALSE(exists(join(extra, "a-1.0.jar")));
  EXPECT_TRUE(g.has("a-1.0.jar"));
}

}  // namespace
}  // namespace tolvana
