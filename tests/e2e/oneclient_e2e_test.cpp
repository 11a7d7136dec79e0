// A OneClient cluster installed in batch mode: optional pack mods whose Modrinth project the
// cluster already has (installed through OneClient or from an enabled bundle) are left out and
// reported as such by the check, while a required file of the same project and optional files
// of other projects are installed; the private database copy is gone afterwards.
#include <gtest/gtest.h>

#include "base/files.h"
#include "support/builders.h"
#include "support/e2e.h"
#include "support/snapshot.h"

namespace tolvana::test {
namespace {

// Sets up a OneClient data folder inside a sandbox home, runs the installer on it once in batch
// mode and judges the result from files, server requests and log lines. The SQL rows and the
// bundle zip together decide which Modrinth projects count as present, and the pack's file list is
// chosen to hit each outcome. The pack must be published before its manifest text is taken and
// edited, and the edited text must be served before the run. Snapshots taken just before the run
// are the baseline for what must stay unchanged.
const char kSchema[] = R"sql(
CREATE TABLE setting_profiles (name TEXT PRIMARY KEY, launch_args TEXT);
CREATE TABLE clusters (id INTEGER PRIMARY KEY, name TEXT, folder_name TEXT, mc_version TEXT, mc_loader INTEGER,
  mc_loader_version TEXT, kind INTEGER NOT NULL DEFAULT 0, setting_profile_name TEXT,
  takes_bundles INTEGER NOT NULL DEFAULT 0);
CREATE TABLE provider_releases (hash TEXT PRIMARY KEY, project_id TEXT);
CREATE TABLE cluster_artifacts (cluster_id INTEGER, hash TEXT, enabled INTEGER);
CREATE TABLE bundles (name TEXT, disk_path TEXT, mc_version TEXT, mc_loader INTEGER, hidden INTEGER);
CREATE TABLE cluster_bundle_choices (cluster_id INTEGER, bundle_name TEXT, accepted INTEGER);
CREATE TABLE cluster_bundle_overrides (cluster_id INTEGER, bundle_name TEXT, package_id TEXT, override_type TEXT);
INSERT INTO clusters VALUES (1, 'Tolvana', 'tolvana', '1.21.1', 4, '0.16.10', 0, NULL, 1);
INSERT INTO clusters VALUES (2, 'Old Forge', 'forge', '1.20.1', 1, '47.1.0', 1, NULL, 0);
INSERT INTO provider_releases VALUES ('h-sodium', 'AANobbMI'), ('h-off', 'OFFxxxxx');
INSERT INTO cluster_artifacts VALUES (1, 'h-sodium', 1), (1, 'h-off', 0);
INSERT INTO bundles VALUES ('Essentials', 'bundles/essentials.mrpack', '1.21.1', 4, 0);
)sql";

// Matches a whole line: the newline put in front lets the first line of text match too, while a
// last line without its newline does not. "a" is not found in "ab\n", because "\na\n" does not
// occur in "\nab\n".
bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Collects names by prefix, since rfind with position 0 can match at the start alone. A folder
// that cannot be listed gives an empty result, the same as a folder with no copies left.
std::vector<std::string> copyFoldersLeft(const std::string& tmp) {
  std::vector<std::string> left;
  if (auto entries = listDir(tmp))
    for (const auto& e : *entries)
      if (e.name.rfind("tolvana-oneclient-", 0) == 0) left.push_back(e.name);
  return left;
}

TEST(OneclientE2E, ProvidedOptionalModsAreLeftOut) {
  E2E t;
  const std::string data = t.home.file("Library/Application Support/org.Polyfrost.OneClient");
  t.home.write("Library/Application Support/org.Polyfrost.OneClient/settings.json", "{}");
  execSql(data + "/user_data.db", kSchema);
  ASSERT_TRUE(mkdirAll(data + "/clusters/tolvana"));
  // The second cluster's folder exists but is empty, so one file written there is enough to change
  // its snapshot.
  ASSERT_TRUE(mkdirAll(data + "/clusters/forge"));
  ASSERT_TRUE(mkdirAll(data + "/bundles"));
  // The zip sits at the disk_path of the bundles row, taken relative to the data folder. Its index
  // enables P7dR8mSH and disables OFFxxxxx, so the bundle provides the first project but not the
  // second.
  writeZip(
      data + "/bundles/essentials.mrpack",
      {{"modrinth.index.json",
        R"({"name":"Essentials","enabled":true,"files":[{"id":"P7dR8mSH","enabled":true},{"id":"OFFxxxxx","enabled":false}]})"}});

  // Mods with Modrinth download addresses (".../data/<project>/versions/..."), served by the
  // pack server, whose host:port stands in for the Modrinth domain.
  struct ModrinthFile {
    PackFile file;
    std::string project;
  };
  // One row for each outcome: sodium is optional and its project is an enabled artifact of cluster
  // 1, so it is left out; sodium-compat shares that project but has no "optional" mark, so it is
  // installed; fabric-api is provided by the bundle alone; off is disabled both in
  // cluster_artifacts and in the bundle, so it counts as absent and is installed.
  const std::vector<ModrinthFile> modrinth = {
      {{"mods/sodium-0.6.0.jar", fabricJar("sodium", "0.6"), "optional"}, "AANobbMI"},
      {{"mods/sodium-compat-1.0.jar", fabricJar("sodiumcompat")}, "AANobbMI"},
      {{"mods/fabric-api-0.100.jar", fabricJar("fabric-api"), "optional"}, "P7dR8mSH"},
      {{"mods/off-1.0.jar", fabricJar("off"), "optional"}, "OFFxxxxx"},
  };
  // Alpha must stay first, because its content is read back later as files[0]. With the four
  // Modrinth mods appended the pack has seven files.
  t.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha", "1")},
                  {"config/alpha.json", R"({"a":1})", "once"},
                  {"options.txt", "key_key.tolvana.map:key.keyboard.m\n"}};
  for (const auto& mf : modrinth) t.pack.files.push_back(mf.file);
  t.pack.publish();
  std::string manifest = t.pack.manifestJson();
  for (const auto& mf : modrinth) {
    const std::string from = t.pack.http().url("/files/" + mf.file.path);
    // substr(5) drops "mods/", so the first mod gets /data/AANobbMI/versions/v1/sodium-0.6.0.jar.
    const std::string route = "/data/" + mf.project + "/versions/v1/" + mf.file.path.substr(5);
    // Stops the test if the address is not in the manifest; replace() with npos as its position
    // would throw instead of naming the address.
    ASSERT_NE(manifest.find("\"" + from + "\""), std::string::npos) << from;
    // The search includes both quotes so that a longer address cannot match by its beginning, and
    // the + 2 removes those quotes along with the address.
    manifest.replace(manifest.find("\"" + from + "\""), from.size() + 2, "\"" + t.pack.http().url(route) + "\"");
    // The same bytes are served at the new address, so what the manifest states about the file's
    // content still holds.
    t.pack.http().serve(route, mf.file.content);
  }
  t.pack.http().serve("/manifest.json", manifest, "application/json");

  RunOptions o;
  o.env["TOLVANA_MODRINTH_DOMAIN"] = "127.0.0.1:" + std::to_string(t.pack.http().port());
  const Snapshot forgeBefore = snapshot(data + "/clusters/forge");
  const std::string dbBefore = slurp(data + "/user_data.db");
  BinaryRun r = t.install({"-batch"}, o);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // A kind 0 cluster without its own folder: mods in the cluster folder, the rest in the shared
  // game folder.
  const std::string mods = data + "/clusters/tolvana/mods";
  const std::string game = data + "/.minecraft";
  EXPECT_EQ(slurp(mods + "/alpha-1.0.jar"), t.pack.files[0].content);
  EXPECT_EQ(slurp(mods + "/sodium-compat-1.0.jar"), modrinth[1].file.content);
  EXPECT_EQ(slurp(mods + "/off-1.0.jar"), modrinth[3].file.content);
  EXPECT_FALSE(exists(mods + "/sodium-0.6.0.jar"));
  EXPECT_FALSE(exists(mods + "/fabric-api-0.100.jar"));
  // Guards the split between the two folders: a mod in the shared game folder would mean the
  // cluster's own folder was not used.
  EXPECT_FALSE(exists(game + "/mods/alpha-1.0.jar"));
  EXPECT_EQ(slurp(game + "/config/alpha.json"), R"({"a":1})");
  EXPECT_EQ(slurp(game + "/options.txt"), "key_key.tolvana.map:key.keyboard.m\n");
  EXPECT_TRUE(exists(game + "/servers.dat"));
  EXPECT_EQ(snapshot(data + "/clusters/forge"), forgeBefore);
  // The launcher's database is read through a private copy only.
  EXPECT_EQ(slurp(data + "/user_data.db"), dbBefore);
  // SQLite puts its -journal and -wal files beside the database it has open, so one of them here
  // would point to the original having been opened for writing.
  EXPECT_FALSE(exists(data + "/user_data.db-journal"));
  EXPECT_FALSE(exists(data + "/user_data.db-wal"));
  // The mods left out must not be downloaded either, so the decision has to come before the
  // transfer.
  for (const auto& req : t.pack.http().requests()) {
    EXPECT_EQ(req.path.find("sodium-0.6.0.jar"), std::string::npos) << req.path;
    EXPECT_EQ(req.path.find("fabric-api"), std::string::npos) << req.path;
  }

  // The two reasons differ by where the project was found, in the cluster or in a bundle. Each
  // text is expected twice, in the install step and again in the final check.
  const std::string installed = "OneClient 에 이미 설치된 모드에 같은 모드가 있어 넣지 않음";
  const std::string bundled = "OneClient 기본 꾸러미 Essentials에 같은 모드가 있어 넣지 않음";
  const std::string log = t.log();
  EXPECT_TRUE(hasLine(log, "대상: OneClient (" + data + "/clusters/tolvana)")) << log;
  EXPECT_TRUE(hasLine(log, "게임 폴더: " + game)) << log;
  EXPECT_TRUE(hasLine(log, "  건너뜀   mods/sodium-0.6.0.jar (" + installed + ")")) << log;
  EXPECT_TRUE(hasLine(log, "  건너뜀   mods/fabric-api-0.100.jar (" + bundled + ")")) << log;
  EXPECT_TRUE(hasLine(log, "  설치     mods/sodium-compat-1.0.jar")) << log;
  EXPECT_TRUE(hasLine(log, "  설치     mods/off-1.0.jar")) << log;
  // The seven files split into 4 verified (alpha, its config, sodium-compat, off) and 3 not
  // applicable: the two provided mods and options.txt, whose keys are merged rather than compared.
  EXPECT_TRUE(hasLine(log, "설치 확인: 파일 4개 확인 / 대상 아님 3개 / 문제 0개")) << log;
  EXPECT_TRUE(hasLine(log, "  - mods/sodium-0.6.0.jar — 대상 아님 (" + installed + ")")) << log;
  EXPECT_TRUE(hasLine(log, "  - mods/fabric-api-0.100.jar — 대상 아님 (" + bundled + ")")) << log;
  EXPECT_TRUE(hasLine(log, "  ✓ mods/sodium-compat-1.0.jar")) << log;
  EXPECT_TRUE(
      hasLine(log, "  참고: OneClient 의 [Old Forge] 는 마크 1.20.1 / Forge 라 설치 불가로 표시합니다 (그대로 보존)"))
      << log;
  EXPECT_TRUE(hasLine(log, "완료. 설치 4 / 갱신 0 / 유지 3 / 제거 0 / 서버목록 true")) << log;
  EXPECT_NE(r.out.find("설치 위치: OneClient — [Tolvana]"), std::string::npos) << r.out;
  // Comparing with an empty vector, rather than testing empty(), prints the names of leftover
  // folders on failure.
  EXPECT_EQ(copyFoldersLeft(t.home.tmp()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tolvana::test
