/*
 * Exercises the detector of the Prism family inside a temporary home folder, with a local HTTP
 * server standing in for the Fabric metadata service. The helpers derive mmc-pack.json variants
 * from fixtures and place them under "instances"; a typical test then runs detect, calls the setup
 * of one target and compares the files left on disk. Targets are picked by position, so the tests
 * lean on the list order: usable instances, the new-instance row, then blocked ones. Detection
 * notes are state shared by all launchers and are reset around each test. TOLVANA_FABRIC_META has
 * to point at the local server before a setup that asks for a loader profile.
 */
#include "launchers/prism.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/paths.h"
#include "support/flush_recorder.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/test_manifest.h"

namespace tolvana {
namespace {

using nlohmann::ordered_json;
using test::fixture;
using test::HttpServer;
using test::slurp;
using test::TempHome;

// Game version 1.20.4 and loader 0.16.10 are both part of the path, so a request built from any
// other pair would miss the answer served here. The same 0.16.10 has to turn up in the component
// that setup writes.
const char kProfilePath[] = "/v2/versions/loader/1.20.4/0.16.10/profile/json";

// The second argument is the profile name: it shows up in the label of the new-instance row, "새로
// 만들기 (톨바나)", and 1.20.4 is the version that instances are measured against.
Manifest manifest() { return test::fabricManifest("1.20.4", "톨바나"); }

// Equals the root that detection reports for the new-instance target, so expectations can compare
// with it directly.
std::string prismRoot(const TempHome& h, const std::string& app = "PrismLauncher") {
  return h.file("Library/Application Support/" + app);
}

// The real Fabric instance with its Fabric and intermediary components removed: a vanilla
// 1.20.4 instance as Prism writes it (LWJGL dependency, cachedRequires and all).
std::string vanillaPack() {
  // Relies on the order in the fixture: index 0 is LWJGL and index 1 is net.minecraft, so erasing
  // from index 2 on leaves just these two. A fixture with another order would break this helper
  // and the "no game" case below.
  ordered_json j = ordered_json::parse(fixture("mmc-pack-fabric.json"));
  auto& c = j["components"];
  c.erase(c.begin() + 2, c.end());
  return j.dump(4);
}

// The real Fabric pack with its game version changed, or with one more component appended.
std::string fabricPackOn(const std::string& mc) {
  ordered_json j = ordered_json::parse(fixture("mmc-pack-fabric.json"));
  // Intermediary mappings are published per game version, so both components move together;
  // changing only net.minecraft would give a pack that no launcher writes.
  for (auto& c : j["components"]) {
    if (c["uid"] == "net.minecraft") c["version"] = mc;
    if (c["uid"] == "net.fabricmc.intermediary") c["version"] = mc;
  }
  return j.dump(4);
}
// The extra component goes last and the Fabric loader stays in, which yields packs with two
// loaders at once. They show that a foreign loader blocks an instance even when Fabric is present
// and the game version fits.
std::string fabricPackWith(const ordered_json& extra) {
  ordered_json j = ordered_json::parse(fixture("mmc-pack-fabric.json"));
  j["components"].push_back(extra);
  return j.dump(4);
}

// Writes only the pack file, without an instance.cfg. The folder name is what the tests expect as
// the label of the target.
void writeInstance(const TempHome& h, const std::string& app, const std::string& name, const std::string& pack) {
  h.write("Library/Application Support/" + app + "/instances/" + name + "/mmc-pack.json", pack);
}

// Googletest builds a new fixture object for each test, so every test starts with its own home
// folder and no instances from an earlier one.
class PrismTest : public ::testing::Test {
 protected:
  // Notes pile up over detect calls and belong to no launcher object. Without the reset, a test
  // comparing the whole list would also see the notes of tests run before it in the same process.
  void SetUp() override { resetDetectNotes(); }
  void TearDown() override { resetDetectNotes(); }
  TempHome home_;
};

// One folder holds every kind of instance, lettered a to m, so a single detect call shows the
// sorting into groups, the order inside each group and what is left out.
TEST_F(PrismTest, DetectSortsInstancesIntoUsableNewAndBlocked) {
  const std::string app = "PrismLauncher";
  writeInstance(home_, app, "a-vanilla", vanillaPack());
  writeInstance(home_, app, "b-fabric", fixture("mmc-pack-fabric.json"));
  writeInstance(home_, app, "c-fabric-neoforge",
                fabricPackWith({{"cachedName", "NeoForge"}, {"uid", "net.neoforged"}, {"version", "20.4.237"}}));
  writeInstance(home_, app, "d-forge", fixture("mmc-pack-forge.json"));
  writeInstance(home_, app, "e-fabric-old", fabricPackOn("1.19.2"));
  writeInstance(home_, app, "f-neoforge", fixture("mmc-pack-neoforge.json"));
  writeInstance(home_, app, "g-quilt-same",
                fabricPackWith({{"uid", "org.quiltmc.quilt-loader"}, {"version", "0.26.0"}}));
  // Left out without a trace: no game component, unreadable JSON, a component that is not an
  // object, no pack file, a link to an instance and a plain file.
  ordered_json noGame = ordered_json::parse(fixture("mmc-pack-fabric.json"));
  // Index 1 is the net.minecraft component. Fabric stays in the pack, so this shows that a loader
  // without a game version is not enough to be listed.
  noGame["components"].erase(noGame["components"].begin() + 1);
  writeInstance(home_, app, "h-no-game", noGame.dump(4));
  writeInstance(home_, app, "i-broken", "{\"components\": [");
  writeInstance(home_, app, "j-odd", R"({"formatVersion":1,"components":["net.minecraft"]})");
  home_.write("Library/Application Support/PrismLauncher/instances/k-empty/instance.cfg", "name=k\n");
  const std::string inst = join(prismRoot(home_), "instances");
  // The link leads to a usable instance, so following it would offer the same folder twice, once
  // as a-vanilla and once as l-link.
  ASSERT_EQ(symlink(join(inst, "a-vanilla").c_str(), join(inst, "l-link").c_str()), 0);
  home_.write("Library/Application Support/PrismLauncher/instances/m-file", "x");

  auto l = newPrismLauncher("PrismLauncher");
  auto ts = l->detect(manifest());

  struct Want {
    std::string label, root, version, loader;
    bool disabled;
  };
  const std::string root = prismRoot(home_);
  // The version is filled only when it is itself an objection: c-fabric-neoforge is on 1.20.4, so
  // just its loader is named, while e-fabric-old has a fitting loader and names only 1.19.2.
  // d-forge fails on both counts and names both. The new-instance row carries the data folder as
  // its root, not an instance folder.
  std::vector<Want> want = {
      {"a-vanilla", join(inst, "a-vanilla"), "", "", false},
      {"b-fabric", join(inst, "b-fabric"), "", "", false},
      {"새로 만들기 (톨바나)", root, "", "", false},
      {"c-fabric-neoforge", join(inst, "c-fabric-neoforge"), "", "NeoForge", true},
      {"d-forge", join(inst, "d-forge"), "1.19.2", "Forge", true},
      {"e-fabric-old", join(inst, "e-fabric-old"), "1.19.2", "", true},
      {"f-neoforge", join(inst, "f-neoforge"), "1.21.1", "NeoForge", true},
      {"g-quilt-same", join(inst, "g-quilt-same"), "", "Quilt", true},
  };
  // An assertion rather than an expectation, because the loop and the fixed indexes below would
  // read past the end of a shorter list.
  ASSERT_EQ(ts.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].label);
    EXPECT_EQ(ts[i].launcherID, "prism");
    EXPECT_EQ(ts[i].launcherName, "Prism Launcher");
    EXPECT_EQ(targetLabel(ts[i]), want[i].label);
    EXPECT_EQ(ts[i].root, want[i].root);
    EXPECT_EQ(ts[i].blockedVersion, want[i].version);
    EXPECT_EQ(ts[i].blockedLoader.shown(), want[i].loader);
    EXPECT_EQ(ts[i].disabled(), want[i].disabled);
    EXPECT_FALSE(ts[i].recommended);
    EXPECT_NE(ts[i].kind, TargetKind::Notice);
    // Blocked targets carry a setup as well; calling it returns an error with the explanation
    // instead of a folder.
    EXPECT_TRUE(ts[i].setup);
    if (!want[i].disabled) {
      EXPECT_EQ(ts[i].note, "");
    }
  }
  // Index 4 is d-forge: two usable rows, the new-instance row and c-fabric-neoforge come before
  // it.
  EXPECT_EQ(ts[4].note, "마크 1.19.2 · Forge · 설치 불가");

  // Unlike the targets, the notes give the game version and the raw uid in every case, even where
  // the version fits. For e-fabric-old there is no foreign uid, which leaves two spaces after the
  // slash.
  const std::vector<std::string> notes = {
      "Prism Launcher의 [c-fabric-neoforge] 는 마크 1.20.4 / net.neoforged 라 설치 불가로 표시합니다 (그대로 보존)",
      "Prism Launcher의 [d-forge] 는 마크 1.19.2 / net.minecraftforge 라 설치 불가로 표시합니다 (그대로 보존)",
      "Prism Launcher의 [e-fabric-old] 는 마크 1.19.2 /  라 설치 불가로 표시합니다 (그대로 보존)",
      "Prism Launcher의 [f-neoforge] 는 마크 1.21.1 / net.neoforged 라 설치 불가로 표시합니다 (그대로 보존)",
      "Prism Launcher의 [g-quilt-same] 는 마크 1.20.4 / org.quiltmc.quilt-loader 라 설치 불가로 표시합니다 (그대로 "
      "보존)",
  };
  EXPECT_EQ(detectNotes(), notes);

  // A blocked instance's setup only explains; nothing is written.
  const std::string before = slurp(join(inst, "d-forge", "mmc-pack.json"));
  auto r = ts[4].setup(manifest());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("마인크래프트 1.19.2 · Forge 방식이라"), std::string::npos);
  EXPECT_EQ(slurp(join(inst, "d-forge", "mmc-pack.json")), before);
}

// Covers the reading of the pack on its own, without the choice between usable and blocked. The
// invalid cases also check that no half-read version or loader is left in the result.
TEST_F(PrismTest, InspectPackReadsRealFiles) {
  struct Case {
    std::string name, text, mc, other;
    bool fabric, valid;
  };
  std::vector<Case> cases = {
      {"fabric", fixture("mmc-pack-fabric.json"), "1.20.4", "", true, true},
      {"forge", fixture("mmc-pack-forge.json"), "1.19.2", "net.minecraftforge", false, true},
      {"neoforge", fixture("mmc-pack-neoforge.json"), "1.21.1", "net.neoforged", false, true},
      {"vanilla", vanillaPack(), "1.20.4", "", false, true},
      // Keys in any letter case; for repeated uids the last one wins.
      {"case and repeats",
       R"({"FormatVersion":1,"Components":[{"UID":"net.minecraft","Version":"1.19.2"},)"
       R"({"uid":"com.mumfrey.liteloader","version":"1"},{"uid":"net.minecraft","version":"1.20.4"}]})",
       "1.20.4", "com.mumfrey.liteloader", false, true},
      {"version not text", R"({"components":[{"uid":"net.minecraft","version":1.2}]})", "", "", false, false},
      {"formatVersion not a number", R"({"formatVersion":"1","components":[]})", "", "", false, false},
      {"not an object", "[]", "", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home_.write("p/mmc-pack.json", c.text);
    PackInspection p = PrismLauncher::inspectPack(home_.file("p/mmc-pack.json"));
    EXPECT_EQ(p.minecraft, c.mc);
    EXPECT_EQ(p.hasFabric, c.fabric);
    EXPECT_EQ(p.other, c.other);
    EXPECT_EQ(p.valid, c.valid);
  }
  // A missing file is reported through the valid flag alone; there is no error value to handle.
  EXPECT_FALSE(PrismLauncher::inspectPack(home_.file("missing/mmc-pack.json")).valid);
}

TEST_F(PrismTest, RootsWithoutInstancesAndFamilyLaunchersSideBySide) {
  // A data folder without "instances" gives nothing, not even the new-instance row.
  ASSERT_TRUE(mkdirAll(prismRoot(home_, "PolyMC")));
  // PolyMC's folder exists here but holds no "instances", which is a different case from the
  // missing PrismLauncher folder checked next.
  EXPECT_TRUE(newPrismLauncher("PolyMC")->detect(manifest()).empty());
  // The home folder but no data folder: nothing.
  EXPECT_TRUE(newPrismLauncher("PrismLauncher")->detect(manifest()).empty());

  // An empty instances folder gives only the new-instance row.
  ASSERT_TRUE(mkdirAll(join(prismRoot(home_, "PrismLauncher"), "instances")));
  // A data folder with "instances" counts as an installed launcher even before the player has made
  // an instance, so the new-instance row is offered.
  auto prism = newPrismLauncher("PrismLauncher")->detect(manifest());
  ASSERT_EQ(prism.size(), 1u);
  EXPECT_EQ(prism[0].kind, TargetKind::CreateNew);
  EXPECT_EQ(targetLabel(prism[0]), "새로 만들기 (톨바나)");

  // Prism and MultiMC at once: each lists its own instances and its own new-instance row.
  writeInstance(home_, "PrismLauncher", "main fun", fixture("mmc-pack-fabric.json"));
  writeInstance(home_, "MultiMC", "Create Potato", fixture("mmc-pack-forge.json"));
  writeInstance(home_, "MultiMC", "plain", vanillaPack());
  prism = newPrismLauncher("PrismLauncher")->detect(manifest());
  auto mmc = newPrismLauncher("MultiMC")->detect(manifest());
  ASSERT_EQ(prism.size(), 2u);
  EXPECT_EQ(prism[0].label, "main fun");
  EXPECT_EQ(prism[1].root, prismRoot(home_, "PrismLauncher"));
  ASSERT_EQ(mmc.size(), 3u);
  for (const auto& t : mmc) {
    EXPECT_EQ(t.launcherID, "multimc");
    EXPECT_EQ(t.launcherName, "MultiMC");
  }
  // The alphabetical order would put "Create Potato" first. It comes last because it is a Forge
  // instance on 1.19.2 and blocked rows follow the new-instance row.
  EXPECT_EQ(mmc[0].label, "plain");
  EXPECT_EQ(mmc[1].kind, TargetKind::CreateNew);
  EXPECT_EQ(targetLabel(mmc[1]), "새로 만들기 (톨바나)");
  EXPECT_EQ(mmc[1].root, prismRoot(home_, "MultiMC"));
  EXPECT_EQ(mmc[2].label, "Create Potato");
  EXPECT_TRUE(mmc[2].disabled());
  // Just one note after all the detect calls of this test: usable instances and empty data folders
  // leave none.
  EXPECT_EQ(detectNotes(), std::vector<std::string>{"MultiMC의 [Create Potato] 는 마크 1.19.2 / net.minecraftforge "
                                                    "라 설치 불가로 표시합니다 (그대로 보존)"});

  // The id is the lower-case form that targets carry as launcherID; the display name keeps its
  // capitals.
  auto poly = newPrismLauncher("PolyMC");
  EXPECT_EQ(poly->id(), "polymc");
  EXPECT_EQ(poly->displayName(), "PolyMC");
}

// Three cases: both folders present, a plain file in the place of ".minecraft", and an instance
// folder that does not exist. The last still gives a path, since the function only names the game
// folder and leaves creating it to setup.
TEST_F(PrismTest, GameDirPrefersDotMinecraft) {
  const std::string a = home_.file("a"), b = home_.file("b");
  ASSERT_TRUE(mkdirAll(join(a, ".minecraft")));
  ASSERT_TRUE(mkdirAll(join(a, "minecraft")));
  EXPECT_EQ(PrismLauncher::gameDirOf(a), join(a, ".minecraft"));
  home_.write("b/.minecraft", "not a folder");
  EXPECT_EQ(PrismLauncher::gameDirOf(b), join(b, "minecraft"));
  EXPECT_EQ(PrismLauncher::gameDirOf(home_.file("c")), home_.file("c/minecraft"));
}

// Follows one vanilla instance through detection, setup and a second choice. It fixes the exact
// text form of the rewritten pack as well as its content.
TEST_F(PrismTest, VanillaInstanceGetsExactlyOneFabricComponent) {
  HttpServer meta;
  meta.serve(kProfilePath, fixture("fabric-profile.json"), "application/json");
  test::ScopedEnv env("TOLVANA_FABRIC_META", meta.url(""));

  // The vanilla instance, plus what must survive a rewrite: unsorted keys, markup characters,
  // numbers and nested arrays; an extra top-level key is not written back.
  ordered_json pack = ordered_json::parse(vanillaPack());
  pack["components"][0]["cachedName"] = "LWJGL <3> & co";
  // The keys are deliberately out of order (version, uid, order), so the output can show them
  // sorted, and 2.5 would reveal a conversion to an integer.
  pack["components"].push_back({{"version", "1.0"},
                                {"uid", "custom.jarmod"},
                                {"order", 2.5},
                                {"cachedRequires", ordered_json::array({{{"uid", "net.minecraft"}}})}});
  pack["extra"] = true;
  writeInstance(home_, "PrismLauncher", "plain", pack.dump(2));
  const std::string dir = join(prismRoot(home_), "instances", "plain");
  // With ".minecraft" present, setup has to return that folder and create "mods" inside it rather
  // than in "minecraft".
  ASSERT_TRUE(mkdirAll(join(dir, ".minecraft")));

  auto ts = newPrismLauncher("PrismLauncher")->detect(manifest());
  ASSERT_EQ(ts.size(), 2u);
  // Held by pointer so that its lifetime can end right after the check on the pack file, before
  // the rest of the test touches the disk.
  auto flushes = std::make_unique<test::FlushRecorder>();
  auto r = ts[0].setup(manifest());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(flushes->flushedInPlace(join(dir, "mmc-pack.json")));
  flushes.reset();
  EXPECT_EQ(*r, join(dir, ".minecraft"));
  EXPECT_TRUE(isDir(join(dir, ".minecraft", "mods")));
  // One request, for the exact pair in the manifest. The component is added only after this
  // answer, which is why an unknown pair leaves the pack alone.
  ASSERT_EQ(meta.requests().size(), 1u);
  EXPECT_EQ(meta.requests()[0].path, kProfilePath);

  const std::string written = slurp(join(dir, "mmc-pack.json"));
  EXPECT_FALSE(exists(join(dir, "mmc-pack.json.tmp")));
  // Four spaces, "formatVersion" first, markup escaped, no final line break.
  EXPECT_EQ(written.rfind("{\n    \"formatVersion\": 1,\n    \"components\": [\n        {\n"
                          "            \"cachedName\": \"LWJGL \\u003c3\\u003e \\u0026 co\",",
                          0),
            0u)
      << written;
  EXPECT_NE(written.back(), '\n');
  EXPECT_EQ(written.find("extra"), std::string::npos);
  EXPECT_NE(written.find("            \"order\": 2.5,\n            \"uid\": \"custom.jarmod\""), std::string::npos)
      << written;

  ordered_json got = ordered_json::parse(written);
  // LWJGL, net.minecraft and the custom component, plus the appended Fabric loader, make four; the
  // loop compares the first three with what was put in.
  ASSERT_EQ(got["components"].size(), 4u);
  // Every component object whole (compared without regard to key order).
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(nlohmann::json::parse(got["components"][i].dump()), nlohmann::json::parse(pack["components"][i].dump()))
        << i;
  // Only uid and version are written for the new component, without cached fields.
  EXPECT_EQ(got["components"][3], (ordered_json{{"uid", "net.fabricmc.fabric-loader"}, {"version", "0.16.10"}}));

  // Choosing it again, now with Fabric, asks nothing and changes nothing.
  resetDetectNotes();
  // Detection runs again because the target's setup depends on what the pack contained at that
  // time; the new list sees the Fabric component just written.
  ts = newPrismLauncher("PrismLauncher")->detect(manifest());
  ASSERT_TRUE(ts[0].setup(manifest()));
  EXPECT_EQ(slurp(join(dir, "mmc-pack.json")), written);
  EXPECT_EQ(meta.requests().size(), 1u);
}

// The loader already in the instance is left at its own version, even though the manifest names a
// different one. The pack file must stay identical byte for byte, and only the "mods" folder is
// new.
TEST_F(PrismTest, FabricOfAnotherLoaderVersionIsUsedUnchanged) {
  HttpServer meta;  // answers nothing: it must not be asked
  test::ScopedEnv env("TOLVANA_FABRIC_META", meta.url(""));
  writeInstance(home_, "MultiMC", "main fun", fixture("mmc-pack-fabric.json"));
  auto ts = newPrismLauncher("MultiMC")->detect(manifest());
  ASSERT_EQ(ts.size(), 2u);
  auto r = ts[0].setup(manifest());
  ASSERT_TRUE(r) << r.error().message();
  const std::string dir = join(prismRoot(home_, "MultiMC"), "instances", "main fun");
  EXPECT_EQ(*r, join(dir, "minecraft"));
  EXPECT_TRUE(isDir(join(dir, "minecraft", "mods")));
  EXPECT_EQ(slurp(join(dir, "mmc-pack.json")), fixture("mmc-pack-fabric.json"));
  EXPECT_TRUE(meta.requests().empty());
}

// Runs the same target four states long: no instance yet, the instance created by it, the same
// folder turned into a Forge instance, and finally a fresh detection.
TEST_F(PrismTest, NewInstanceIsCreatedAndRecreated) {
  HttpServer meta;
  meta.serve(kProfilePath, fixture("fabric-profile.json"), "application/json");
  test::ScopedEnv env("TOLVANA_FABRIC_META", meta.url(""));
  Manifest m = manifest();
  // The colon checks that the folder name and the shown name part ways: the folder becomes "톨바나_
  // 서버", while instance.cfg keeps "톨바나: 서버" unchanged.
  m.profileName = "톨바나: 서버";
  ASSERT_TRUE(mkdirAll(join(prismRoot(home_), "instances")));

  auto ts = newPrismLauncher("PrismLauncher")->detect(m);
  ASSERT_EQ(ts.size(), 1u);
  auto flushes = std::make_unique<test::FlushRecorder>();
  auto r = ts[0].setup(m);
  ASSERT_TRUE(r) << r.error().message();
  const std::string dir = join(prismRoot(home_), "instances", "톨바나_ 서버");
  EXPECT_TRUE(flushes->flushedInPlace(join(dir, "mmc-pack.json")));
  EXPECT_TRUE(flushes->flushedInPlace(join(dir, "instance.cfg")));
  flushes.reset();
  EXPECT_EQ(*r, join(dir, "minecraft"));
  EXPECT_TRUE(isDir(join(dir, "minecraft", "mods")));
  // The intermediary component is not listed; only the game and the loader are written. Comparing
  // the whole text also fixes the indentation, the key order and the missing final line break.
  const std::string wantPack =
      "{\n"
      "    \"formatVersion\": 1,\n"
      "    \"components\": [\n"
      "        {\n"
      "            \"important\": true,\n"
      "            \"uid\": \"net.minecraft\",\n"
      "            \"version\": \"1.20.4\"\n"
      "        },\n"
      "        {\n"
      "            \"uid\": \"net.fabricmc.fabric-loader\",\n"
      "            \"version\": \"0.16.10\"\n"
      "        }\n"
      "    ]\n"
      "}";
  EXPECT_EQ(slurp(join(dir, "mmc-pack.json")), wantPack);
  EXPECT_EQ(slurp(join(dir, "instance.cfg")), "InstanceType=OneSix\nname=톨바나: 서버\n");

  // The launcher renames the instance; a second creation prepares it like an existing instance
  // and keeps its instance.cfg, its files and its component list.
  ASSERT_TRUE(writeFile(join(dir, "instance.cfg"), fixture("instance-prism-fabric.cfg")));
  ASSERT_TRUE(writeFile(join(dir, "minecraft", "options.txt"), "fov:90\n"));
  // The target dates from the time when "instances" was empty, so setup has to look at the disk
  // when it runs and cannot rely on what detection saw.
  r = ts[0].setup(m);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(slurp(join(dir, "mmc-pack.json")), wantPack);
  EXPECT_EQ(slurp(join(dir, "instance.cfg")), fixture("instance-prism-fabric.cfg"));
  EXPECT_EQ(slurp(join(dir, "minecraft", "options.txt")), "fov:90\n");
  EXPECT_FALSE(exists(join(dir, "mmc-pack.json.tmp")));

  // A player's instance of that name which cannot take the pack is never rewritten.
  ASSERT_TRUE(writeFile(join(dir, "mmc-pack.json"), fixture("mmc-pack-forge.json")));
  r = ts[0].setup(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "같은 이름의 인스턴스 [톨바나_ 서버] 가 이미 있지만 마크 1.20.4 + Fabric 으로 쓸 수 없어 그대로 "
            "두었습니다.\n런처에서 그 인스턴스의 이름을 바꾼 뒤 다시 실행해 주세요.");
  EXPECT_EQ(slurp(join(dir, "mmc-pack.json")), fixture("mmc-pack-forge.json"));
  // Puts the usable pack back, since the detection below would otherwise list the folder as
  // blocked.
  ASSERT_TRUE(writeFile(join(dir, "mmc-pack.json"), wantPack));

  // On the next detection it is an ordinary usable instance.
  ts = newPrismLauncher("PrismLauncher")->detect(m);
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(ts[0].label, "톨바나_ 서버");
  EXPECT_FALSE(ts[0].disabled());
}

// Runs the setup of both the existing instance and the new-instance row against a 404 and checks
// that neither leaves a trace on disk.
TEST_F(PrismTest, FailingMetaRequestWritesNothing) {
  HttpServer meta;
  meta.status(kProfilePath, 404, "no such version");
  test::ScopedEnv env("TOLVANA_FABRIC_META", meta.url(""));
  writeInstance(home_, "PrismLauncher", "plain", vanillaPack());
  const std::string dir = join(prismRoot(home_), "instances", "plain");

  auto ts = newPrismLauncher("PrismLauncher")->detect(manifest());
  ASSERT_EQ(ts.size(), 2u);
  const std::string want = "이 마크 버전(1.20.4)에 맞는 실행 환경을 찾지 못했습니다.\n관리자에게 알려 주세요.";
  for (const Target& t : ts) {
    SCOPED_TRACE(t.label);
    auto r = t.setup(manifest());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), want);
    // A 404 is an answer about the version, so the player gets the plain sentence with no
    // technical cause attached, unlike the read error in AddFabricToPackErrors.
    EXPECT_EQ(r.error().cause, nullptr);
  }
  // Two setups make two requests: the failed answer of the first is not reused for the second.
  EXPECT_EQ(meta.requests().size(), 2u);
  EXPECT_EQ(slurp(join(dir, "mmc-pack.json")), vanillaPack());
  // The game folder is missing too, which fixes the order inside setup: first the metadata answer,
  // then the pack, with the folders not made ahead of a failure.
  EXPECT_FALSE(exists(join(dir, "minecraft")));
  EXPECT_FALSE(exists(join(dir, "mmc-pack.json.tmp")));
  // Only "plain" is there, so the new-instance setup stopped before creating its folder.
  EXPECT_EQ(listDir(join(prismRoot(home_), "instances"))->size(), 1u);
}

// Three ways to fail, in the order of the work: the pack cannot be opened, its content has the
// wrong shape, and the new text cannot be stored.
TEST_F(PrismTest, AddFabricToPackErrors) {
  auto r = PrismLauncher::addFabricToPack(home_.file("none/mmc-pack.json"), "0.16.10");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message().rfind("게임 설정을 읽지 못했습니다. (open ", 0), 0u) << r.error().message();
  ASSERT_NE(r.error().cause, nullptr);

  // Valid JSON, but "components" is an object instead of an array. It has to be refused rather
  // than replaced by a fresh array, and the file must stay as it is.
  home_.write("bad/mmc-pack.json", "{\"components\": {}}");
  r = PrismLauncher::addFabricToPack(home_.file("bad/mmc-pack.json"), "0.16.10");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message().rfind("게임 설정이 올바르지 않습니다. (", 0), 0u) << r.error().message();
  EXPECT_EQ(home_.read("bad/mmc-pack.json"), "{\"components\": {}}");

  // The temporary file cannot be made (a folder stands in its place): the error comes back and
  // the pack stays as it was.
  home_.write("busy/mmc-pack.json", vanillaPack());
  // The child "x" keeps the folder from being empty, so a plain remove could not clear the way
  // either.
  ASSERT_TRUE(mkdirAll(home_.file("busy/mmc-pack.json.tmp/x")));
  r = PrismLauncher::addFabricToPack(home_.file("busy/mmc-pack.json"), "0.16.10");
  EXPECT_FALSE(r);
  EXPECT_EQ(home_.read("busy/mmc-pack.json"), vanillaPack());
}

// The profile is served properly, so the failure can come only from the disk. The message has to
// name the path, which is checked through the word "instances".
TEST_F(PrismTest, CreateNewReportsAFolderThatCannotBeMade) {
  HttpServer meta;
  meta.serve(kProfilePath, fixture("fabric-profile.json"), "application/json");
  test::ScopedEnv env("TOLVANA_FABRIC_META", meta.url(""));
  home_.write("Library/Application Support/PrismLauncher/instances", "a file, not a folder");
  auto r = PrismLauncher::createNew(prismRoot(home_), manifest());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("instances"), std::string::npos) << r.error().message();
}

}  // namespace
}  // namespace tolvana
