// Batch installs into a Modrinth App profile (its folder under the app's custom folder) and
// into a CurseForge instance (the instance folder is the game folder); the launchers' own
// files stay as they were.
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "serverlist/server_entry.h"
#include "support/builders.h"
#include "support/e2e.h"
#include "support/snapshot.h"

namespace tolvana::test {
namespace {

// Installs one pack in batch mode into a launcher instance that each test builds on disk: an app
// database for Modrinth, instance json files for CurseForge. Each launcher also holds instances
// that must be passed over, which leaves one usable target for batch mode to take. The shared
// helpers publish the pack and check that it landed in the expected game folder, and snapshots
// taken before the run show that the launcher's own data and the other instances did not change.
// Log lines are compared whole, by wrapping text and line in newlines.
bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

void publishPack(E2E& t) {
  t.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha", "1")},
                  {"config/alpha.json", R"({"a":1})", "once"},
                  {"options.txt", "key_key.tolvana.map:key.keyboard.m\n"}};
  t.pack.publish();
}

// The server address comes from the pack, so publishPack has to run first. A failed ASSERT only
// leaves this helper; the calling test goes on with its own checks.
void expectPackIn(const E2E& t, const std::string& game) {
  EXPECT_EQ(slurp(game + "/mods/alpha-1.0.jar"), t.pack.files[0].content);
  EXPECT_EQ(slurp(game + "/config/alpha.json"), R"({"a":1})");
  EXPECT_EQ(slurp(game + "/options.txt"), "key_key.tolvana.map:key.keyboard.m\n");
  auto listed = serverListed(game, t.pack.serverAddress);
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_TRUE(listed->listed);
}

TEST(ModrinthAppE2E, ProfileUnderTheCustomFolder) {
  E2E t;
  publishPack(t);
  const std::string data = t.home.file("Library/Application Support/ModrinthApp");
  // The folder lies outside the app's data folder, so an installer that ignored the custom_dir
  // setting would write to the wrong place and be noticed.
  const std::string custom = t.home.file("Modrinth Files");
  ASSERT_TRUE(mkdirAll(custom + "/profiles/tolvana"));
  ASSERT_TRUE(mkdirAll(custom + "/profiles/busy"));
  ASSERT_TRUE(mkdirAll(data));
  // Three instances for three outcomes: the first is installed with Fabric on 1.21.1 and usable,
  // Busy matches but is still installing, and Neo has the right game version with the wrong
  // loader. The path column holds only a folder name, which is resolved under the custom folder's
  // profiles.
  execSql(data + "/app.db", R"sql(
CREATE TABLE settings (id INTEGER PRIMARY KEY, max_concurrent_downloads INTEGER, custom_dir TEXT NULL);
CREATE TABLE instance_content_sets (id INTEGER PRIMARY KEY, game_version TEXT, loader TEXT, loader_version TEXT NULL);
CREATE TABLE instances (id INTEGER PRIMARY KEY, name TEXT, path TEXT NOT NULL, install_stage TEXT NOT NULL,
  applied_content_set_id INTEGER REFERENCES instance_content_sets(id));
INSERT INTO settings VALUES (1, 3, ')sql" +
                                custom + R"sql(');
INSERT INTO instance_content_sets VALUES (1, '1.21.1', 'fabric', '0.16.10'), (2, '1.21.1', 'fabric', NULL),
  (3, '1.21.1', 'neoforge', '21.1.1');
INSERT INTO instances VALUES (1, '톨바나 팩', 'tolvana', 'installed', 1), (2, 'Busy', 'busy', 'installing', 2),
  (3, 'Neo', 'neo', 'installed', 3);
)sql");
  // Taken after the database is written, so the later comparison covers app.db and would also show
  // any file added beside it.
  const Snapshot dataBefore = snapshot(data);

  RunOptions o;
  // The variable can point the Modrinth app at another data folder; a value from the machine
  // running the test must not reach the installer.
  o.unsetEnv = {"THESEUS_CONFIG_DIR"};
  BinaryRun r = t.install({"-batch"}, o);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string game = custom + "/profiles/tolvana";
  expectPackIn(t, game);
  EXPECT_FALSE(exists(data + "/profiles"));
  EXPECT_TRUE(snapshot(custom + "/profiles/busy").empty());
  EXPECT_EQ(snapshot(data), dataBefore);
  // No working file or folder with this prefix may remain in the temporary folder. If that folder
  // cannot be listed, the check is skipped.
  if (auto left = listDir(t.home.tmp())) {
    for (const auto& e : *left) EXPECT_NE(e.name.rfind("tolvana-modrinth-", 0), 0u) << e.name;
  }

  const std::string log = t.log();
  EXPECT_TRUE(hasLine(log, "  참고: Modrinth 앱의 [Busy] 는 아직 설치 중(installing)이라 건너뜁니다")) << log;
  EXPECT_TRUE(
      hasLine(log, "  참고: Modrinth 앱의 [Neo] 는 마크 1.21.1 / neoforge 라 설치 불가로 표시합니다 (그대로 보존)"))
      << log;
  EXPECT_TRUE(hasLine(log, "대상: Modrinth 앱 (" + game + ")")) << log;
  EXPECT_TRUE(hasLine(log, "게임 폴더: " + game)) << log;
  // The jar and the config file make the 2 installed; options.txt is merged and counts as the 1
  // kept.
  EXPECT_TRUE(hasLine(log, "완료. 설치 2 / 갱신 0 / 유지 1 / 제거 0 / 서버목록 true")) << log;
  EXPECT_NE(r.out.find("설치 위치: Modrinth 앱 — [톨바나 팩]"), std::string::npos) << r.out;
}

TEST(CurseForgeE2E, InstanceFolderIsTheGameFolder) {
  E2E t;
  publishPack(t);
  const std::string instances = t.home.file("Documents/curseforge/minecraft/Instances");
  // The real Forge instance stays blocked; a copy moved to the pack's version on Fabric is usable.
  const std::string forge = fixture("curseforge-minecraftinstance.json");
  auto doc = parseJson(forge);
  ASSERT_TRUE(doc);
  (*doc)["name"] = "Tolvana CF";
  (*doc)["gameVersion"] = "1.21.1";
  (*doc)["baseModLoader"]["name"] = "fabric-0.16.10-1.21.1";
  // Kept as a string because the same bytes are written now and compared after the install.
  const std::string fabric = doc->dump(2);
  // The folder is called Create, but the log line expected below says ucklock: the label is the
  // name inside the json, not the folder's.
  t.home.write("Documents/curseforge/minecraft/Instances/Create/minecraftinstance.json", forge);
  t.home.write("Documents/curseforge/minecraft/Instances/Tolvana/minecraftinstance.json", fabric);
  const Snapshot forgeBefore = snapshot(instances + "/Create");

  BinaryRun r = t.installBatch();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string game = instances + "/Tolvana";
  expectPackIn(t, game);
  // The pack is installed into the very folder that holds this file, so it must come through
  // unchanged byte for byte.
  EXPECT_EQ(slurp(game + "/minecraftinstance.json"), fabric);
  EXPECT_EQ(snapshot(instances + "/Create"), forgeBefore);
  // With a usable instance found, nothing may be installed into the default game folder.
  EXPECT_FALSE(exists(t.gameDir()));

  const std::string log = t.log();
  EXPECT_TRUE(hasLine(
      log, "  참고: CurseForge 의 [ucklock] 는 마크 1.20.1 / forge-47.4.0 라 설치 불가로 표시합니다 (그대로 보존)"))
      << log;
  EXPECT_TRUE(hasLine(log, "대상: CurseForge (" + game + ")")) << log;
  EXPECT_TRUE(hasLine(log, "게임 폴더: " + game)) << log;
  EXPECT_TRUE(hasLine(log, "완료. 설치 2 / 갱신 0 / 유지 1 / 제거 0 / 서버목록 true")) << log;
  EXPECT_NE(r.out.find("설치 위치: CurseForge — [Tolvana CF]"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tolvana::test
