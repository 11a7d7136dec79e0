/*
 * Exercises the Dawn detector on a data folder built in a temporary home. A table first checks how
 * membership and existing folders select the layout, then the search order of the data folder is
 * checked, and last a full detection is followed through to setup. Detection notes gather in a
 * process-wide list, so they are cleared before each test and again between two detections whose
 * notes are counted.
 */
#include "launchers/dawn.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/paths.h"
#include "support/temp_home.h"
#include "support/test_manifest.h"

namespace tolvana {
namespace {

Manifest pack() { return test::fabricManifest("1.21.1", "Tolvana 1.21.1", "톨바나"); }

// Builds the smallest profile.json the detector needs. The values are pasted in without escaping,
// so they must hold no quotes or backslashes. When kind and group are both empty the settings
// object is left out entirely.
std::string profileJSON(const std::string& name, const std::string& mc, const std::string& loader,
                        const std::string& kind = "", const std::string& group = "") {
  std::string membership;
  if (!kind.empty() || !group.empty())
    membership = R"(,"settings":{"autoSyncMembership":{"kind":")" + kind + R"(","groupId":")" + group + R"("}})";
  return R"({"profile":{"id":"x","name":")" + name + R"(","minecraftVersion":")" + mc + R"(","loader":{"kind":")" +
         loader + "\"}" + membership + "}}";
}

class DawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetDetectNotes();
    // Only the path is set here. The folder does not exist until a test creates it, which lets a
    // test start with no Dawn at all.
    data_ = home_.file(".dawn");
  }
  // A failed assertion in here ends only this helper, not the calling test, though the test is
  // still marked as failed.
  void mk(const std::string& rel) { ASSERT_TRUE(mkdirAll(join(data_, rel))); }
  test::TempHome home_;
  std::string data_;
};

TEST_F(DawnTest, LayoutTable) {
  const std::string prof = join(data_, "profiles", "p");
  struct Case {
    const char* name;
    std::vector<std::string> dirs;  // folders below the data folder
    std::string kind, group;
    std::string game, mods, options, second;
  } cases[] = {
      {"member with usable group", {"auto-sync/groups/g1"}, "member", "g1", "auto-sync/groups/g1",
       "profiles/p/private-game-content/mods", "auto-sync/groups/g1/feather/mc_options_v2.txt", ""},
      {"member with its own .minecraft too", {"auto-sync/groups/g1", "profiles/p/.minecraft"}, "MEMBER", "g1",
       "auto-sync/groups/g1", "profiles/p/private-game-content/mods", "auto-sync/groups/g1/feather/mc_options_v2.txt",
       "profiles/p/.minecraft/mods"},
      {"slash in group falls back to default", {"auto-sync/groups/default"}, "member", "a/b",
       "auto-sync/groups/default", "profiles/p/private-game-content/mods",
       "auto-sync/groups/default/feather/mc_options_v2.txt", ""},
      {"slash in group, no default: standalone", {}, "member", "a/b", "profiles/p/.minecraft",
       "profiles/p/.minecraft/mods", "", ""},
      {"NONE in capitals: standalone", {"auto-sync/groups/g1", "profiles/p/private-game-content"}, "NONE", "g1",
       "profiles/p/.minecraft", "profiles/p/.minecraft/mods", "", "profiles/p/private-game-content/mods"},
      {"no membership", {"auto-sync/groups/default", "profiles/p/.minecraft/feather"}, "", "",
       "profiles/p/.minecraft", "profiles/p/.minecraft/mods", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)removeAll(data_);
    for (const auto& d : c.dirs) mk(d);
    if (std::string(c.name) == "no membership") {
      // Only this case has an options file on disk. The standalone layout reports the path just
      // because the file exists, so its expectation is written separately below.
      ASSERT_TRUE(writeFile(join(prof, ".minecraft", "feather", "mc_options_v2.txt"), "x"));
    }
    DawnLayout l = dawnLayoutOf(data_, prof, c.kind, c.group);
    // Keeps an empty expectation empty; joining it would give the data folder instead.
    auto rel = [&](const std::string& s) { return s.empty() ? "" : join(data_, s); };
    EXPECT_EQ(l.gameDir, rel(c.game));
    EXPECT_EQ(l.modsDir, rel(c.mods));
    EXPECT_EQ(l.optionsFile, c.name == std::string("no membership") ? join(prof, ".minecraft/feather/mc_options_v2.txt")
                                                                    : rel(c.options));
    EXPECT_EQ(l.secondModsDir, rel(c.second));
  }
}

TEST_F(DawnTest, RootPrefersApplicationSupport) {
  EXPECT_EQ(dawnRoot(), "");
  ASSERT_TRUE(mkdirAll(home_.file(".dawn/profiles")));
  EXPECT_EQ(dawnRoot(), home_.file(".dawn"));
  // Both folders now qualify, so this shows the order of the search and not just that a folder is
  // found.
  ASSERT_TRUE(mkdirAll(home_.file("Library/Application Support/.dawn/profiles")));
  EXPECT_EQ(dawnRoot(), home_.file("Library/Application Support/.dawn"));
}

TEST_F(DawnTest, DetectOrdersUsableGuideBlocked) {
  home_.write(".dawn/profiles/a-forge/profile.json", profileJSON("Forge one", "1.21.1", "forge"));
  // The empty name makes the folder name "b-old" the label. "Fabric" is accepted, so the version
  // is the only objection.
  home_.write(".dawn/profiles/b-old/profile.json", profileJSON("", "1.20.1", "Fabric"));
  // Undecodable, so it yields neither a target nor a note: three targets are the guide and two
  // blocked profiles, and the notes number two.
  home_.write(".dawn/profiles/c-bad/profile.json", "{not json");
  auto l = newDawnLauncher();
  auto targets = l->detect(pack());
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].kind, TargetKind::Guide);
  EXPECT_EQ(targets[0].launcherID, "dawn");
  EXPECT_EQ(targets[0].root, data_);
  EXPECT_TRUE(targets[1].disabled());
  EXPECT_EQ(targets[1].label, "Forge one");
  EXPECT_EQ(targets[1].blockedLoader.shown(), "Forge");
  EXPECT_EQ(targets[2].label, "b-old");
  EXPECT_EQ(targets[2].blockedVersion, "1.20.1");
  EXPECT_EQ(targets[2].blockedLoader.shown(), "");
  ASSERT_EQ(detectNotes().size(), 2u);
  EXPECT_EQ(detectNotes()[0], "Dawn 의 [Forge one] 는 마크 1.21.1 / forge 라 설치 불가로 표시합니다 (그대로 보존)");

  home_.write(".dawn/profiles/d-good/profile.json", profileJSON("Good", "1.21.1", "FABRIC", "member", "g1"));
  mk("auto-sync/groups/g1");
  mk("profiles/d-good/.minecraft");
  resetDetectNotes();
  targets = l->detect(pack());
  // The usable profile takes the place of the guide, so the count stays at three.
  ASSERT_EQ(targets.size(), 3u);
  // A reference into targets: the vector must not be assigned again while t is in use.
  const Target& t = targets[0];
  EXPECT_FALSE(t.disabled());
  EXPECT_EQ(t.launcherName, "Dawn (구 Feather)");
  EXPECT_EQ(t.root, join(data_, "profiles/d-good"));
  EXPECT_EQ(t.modsDir, join(data_, "profiles/d-good/private-game-content/mods"));
  EXPECT_EQ(t.optionsFile, join(data_, "auto-sync/groups/g1/feather/mc_options_v2.txt"));
  ASSERT_EQ(t.mirrorModsDirs.size(), 1u);
  EXPECT_EQ(t.mirrorModsDirs[0], join(data_, "profiles/d-good/.minecraft/mods"));
  // Notes follow folder order, not target order: one each for a-forge and b-old, then two for
  // d-good, the second because it has another mods folder.
  ASSERT_EQ(detectNotes().size(), 4u);
  EXPECT_EQ(detectNotes()[2],
            "Dawn 의 [Good] 게임 폴더 " + join(data_, "auto-sync/groups/g1") + " · 모드 폴더 " + t.modsDir);
  EXPECT_EQ(detectNotes()[3], "Dawn 의 [Good] 다른 모드 폴더 " + t.mirrorModsDirs[0] + " 도 같이 맞춥니다");

  auto game = t.setup(pack());
  ASSERT_TRUE(game) << game.error().message();
  EXPECT_EQ(*game, join(data_, "auto-sync/groups/g1"));
  EXPECT_TRUE(isDir(t.modsDir));
  EXPECT_TRUE(isDir(t.mirrorModsDirs[0]));

  // The group folder disappears between detection and setup. The mods folder is removed as well,
  // so that the last check can prove the failed setup did not create it again.
  ASSERT_TRUE(removeAll(join(data_, "auto-sync")));
  ASSERT_TRUE(removeAll(t.modsDir));
  auto gone = t.setup(pack());
  ASSERT_FALSE(gone);
  EXPECT_EQ(
      gone.error().message(),
      "Dawn 의 게임 폴더를 찾지 못했습니다.\nDawn 런처에서 이 프로필로 게임을 한 번 실행한 뒤 다시 시도해 주세요.\n(" +
          join(data_, "auto-sync/groups/g1") + ")");
  EXPECT_FALSE(exists(t.modsDir));
}

}  // namespace
}  // namespace tolvana
