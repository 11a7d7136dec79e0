/*
 * Runs the CurseForge detector against instance folders built under a temporary home. Most
 * instance files start from one real Forge fixture with a few top-level fields replaced, so a case
 * shows just what makes it differ. The detector's results are compared as targets and as notes;
 * the notes live in one list shared by the whole process, which is why the fixture empties it
 * around each test. Later tests cover the guide marker, the searched folders and a setup that
 * cannot create its folder.
 */
#include "launchers/curseforge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/paths.h"
#include "support/temp_home.h"
#include "support/test_manifest.h"

namespace tolvana {
namespace {

using nlohmann::ordered_json;
using test::fixture;
using test::TempHome;

// Relative to the temporary home. Both the files written and the expected roots are built from it,
// so the two cannot drift apart.
const char kInstances[] = "Documents/curseforge/minecraft/Instances";

// The pack wants 1.20.1, the version the fixture instance already has, so an instance is blocked
// by version only when a case changes gameVersion.
Manifest manifest() { return test::fabricManifest("1.20.1", "톨바나"); }

// The real instance file of a Forge 1.20.1 instance with some of its fields changed.
std::string instanceWith(const ordered_json& changes) {
  ordered_json j = ordered_json::parse(fixture("curseforge-minecraftinstance.json"));
  // Replaces whole top-level values and does not merge nested objects. A new loader must therefore
  // be a complete baseModLoader object, which loaderNamed supplies.
  for (auto it = changes.begin(); it != changes.end(); ++it) j[it.key()] = it.value();
  return j.dump();
}
ordered_json loaderNamed(const std::string& name) {
  // Keeps the other fields of the real loader object, so only the name can change the verdict.
  ordered_json l = ordered_json::parse(fixture("curseforge-minecraftinstance.json"))["baseModLoader"];
  l["name"] = name;
  return l;
}

class CurseForgeTest : public ::testing::Test {
 protected:
  void SetUp() override { resetDetectNotes(); }
  void TearDown() override { resetDetectNotes(); }
  void instance(const std::string& folder, const std::string& text) {
    home_.write(std::string(kInstances) + "/" + folder + "/minecraftinstance.json", text);
  }
  std::string dir(const std::string& folder) const { return home_.file(std::string(kInstances) + "/" + folder); }
  TempHome home_;
};

TEST_F(CurseForgeTest, DetectJudgesEachInstance) {
  // Blocked by version alone: the loader is Fabric, so the expected blockedLoader text is empty.
  instance("a-old-fabric", instanceWith({{"name", "Old Fabric"},
                                         {"gameVersion", "1.19.2"},
                                         {"baseModLoader", loaderNamed("fabric-0.14.21-1.19.2")}}));
  // The capitals show that the loader is matched in any letter case, while the note keeps the text
  // as written.
  instance("b-fabric",
           instanceWith({{"name", "Fabric Pack"}, {"baseModLoader", loaderNamed("FABRIC-0.16.10-1.20.1")}}));
  instance("c-forge", fixture("curseforge-minecraftinstance.json"));
  // A null loader counts as no loader at all, not as a wrong type that would drop the instance.
  instance("d-vanilla", instanceWith({{"name", "Vanilla"}, {"baseModLoader", nullptr}}));
  // An empty game version is no objection. The target stays usable, and its note has nothing
  // between the two spaces after "마크".
  instance("e-no-version",
           instanceWith({{"name", "Any"}, {"gameVersion", ""}, {"baseModLoader", loaderNamed("fabric")}}));
  // An empty name falls back to the folder name. The loader also contains "forge", so this case
  // checks that NeoForge is recognised before Forge.
  instance("f-unnamed", instanceWith({{"name", ""}, {"baseModLoader", loaderNamed("neoforge-47.1.3")}}));
  // Passed over without a note: unreadable JSON, a wrong type, no file, a plain file.
  instance("g-broken", "{\"name\": ");
  instance("h-wrong-type", instanceWith({{"name", 7}}));
  ASSERT_TRUE(mkdirAll(dir("i-empty")));
  home_.write(std::string(kInstances) + "/j-file", "x");

  auto ts = newCurseForgeLauncher()->detect(manifest());
  struct Want {
    std::string label, folder, note, version, loader;
    bool disabled;
  };
  // Targets are expected in folder name order, with the usable one left between the blocked ones.
  std::vector<Want> want = {
      {"Old Fabric", "a-old-fabric", "마크 1.19.2 · 설치 불가", "1.19.2", "", true},
      {"Fabric Pack", "b-fabric", "마크 1.20.1 / FABRIC-0.16.10-1.20.1", "", "", false},
      {"ucklock", "c-forge", "Forge · 설치 불가", "", "Forge", true},
      {"Vanilla", "d-vanilla", "Fabric 없음 · 설치 불가", "", "Fabric 없음", true},
      {"Any", "e-no-version", "마크  / fabric", "", "", false},
      {"f-unnamed", "f-unnamed", "NeoForge · 설치 불가", "", "NeoForge", true},
  };
  ASSERT_EQ(ts.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].label);
    EXPECT_EQ(ts[i].launcherID, "curseforge");
    EXPECT_EQ(ts[i].launcherName, "CurseForge");
    EXPECT_EQ(ts[i].label, want[i].label);
    EXPECT_EQ(ts[i].root, dir(want[i].folder));
    EXPECT_EQ(ts[i].note, want[i].note);
    EXPECT_EQ(ts[i].blockedVersion, want[i].version);
    EXPECT_EQ(ts[i].blockedLoader.shown(), want[i].loader);
    EXPECT_EQ(ts[i].disabled(), want[i].disabled);
    EXPECT_TRUE(ts[i].modsDir.empty());
    EXPECT_TRUE(ts[i].setup);
  }
  // Only the four blocked instances leave a note. It gives the loader's full text, such as
  // forge-47.4.0, where the target shows just "Forge"; without a loader the text after the slash
  // is empty.
  const std::vector<std::string> notes = {
      "CurseForge 의 [Old Fabric] 는 마크 1.19.2 / fabric-0.14.21-1.19.2 라 설치 불가로 표시합니다 (그대로 보존)",
      "CurseForge 의 [ucklock] 는 마크 1.20.1 / forge-47.4.0 라 설치 불가로 표시합니다 (그대로 보존)",
      "CurseForge 의 [Vanilla] 는 마크 1.20.1 /  라 설치 불가로 표시합니다 (그대로 보존)",
      "CurseForge 의 [f-unnamed] 는 마크 1.20.1 / neoforge-47.1.3 라 설치 불가로 표시합니다 (그대로 보존)",
  };
  EXPECT_EQ(detectNotes(), notes);

  // The usable instance's setup makes its mods folder; the instance folder is the game folder.
  auto r = ts[1].setup(manifest());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, dir("b-fabric"));
  EXPECT_TRUE(isDir(join(dir("b-fabric"), "mods")));
  // A blocked one only explains.
  auto b = ts[2].setup(manifest());
  ASSERT_FALSE(b);
  // The failing setup must leave the blocked instance's folder as it was.
  EXPECT_FALSE(exists(join(dir("c-forge"), "mods")));
}

TEST_F(CurseForgeTest, GuideMarkerWhenNoInstanceIsUsable) {
  // Neither app folder: nothing at all.
  EXPECT_TRUE(newCurseForgeLauncher()->detect(manifest()).empty());

  // Only the Application Support folder: the marker's root is that folder.
  const std::string support = home_.file("Library/Application Support/CurseForge");
  ASSERT_TRUE(mkdirAll(support));
  auto ts = newCurseForgeLauncher()->detect(manifest());
  ASSERT_EQ(ts.size(), 1u);
  EXPECT_EQ(ts[0].kind, TargetKind::Guide);
  EXPECT_EQ(ts[0].launcherID, "curseforge");
  EXPECT_EQ(ts[0].launcherName, "CurseForge");
  EXPECT_EQ(ts[0].root, support);
  EXPECT_TRUE(ts[0].disabled());
  EXPECT_TRUE(ts[0].setup);

  // Blocked instances only: the marker comes last and names the instances folder's parent.
  instance("forge", fixture("curseforge-minecraftinstance.json"));
  ts = newCurseForgeLauncher()->detect(manifest());
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(ts[0].label, "ucklock");
  EXPECT_EQ(ts[1].kind, TargetKind::Guide);
  EXPECT_EQ(ts[1].launcherID, "curseforge");
  EXPECT_EQ(ts[1].root, home_.file("Documents/curseforge/minecraft"));

  // A usable instance: no marker.
  instance("fabric", instanceWith({{"name", "F"}, {"baseModLoader", loaderNamed("fabric-0.16.10-1.20.1")}}));
  ts = newCurseForgeLauncher()->detect(manifest());
  ASSERT_EQ(ts.size(), 2u);
  // "fabric" sorts before "forge", so the usable instance comes first here by its folder name and
  // not because it is usable.
  EXPECT_EQ(ts[0].label, "F");
  EXPECT_EQ(ts[1].label, "ucklock");
}

TEST_F(CurseForgeTest, FoldersAndSetupFailure) {
  EXPECT_EQ(CurseForgeLauncher::curseForgeRoots(), std::vector<std::string>{home_.file(kInstances)});
  EXPECT_EQ(CurseForgeLauncher::curseForgeAppDirs(),
            (std::vector<std::string>{home_.file("Documents/curseforge/minecraft"),
                                      home_.file("Library/Application Support/CurseForge")}));
  // Blocked by a file where the instance folder should be.
  home_.write("inst", "file");
  auto r = CurseForgeLauncher::setup(home_.file("inst"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find(home_.file("inst")), std::string::npos) << r.error().message();
  // Missing parents are created too, so the instance folder need not exist beforehand.
  r = CurseForgeLauncher::setup(home_.file("new/inst"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(isDir(home_.file("new/inst/mods")));
}

}  // namespace
}  // namespace tolvana
