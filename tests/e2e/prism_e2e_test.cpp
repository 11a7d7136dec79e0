// Prism Launcher instances end to end: a new instance made in batch mode, and an existing
// instance picked from the terminal list, whose mmc-pack.json gains the Fabric component while
// every other component stays whole.
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "serverlist/server_entry.h"
#include "support/e2e.h"
#include "support/snapshot.h"

namespace tolvana::test {
namespace {

const char kFabricUID[] = "net.fabricmc.fabric-loader";

// Both ends of the line have to match, so a log line that merely contains the text does not count.
// The newline in front makes the first line findable.
bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Adds each comparison as 0 or 1. The pack is const, and operator[] on a const JSON object
// requires the key to exist, so "components" and each "uid" must be present.
int countUID(const Json& pack, const std::string& uid) {
  int n = 0;
  for (const auto& c : pack["components"]) n += c["uid"] == uid;
  return n;
}

class PrismE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The installer finds Prism through this folder even while it is empty, which the batch test
    // relies on. A failed ASSERT in SetUp keeps the test body from running.
    ASSERT_TRUE(mkdirAll(instances()));
    // The order matters: tests read the jar back as files[0] and the key settings as files[2].
    t_.pack.files = {
        {"mods/alpha-1.0.jar", fabricJar("alpha", "1")},
        {"config/alpha.json", R"({"a":1})", "once"},
        {"options.txt", "key_key.tolvana.map:key.keyboard.m\nkey_key.tolvana.menu:key.keyboard.k\n"},
    };
    t_.pack.publish();
  }
  std::string root() const { return t_.home.file("Library/Application Support/PrismLauncher"); }
  std::string instances() const { return root() + "/instances"; }
  // Checks what is the same for a new and an existing instance: the mod, the config and the server
  // list entry. options.txt is left to the tests, since it is merged with the player's file if
  // there is one.
  void checkPackFiles(const std::string& game) {
    EXPECT_EQ(slurp(game + "/mods/alpha-1.0.jar"), t_.pack.files[0].content);
    EXPECT_EQ(slurp(game + "/config/alpha.json"), R"({"a":1})");
    auto listed = serverListed(game, t_.pack.serverAddress);
    // Has to hold before listed-> is used; the error text is printed when the server list cannot
    // be read.
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_TRUE(listed->listed);
  }
  E2E t_;
};

TEST_F(PrismE2E, BatchCreatesTheNewInstance) {
  BinaryRun r = t_.installBatch();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string instance = instances() + "/Tolvana 1.21.1";
  const std::string game = instance + "/minecraft";
  checkPackFiles(game);
  EXPECT_EQ(slurp(game + "/options.txt"), t_.pack.files[2].content);
  // Compared as full text rather than parsed, which also pins the four-space indent, the key order
  // and the absence of a final newline.
  EXPECT_EQ(slurp(instance + "/mmc-pack.json"),
            "{\n"
            "    \"formatVersion\": 1,\n"
            "    \"components\": [\n"
            "        {\n"
            "            \"important\": true,\n"
            "            \"uid\": \"net.minecraft\",\n"
            "            \"version\": \"1.21.1\"\n"
            "        },\n"
            "        {\n"
            "            \"uid\": \"net.fabricmc.fabric-loader\",\n"
            "            \"version\": \"0.16.10\"\n"
            "        }\n"
            "    ]\n"
            "}");
  EXPECT_EQ(slurp(instance + "/instance.cfg"), "InstanceType=OneSix\nname=Tolvana 1.21.1\n");
  // A new instance gets "minecraft" as its game folder; a ".minecraft" beside it would leave two
  // candidates.
  EXPECT_FALSE(exists(instance + "/.minecraft"));
  // A leftover .tmp file would mean the written pack file was not moved into place.
  EXPECT_FALSE(exists(instance + "/mmc-pack.json.tmp"));
  // Prism comes before the official launcher, whose folder stays untouched.
  EXPECT_FALSE(exists(t_.mcDir() + "/launcher_profiles.json"));
  EXPECT_FALSE(exists(t_.gameDir()));

  const std::string log = t_.log();
  EXPECT_TRUE(hasLine(log, "대상: Prism Launcher (" + root() + ")")) << log;
  EXPECT_TRUE(hasLine(log, "게임 폴더: " + game)) << log;
  EXPECT_TRUE(hasLine(log, "  건너뜀   options.txt (키 설정은 없는 키만 덧붙임 (있는 값은 그대로))")) << log;
  // The jar and the config make 2 installed. options.txt counts as kept, although it was created
  // here, because its keys are merged.
  EXPECT_TRUE(hasLine(log, "완료. 설치 2 / 갱신 0 / 유지 1 / 제거 0 / 서버목록 true")) << log;
  EXPECT_NE(r.out.find("설치 위치: Prism Launcher — [Tolvana 1.21.1]"), std::string::npos) << r.out;

  // The next run finds the instance it made as an ordinary instance and leaves it as it is.
  const Snapshot before = snapshot(instance);
  BinaryRun again = t_.installBatch();
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  // The target is now the instance's folder, where the first run logged the launcher's root: the
  // same command has gone from creating to updating.
  EXPECT_TRUE(hasLine(t_.log(), "대상: Prism Launcher (" + instance + ")")) << t_.log();
  EXPECT_NE(again.out.find("이미 최신 상태입니다."), std::string::npos) << again.out;
  EXPECT_EQ(snapshot(instance), before);
}

TEST_F(PrismE2E, ExistingInstanceChosenOnTheTerminal) {
  // "Alpha": Fabric of another loader version, used as it is; "Beta": the game only (the real
  // Prism pack moved to the pack's version, its Fabric loader taken out) with a ".minecraft"
  // game folder; "Forge": another version and loader, blocked.
  auto real = parseJson(fixture("mmc-pack-fabric.json"));
  ASSERT_TRUE(real);
  Json beta = *real;
  Json kept = Json::array();
  // Copies each component, so the version edits below reach kept and leave the parsed fixture as
  // it was.
  for (Json c : beta["components"]) {
    if (c["uid"] == kFabricUID) continue;
    if (c["uid"] == "net.minecraft" || c["uid"] == "net.fabricmc.intermediary") {
      // Both fields change together, so the component does not show one version and cache another.
      c["version"] = "1.21.1";
      c["cachedVersion"] = "1.21.1";
    }
    kept.push_back(c);
  }
  beta["components"] = kept;
  // Copied once beta is complete, so the two instances differ in the loader component alone. Its
  // 0.15.0 is not the pack's 0.16.10, yet Alpha must still be offered.
  Json alpha = beta;
  alpha["components"].push_back({{"uid", kFabricUID}, {"version", "0.15.0"}});
  t_.home.write("Library/Application Support/PrismLauncher/instances/Alpha/mmc-pack.json", alpha.dump(4));
  t_.home.write("Library/Application Support/PrismLauncher/instances/Beta/mmc-pack.json", beta.dump(4));
  t_.home.write("Library/Application Support/PrismLauncher/instances/Beta/instance.cfg",
                fixture("instance-prism-fabric.cfg"));
  // The map key is already set, to n where the pack has m, and the menu key is missing. One line
  // must survive and one must be added.
  t_.home.write("Library/Application Support/PrismLauncher/instances/Beta/.minecraft/options.txt",
                "key_key.jump:key.keyboard.space\nkey_key.tolvana.map:key.keyboard.n\n");
  t_.home.write("Library/Application Support/PrismLauncher/instances/Forge/mmc-pack.json",
                fixture("mmc-pack-forge.json"));
  const std::string betaDir = instances() + "/Beta";
  const Snapshot alphaBefore = snapshot(instances() + "/Alpha");
  const Snapshot forgeBefore = snapshot(instances() + "/Forge");

  RunOptions o;
  // Answers the list with its second entry, Beta. Forge has no number, so "new instance" follows
  // directly as 3.
  o.input = "2\n";
  BinaryRun r = t_.install({}, o);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  1) Prism Launcher — Alpha\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  2) Prism Launcher — Beta\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  3) Prism Launcher — 새로 만들기 (Tolvana 1.21.1)\n"), std::string::npos) << r.out;

  const std::string game = betaDir + "/.minecraft";
  checkPackFiles(game);
  EXPECT_FALSE(exists(betaDir + "/minecraft"));
  // The jump key and the player's n for the map stay in place, and the pack's menu key is
  // appended; the pack's m is dropped.
  EXPECT_EQ(
      slurp(game + "/options.txt"),
      "key_key.jump:key.keyboard.space\nkey_key.tolvana.map:key.keyboard.n\nkey_key.tolvana.menu:key.keyboard.k\n");
  EXPECT_EQ(slurp(betaDir + "/instance.cfg"), fixture("instance-prism-fabric.cfg"));

  const std::string packText = slurp(betaDir + "/mmc-pack.json");
  auto pack = parseJson(packText);
  ASSERT_TRUE(pack) << packText;
  // Checks the layout by its beginning, since the rest depends on the fixture: four-space indent
  // and formatVersion ahead of components.
  EXPECT_EQ(packText.rfind("{\n    \"formatVersion\": 1,\n    \"components\": [\n", 0), 0u) << packText;
  EXPECT_NE(packText.back(), '\n');
  EXPECT_EQ(countUID(*pack, kFabricUID), 1);
  const Json& comps = (*pack)["components"];
  // Must hold before the loop, which indexes comps by the size of kept. The one extra component is
  // the loader.
  ASSERT_EQ(comps.size(), kept.size() + 1);
  // Compares whole components by position, so a lost field or a changed order fails as well.
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(comps[i], kept[i]) << i;
  // The loader goes last, with uid and version and no other field.
  EXPECT_EQ(comps.back(), Json({{"uid", kFabricUID}, {"version", "0.16.10"}}));
  EXPECT_FALSE(exists(betaDir + "/mmc-pack.json.tmp"));
  EXPECT_EQ(snapshot(instances() + "/Alpha"), alphaBefore);
  EXPECT_EQ(snapshot(instances() + "/Forge"), forgeBefore);
  EXPECT_FALSE(exists(instances() + "/Tolvana 1.21.1"));

  const std::string log = t_.log();
  EXPECT_TRUE(hasLine(
      log,
      "  참고: Prism Launcher의 [Forge] 는 마크 1.19.2 / net.minecraftforge 라 설치 불가로 표시합니다 (그대로 보존)"))
      << log;
  EXPECT_TRUE(hasLine(log, "대상: Prism Launcher (" + betaDir + ")")) << log;
  EXPECT_TRUE(hasLine(log, "게임 폴더: " + game)) << log;
  EXPECT_TRUE(hasLine(log, "완료. 설치 2 / 갱신 0 / 유지 1 / 제거 0 / 서버목록 true")) << log;
  EXPECT_NE(r.out.find("설치 위치: Prism Launcher — [Beta]"), std::string::npos) << r.out;
}

TEST_F(PrismE2E, UnknownLoaderPairLeavesTheInstanceUntouched) {
  t_.home.write("Library/Application Support/PrismLauncher/instances/Plain/mmc-pack.json",
                R"({"formatVersion":1,"components":[{"uid":"net.minecraft","version":"1.21.1","important":true}]})");
  // Replaces the answer that SetUp published for this pair, so it must come after it. The instance
  // matches the game version; the loader profile is what cannot be found.
  t_.pack.http().status("/v2/versions/loader/1.21.1/0.16.10/profile/json", 404);
  // Covers the whole launcher folder, so a new instance created elsewhere would be noticed as
  // well.
  const Snapshot before = snapshot(root());
  BinaryRun r = t_.installBatch();
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("이 마크 버전(1.21.1)에 맞는 실행 환경을 찾지 못했습니다.\n관리자에게 알려 주세요."),
            std::string::npos)
      << r.out;
  // The target had been chosen and logged before the run failed, which shows the failure comes
  // from the loader lookup and not from the search for an instance.
  EXPECT_TRUE(hasLine(t_.log(), "대상: Prism Launcher (" + instances() + "/Plain)")) << t_.log();
  EXPECT_EQ(snapshot(root()), before);
  EXPECT_FALSE(exists(instances() + "/Plain/minecraft"));
  // No pack file may have been requested: the lookup has to fail before the downloads start.
  for (const auto& req : t_.pack.http().requests())
    EXPECT_EQ(req.path.rfind("/files/", 0), std::string::npos) << req.path;
}

}  // namespace
}  // namespace tolvana::test
