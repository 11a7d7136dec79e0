// A synced Dawn profile installed in batch mode: mods in the profile's private mods folder, key
// bindings in the group's options file, the second mods folder kept in step with the jars only.
#include <gtest/gtest.h>

#include "base/files.h"
#include "support/e2e.h"

namespace tolvana::test {
namespace {

TEST(DawnE2E, SyncedProfileWithSecondModsFolder) {
  E2E t;
  const std::string data = t.home.file("Library/Application Support/.dawn");
  const std::string profile = data + "/profiles/tolvana";
  const std::string group = data + "/auto-sync/groups/g1";
  t.home.write("Library/Application Support/.dawn/profiles/tolvana/profile.json",
               R"({"profile":{"id":"p1","name":"톨바나 Dawn","minecraftVersion":"1.21.1","loader":{"kind":"fabric"},
                  "settings":{"autoSyncMembership":{"kind":"member","groupId":"g1"}}}})");
  ASSERT_TRUE(mkdirAll(group + "/feather"));
  ASSERT_TRUE(writeFile(group + "/feather/mc_options_v2.txt", "key_key.jump:key.keyboard.space\n"));
  ASSERT_TRUE(mkdirAll(profile + "/.minecraft/mods"));
  // An old version of a pack mod in the second mods folder.
  ASSERT_TRUE(writeFile(profile + "/.minecraft/mods/alpha-0.9.jar", fabricJar("alpha", "old")));

  t.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha", "1")},
                  {"mods/extra-1.0.jar", fabricJar("extra"), "optional"},
                  {"config/alpha.json", R"({"a":1})"},
                  {"options.txt", "key_key.tolvana.map:key.keyboard.m\n"}};
  t.pack.publish();
  BinaryRun r = t.installBatch();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string privateMods = profile + "/private-game-content/mods";
  const std::string second = profile + "/.minecraft/mods";
  EXPECT_EQ(slurp(privateMods + "/alpha-1.0.jar"), t.pack.files[0].content);
  EXPECT_EQ(slurp(group + "/config/alpha.json"), R"({"a":1})");
  EXPECT_EQ(slurp(group + "/feather/mc_options_v2.txt"),
            "key_key.jump:key.keyboard.space\nkey_key.tolvana.map:key.keyboard.m\n");
  EXPECT_FALSE(exists(group + "/options.txt"));
  EXPECT_EQ(slurp(second + "/alpha-1.0.jar"), t.pack.files[0].content);
  EXPECT_EQ(slurp(second + "/extra-1.0.jar"), t.pack.files[1].content);
  EXPECT_FALSE(exists(second + "/alpha-0.9.jar"));
  EXPECT_FALSE(exists(profile + "/.minecraft/config/alpha.json"));
  const std::string log = t.log();
  EXPECT_NE(log.find("대상: Dawn (구 Feather) (" + profile + ")"), std::string::npos) << log;
  EXPECT_NE(log.find("다른 모드 폴더도 맞춥니다: " + second), std::string::npos);
  EXPECT_NE(log.find("  건너뜀   config/alpha.json (다른 모드 폴더에는 모드만 넣음)"), std::string::npos) << log;
  EXPECT_NE(log.find("\n다른 모드 폴더 옛 버전 1개 정리\n"), std::string::npos) << log;
  // Each mods folder keeps its own optional record.
  EXPECT_NE(slurp(privateMods + "/.tolvana-optional.json").find("extra-1.0.jar"), std::string::npos);
  EXPECT_NE(slurp(second + "/.tolvana-optional.json").find("extra-1.0.jar"), std::string::npos);

  // The player deletes the optional mod from the second folder only: it stays deleted there.
  ASSERT_TRUE(removeFile(second + "/extra-1.0.jar"));
  BinaryRun again = t.installBatch();
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_FALSE(exists(second + "/extra-1.0.jar"));
  EXPECT_TRUE(exists(privateMods + "/extra-1.0.jar"));
}

}  // namespace
}  // namespace tolvana::test
