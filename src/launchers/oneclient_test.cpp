/*
 * Exercises the reading of OneClient's cluster table, the rules that pick a cluster's folders, and
 * the launcher detection built on both. The fixtures write settings.json and a SQLite file named
 * user_data.db below a temporary home, which reaches detection through an explicit environment
 * value. Detection notes gather in state that outlives a call, so the tests comparing them reset
 * them first. Several tests also check that no temporary copy of the database stays behind.
 */
#include "launchers/oneclient.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/files.h"
#include "base/paths.h"
#include "support/builders.h"
#include "support/oneclient_schema.h"
#include "support/temp_home.h"
#include "support/test_manifest.h"

namespace tolvana {
namespace {

using test::execSql;
using test::TempHome;

// mc_loader has no declared type, so SQLite stores what an INSERT gives without converting it, be
// it the number 4 or the text 'fabric'. The appended bundle tables supply provider_releases and
// cluster_artifacts for the skip test at the end.
const std::string kNewSchema = R"sql(
CREATE TABLE setting_profiles (name TEXT PRIMARY KEY, launch_args TEXT);
CREATE TABLE clusters (id INTEGER PRIMARY KEY, name TEXT, folder_name TEXT, mc_version TEXT, mc_loader,
  mc_loader_version TEXT, kind INTEGER NOT NULL DEFAULT 0, setting_profile_name TEXT,
  takes_bundles INTEGER NOT NULL DEFAULT 0);)sql" +
                               std::string(test::kOneclientBundleTables);

// The pack is for Fabric on Minecraft 1.21.4, so the detection tests expect a cluster with another
// game version or loader to come out blocked.
Manifest pack() { return test::fabricManifest("1.21.4", "톨바나", "톨바나"); }

std::string configDirOf(const TempHome& h) { return h.file("Library/Application Support/org.Polyfrost.OneClient"); }

// A OneClient configuration folder holding settings.json and the database made by sql.
std::string makeOneclient(const TempHome& h, const std::string& sql, const std::string& settings = "{}") {
  // The settings go in before the database because SQLite can create a missing file but not a
  // missing folder.
  std::string dir = configDirOf(h);
  h.write("Library/Application Support/org.Polyfrost.OneClient/settings.json", settings);
  execSql(join(dir, "user_data.db"), sql);
  return dir;
}

bool copyFolderLeft(const TempHome& h) {
  // A temporary folder that cannot be listed counts as holding no copy.
  auto entries = listDir(h.tmp());
  if (!entries) return false;
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test.
  for (const auto& e : *entries)
    if (e.name.rfind("tolvana-oneclient-", 0) == 0) return true;
  return false;
}

// Builds a cluster in memory for the folder rules, which need no database. One word serves as both
// name and folder, and the fields not set here keep their defaults.
OneclientCluster cluster(const std::string& folder, int64_t kind = 0, const std::string& args = "") {
  OneclientCluster c;
  c.name = folder;
  c.folder = folder;
  c.kind = kind;
  c.launchArgs = args;
  return c;
}

TEST(OneclientFolders, ConfigurationFolderChoice) {
  TempHome h;
  OneclientEnv env{"darwin", h.path()};
  auto [first, second] = oneclientDirs(env);
  EXPECT_EQ(first, h.file("Library/Application Support/org.Polyfrost.OneClient"));
  EXPECT_EQ(second, h.file("Library/Application Support/Polyfrost/OneClient"));
  // With no home folder both candidates are empty strings rather than paths relative to the
  // working directory.
  EXPECT_EQ(oneclientDirs({"darwin", ""}), (std::array<std::string, 2>{}));
  EXPECT_EQ(oneclientConfigDir({"darwin", ""}), "");

  // Neither candidate exists on disk yet, so nothing is chosen.
  EXPECT_EQ(oneclientConfigDir(env), "");
  ASSERT_TRUE(mkdirAll(first));  // no settings.json: not chosen
  EXPECT_EQ(oneclientConfigDir(env), "");
  ASSERT_TRUE(mkdirAll(second));
  // The second folder is accepted without a settings.json, although the first one exists too.
  EXPECT_EQ(oneclientConfigDir(env), second);
  ASSERT_TRUE(writeFile(join(first, "settings.json"), "{}"));
  // With settings.json in place the first folder wins again, even though the second still exists.
  EXPECT_EQ(oneclientConfigDir(env), first);
}

TEST(OneclientFolders, DataFolderAndGlobalLaunchArguments) {
  TempHome h;
  std::string config = configDirOf(h);
  std::string other = h.file("elsewhere");
  // An empty user_data.db is enough for a folder to be accepted as the data folder. The folder
  // "empty" holds an unrelated file and no database, so a setting that points there falls back to
  // the configuration folder.
  h.write("elsewhere/user_data.db", "");
  h.write("empty/keep", "");
  // The first case has a capitalised key and a path wrapped in blanks and a newline, and both must
  // be tolerated. In the case with the number 5, the wrong type spoils the whole document: the
  // well-formed launch arguments beside it are expected to come back empty as well.
  struct Case {
    std::string settings, dataDir, args;
  } cases[] = {
      {"{\"Data_Dir\": \"  " + other + "\\n\", \"global_game_settings\": {\"launch_args\": \"-Xmx4G\"}}", other,
       "-Xmx4G"},
      {"{\"data_dir\": \"" + h.file("empty") + "\"}", config, ""},  // no database there
      {"{\"data_dir\": \"   \"}", config, ""},
      {"{\"data_dir\": 5, \"global_game_settings\": {\"launch_args\": \"x\"}}", config, ""},  // malformed
      {"not json", config, ""},
  };
  for (const auto& c : cases) {
    // Every round overwrites the same settings.json, so the cases share one home and do not depend
    // on each other.
    h.write("Library/Application Support/org.Polyfrost.OneClient/settings.json", c.settings);
    auto d = oneclientDataDir(config);
    EXPECT_EQ(d.dataDir, c.dataDir) << c.settings;
    EXPECT_EQ(d.globalLaunchArgs, c.args) << c.settings;
  }
  // A missing settings.json is no error here; the data folder is then the configuration folder
  // itself.
  ASSERT_TRUE(removeFile(join(config, "settings.json")));
  EXPECT_EQ(oneclientDataDir(config).dataDir, config);
}

TEST(OneclientClusters, ThreeSchemaGenerations) {
  // The first set has rows that must vanish: id 4 has a NULL name and id 5 has a text where the
  // loader number belongs. Alpha (id 2) comes before beta (id 1), so the order is by name and not
  // by id. gamma names a profile that does not exist and gets empty launch arguments. Bundles:
  // beta has kind 0 and takes them although its column says 0, Alpha has kind 1 and takes them
  // because its column says 1, gamma has kind 2 with 0 and does not. Where the kind column is
  // absent, the kind reads as 0.
  struct Gen {
    const char* what;
    std::string sql;
    // expected (name, kind, launch args, takes bundles) in sorted order
    std::vector<std::tuple<std::string, int64_t, std::string, bool>> want;
  } gens[] = {
      {"with takes_bundles",
       std::string(kNewSchema) + R"sql(
INSERT INTO setting_profiles VALUES ('perf', '-Dfabric.modsFolder=x');
INSERT INTO clusters VALUES (1, 'beta', 'b', '1.21.4', 4, '0.16.10', 0, NULL, 0);
INSERT INTO clusters VALUES (2, 'Alpha', 'a', '1.21.4', 4, NULL, 1, 'perf', 1);
INSERT INTO clusters VALUES (3, 'gamma', 'g', '1.21.4', 4, NULL, 2, 'missing', 0);
INSERT INTO clusters VALUES (4, NULL, 'n', '1.21.4', 4, NULL, 0, NULL, 0);
INSERT INTO clusters VALUES (5, 'bad loader', 'x', '1.21.4', 'fabric', NULL, 0, NULL, 0);
)sql",
       {{"Alpha", 1, "-Dfabric.modsFolder=x", true}, {"beta", 0, "", true}, {"gamma", 2, "", false}}},
      {"without takes_bundles",
       R"sql(
CREATE TABLE setting_profiles (name TEXT, launch_args TEXT);
CREATE TABLE clusters (id INTEGER, name TEXT, folder_name TEXT, mc_version TEXT, mc_loader INTEGER,
  mc_loader_version TEXT, kind INTEGER, setting_profile_name TEXT);
INSERT INTO setting_profiles VALUES ('p', '-Xmx2G');
INSERT INTO clusters VALUES (1, 'zed', 'z', '1.21.4', 4, '', 0, 'p');
INSERT INTO clusters VALUES (2, 'Yak', 'y', '1.21.4', 4, '', 3, NULL);
)sql",
       {{"Yak", 3, "", false}, {"zed", 0, "-Xmx2G", true}}},
      {"without kinds and setting profiles",
       R"sql(
CREATE TABLE clusters (id INTEGER, name TEXT, folder_name TEXT, mc_version TEXT, mc_loader INTEGER,
  mc_loader_version TEXT);
INSERT INTO clusters VALUES (7, 'Old', 'o', '1.20.1', 1, '47.1');
INSERT INTO clusters VALUES (8, NULL, 'n', '1.20.1', 1, '47.1');
)sql",
       {{"Old", 0, "", true}}},
  };
  for (const auto& g : gens) {
    // A new home for each schema keeps the tables of one set from clashing with those of the next.
    TempHome h;
    std::string data = makeOneclient(h, g.sql);
    auto r = readOneclientClusters(data);
    ASSERT_TRUE(r) << g.what << ": " << r.error().message();
    // The sizes must agree before the loop starts, because it uses positions in the result to
    // index g.want.
    ASSERT_EQ(r->size(), g.want.size()) << g.what;
    for (size_t i = 0; i < r->size(); ++i) {
      const auto& c = (*r)[i];
      auto [name, kind, args, bundles] = g.want[i];
      EXPECT_EQ(c.name, name) << g.what;
      EXPECT_EQ(c.kind, kind) << g.what << " " << name;
      EXPECT_EQ(c.launchArgs, args) << g.what << " " << name;
      EXPECT_EQ(c.takesBundles, bundles) << g.what << " " << name;
    }
    EXPECT_FALSE(copyFolderLeft(h)) << g.what;
  }
  // The table above compares name, kind, launch arguments and bundles; this single row covers the
  // remaining columns. It uses the oldest schema, so they must be read without help from the newer
  // columns.
  TempHome h;
  auto r = readOneclientClusters(makeOneclient(h,
                                               "CREATE TABLE clusters (id INTEGER, name TEXT, folder_name TEXT, "
                                               "mc_version TEXT, mc_loader INTEGER, mc_loader_version TEXT);"
                                               "INSERT INTO clusters VALUES (7, 'Old', 'o', '1.20.1', 1, '47.1');"));
  ASSERT_TRUE(r);
  const auto& c = r->front();
  EXPECT_EQ(c.id, 7);
  EXPECT_EQ(c.folder, "o");
  EXPECT_EQ(c.gameVersion, "1.20.1");
  EXPECT_EQ(c.loader, 1);
  EXPECT_EQ(c.loaderVersion, "47.1");
}

TEST(OneclientClusters, ReadsTheWriteAheadLogWithTheDatabase) {
  TempHome h;
  // WAL mode is recorded in the database file, so the connection opened below uses it without
  // asking again.
  std::string data = makeOneclient(h, "PRAGMA journal_mode=WAL;");
  sqlite3* live = nullptr;
  ASSERT_EQ(sqlite3_open(join(data, "user_data.db").c_str(), &live), SQLITE_OK);
  // OneClient still running: its rows sit in the log, not yet in the database file.
  ASSERT_EQ(sqlite3_exec(live,
                         "PRAGMA wal_autocheckpoint=0; CREATE TABLE clusters (id INTEGER, name TEXT, folder_name TEXT,"
                         " mc_version TEXT, mc_loader INTEGER, mc_loader_version TEXT);"
                         "INSERT INTO clusters VALUES (1, 'Live', 'l', '1.21.4', 4, '');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // With automatic checkpoints off, the table and its row stay in this log file. A reader that
  // copied user_data.db alone would miss them, so this check confirms that the setup really tests
  // the log.
  ASSERT_TRUE(exists(join(data, "user_data.db-wal")));
  auto r = readOneclientClusters(data);
  // The connection stays open during the read because closing the last one moves the log into the
  // database file and deletes it. It is closed ahead of the assertions, since a failing ASSERT
  // leaves the function at once.
  sqlite3_close(live);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(r->front().name, "Live");
  EXPECT_FALSE(copyFolderLeft(h));
}

TEST(OneclientClusters, UnreadableDatabaseGivesNoteAndGuideMarker) {
  // A zero-byte file is a valid empty database to SQLite, so the failure comes later, at the
  // missing table. 4096 bytes of 'x' lack the SQLite header and are rejected as no database at
  // all.
  struct Case {
    std::string content, error;
  } cases[] = {
      {"", "OneClient 클러스터 표를 읽지 못했습니다 (no such table: clusters)"},
      {std::string(4096, 'x'), "OneClient 클러스터 표를 읽지 못했습니다 (file is not a database)"},
  };
  for (const auto& c : cases) {
    TempHome h;
    h.write("Library/Application Support/org.Polyfrost.OneClient/user_data.db", c.content);
    h.write("Library/Application Support/org.Polyfrost.OneClient/settings.json", "{}");
    std::string data = configDirOf(h);
    auto r = readOneclientClusters(data);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);

    // Notes from an earlier round or test would otherwise break the exact comparison below.
    resetDetectNotes();
    auto ts = OneclientLauncher().detectIn(pack(), {"darwin", h.path()});
    // The failure becomes one disabled guide entry rooted at the data folder, so the launcher
    // still appears in the list. The reason travels separately, as a note that ends with the same
    // error text.
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(ts[0].kind, TargetKind::Guide);
    EXPECT_EQ(ts[0].launcherID, "oneclient");
    EXPECT_EQ(ts[0].launcherName, "OneClient");
    EXPECT_EQ(ts[0].root, data);
    EXPECT_TRUE(ts[0].disabled());
    EXPECT_EQ(detectNotes(), std::vector<std::string>{"OneClient 클러스터 목록을 읽지 못했습니다: " + c.error});
    EXPECT_FALSE(copyFolderLeft(h));
  }
}

TEST(OneclientDetect, NothingWithoutConfigurationOrDatabase) {
  TempHome h;
  resetDetectNotes();
  EXPECT_TRUE(OneclientLauncher().detectIn(pack(), {"darwin", h.path()}).empty());
  // Settings without a user_data.db count as nothing to detect. Unlike an unreadable database,
  // this gives neither a guide entry nor a note.
  h.write("Library/Application Support/org.Polyfrost.OneClient/settings.json", "{}");
  EXPECT_TRUE(OneclientLauncher().detectIn(pack(), {"darwin", h.path()}).empty());
  EXPECT_TRUE(detectNotes().empty());
}

TEST(OneclientFolders, GameFolderRules) {
  TempHome h;
  std::string data = h.file("data");
  // Kind 1 outranks the marker: k1 carries a group name and still gets its own folder. A group
  // name is trimmed, so "  friends \n" leads to shared/friends. Names with a slash or backslash,
  // or equal to "." or "..", could point outside a direct child of shared, and they fall back to
  // .minecraft, as does a blank one.
  struct Case {
    const char* what;
    OneclientCluster c;
    const char* marker;  // file written in the cluster folder
    std::string content;
    std::string want;
  } cases[] = {
      {"kind 1", cluster("k1", 1), ".shared_group", "grp", join(data, "clusters/k1")},
      {"dedicated", cluster("d"), ".dedicated_directory", "", join(data, "clusters/d")},
      {"shared group", cluster("s"), ".shared_group", "  friends \n", join(data, "shared/friends")},
      {"slash", cluster("s1"), ".shared_group", "a/b", join(data, ".minecraft")},
      {"backslash", cluster("s2"), ".shared_group", "a\\b", join(data, ".minecraft")},
      {"dot dot", cluster("s3"), ".shared_group", " .. ", join(data, ".minecraft")},
      {"dot", cluster("s4"), ".shared_group", ".", join(data, ".minecraft")},
      {"blank", cluster("s5"), ".shared_group", "\n", join(data, ".minecraft")},
      {"plain", cluster("p"), nullptr, "", join(data, ".minecraft")},
  };
  for (const auto& c : cases) {
    std::string dir = join(data, "clusters", c.c.folder);
    ASSERT_TRUE(mkdirAll(dir));
    // The "plain" case has a null marker and leaves its cluster folder empty.
    if (c.marker) {
      ASSERT_TRUE(writeFile(join(dir, c.marker), c.content));
    }
    EXPECT_EQ(oneclientGameDir(data, c.c), c.want) << c.what;
  }
  // A .shared_group that cannot be read (a folder) falls back to the shared .minecraft.
  ASSERT_TRUE(mkdirAll(join(data, "clusters/sf/.shared_group")));
  // The marker exists here but is a folder, so reading it fails; the result is the same as for a
  // cluster with no marker.
  EXPECT_EQ(oneclientGameDir(data, cluster("sf")), join(data, ".minecraft"));
}

TEST(OneclientFolders, ModsFolderFollowsLaunchArguments) {
  const std::string data = "/d", game = "/d/.minecraft";
  // What counts is that the property is present, not its value: /x and /y appear in no expected
  // path. A cluster's own arguments replace the global ones instead of adding to them. In the
  // third case "-Xmx4G" therefore hides the global property and the mods stay in the cluster
  // folder, while in the second case the empty own arguments let the global ones through.
  struct Case {
    std::string own, global, want;
  } cases[] = {
      {"-Dfabric.modsFolder=/x", "", "/d/.minecraft/mods"},
      {"", "-Xmx4G -Dfabric.modsFolder=/y", "/d/.minecraft/mods"},
      {"-Xmx4G", "-Dfabric.modsFolder=/y", "/d/clusters/c/mods"},
      {"", "", "/d/clusters/c/mods"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(oneclientModsDir(data, game, c.global, cluster("c", 0, c.own)), c.want) << c.own << "|" << c.global;
}

TEST(OneclientDetect, TargetsNotesAndSetup) {
  TempHome h;
  // Two rows can take the pack (ids 1 and 5). The others are blocked: id 2 for its game version,
  // ids 3 and 4 for their loader numbers, and id 6 for having no loader.
  std::string data = makeOneclient(h, std::string(kNewSchema) + R"sql(
INSERT INTO clusters VALUES (1, '1.21.4 Fabric', 'fab', '1.21.4', 4, '0.16.10', 0, NULL, 0);
INSERT INTO clusters VALUES (2, 'old fabric', 'old', '1.20.1', 4, NULL, 0, NULL, 0);
INSERT INTO clusters VALUES (3, 'Forge', 'forge', '1.21.4', 1, '54.0', 0, NULL, 0);
INSERT INTO clusters VALUES (4, 'odd', 'odd', '1.21.4', 9, NULL, 0, NULL, 0);
INSERT INTO clusters VALUES (5, '', 'noname', '1.21.4', 4, NULL, 1, NULL, 0);
INSERT INTO clusters VALUES (6, 'vanilla', 'van', '1.21.4', 0, NULL, 0, NULL, 0);
)sql",
                                   R"({"global_game_settings": {"launch_args": "-Dfabric.modsFolder=z"}})");
  // Of the six cluster folders only this one is made. The setup call on "noname" further down
  // relies on its folder being absent.
  ASSERT_TRUE(mkdirAll(join(data, "clusters/fab")));
  resetDetectNotes();
  auto ts = OneclientLauncher().detectIn(pack(), {"darwin", h.path()});
  // Every cluster yields one target, and no guide entry is added because usable clusters exist.
  // The usable ones come first, followed by the blocked ones, with name order kept inside both
  // groups.
  ASSERT_EQ(ts.size(), 6u);

  const Target& fab = ts[1];  // after "" in name order
  EXPECT_EQ(fab.launcherID, "oneclient");
  EXPECT_EQ(fab.launcherName, "OneClient");
  EXPECT_EQ(fab.label, "1.21.4 Fabric");
  EXPECT_EQ(fab.root, join(data, "clusters/fab"));
  EXPECT_EQ(fab.note, "Fabric 0.16.10");
  EXPECT_EQ(fab.modsDir, join(data, ".minecraft/mods"));  // global launch arguments move it
  EXPECT_FALSE(fab.disabled());
  EXPECT_TRUE(fab.skipFiles);
  EXPECT_TRUE(fab.optionsFile.empty());
  EXPECT_TRUE(fab.mirrorModsDirs.empty());

  const Target& noname = ts[0];  // label falls back to the folder name
  EXPECT_EQ(noname.label, "noname");
  EXPECT_EQ(noname.note, "Fabric");
  // This cluster has kind 1, so its own folder is the game folder, and the global property leads
  // to the mods folder inside it.
  EXPECT_EQ(noname.modsDir, join(data, "clusters/noname/mods"));

  EXPECT_EQ(ts[2].label, "Forge");
  EXPECT_EQ(ts[2].blockedLoader.shown(), "Forge");
  // The game version matches the pack, so the loader is the sole objection and the version stays
  // empty.
  EXPECT_EQ(ts[2].blockedVersion, "");
  EXPECT_EQ(ts[3].label, "odd");
  // A loader number without a known name is shown by the number itself, while the note checked
  // below leaves that place blank.
  EXPECT_EQ(ts[3].blockedLoader.shown(), "로더 9");
  EXPECT_EQ(ts[4].label, "old fabric");
  EXPECT_EQ(ts[4].blockedVersion, "1.20.1");
  // The reverse of the Forge case: the loader is Fabric and just the version is objected to.
  EXPECT_EQ(ts[4].blockedLoader.shown(), "");
  EXPECT_EQ(ts[5].label, "vanilla");  // no loader at all: the guide says so
  EXPECT_EQ(ts[5].blockedLoader.kind, LoaderObjection::Kind::NoLoader);
  EXPECT_EQ(ts[5].note, "Fabric 없음 · 설치 불가");
  // Indexes 2 to 5 are the blocked clusters, and calling setup on them must fail rather than
  // change them.
  for (int i = 2; i < 6; ++i) {
    EXPECT_TRUE(ts[i].disabled());
    EXPECT_EQ(ts[i].launcherID, "oneclient");
    EXPECT_FALSE(ts[i].setup(pack()));
  }
  // One note for each blocked cluster, in the order of the targets; the usable ones leave none.
  EXPECT_EQ(detectNotes(),
            (std::vector<std::string>{
                "OneClient 의 [Forge] 는 마크 1.21.4 / Forge 라 설치 불가로 표시합니다 (그대로 보존)",
                "OneClient 의 [odd] 는 마크 1.21.4 /  라 설치 불가로 표시합니다 (그대로 보존)",
                "OneClient 의 [old fabric] 는 마크 1.20.1 / Fabric 라 설치 불가로 표시합니다 (그대로 보존)",
                "OneClient 의 [vanilla] 는 마크 1.21.4 / Fabric 없음 라 설치 불가로 표시합니다 (그대로 보존)",
            }));
  // A cluster with no loader gets a message of its own that names the missing Fabric.
  auto noLoader = ts[5].setup(pack());
  ASSERT_FALSE(noLoader);
  EXPECT_TRUE(noLoader.error().message().starts_with("이 프로필에는 Fabric 이 없어 톨바나 모드를 설치할 수 없습니다."))
      << noLoader.error().message();

  auto game = fab.setup(pack());
  ASSERT_TRUE(game) << game.error().message();
  // Setup hands back the game folder, not the mods folder, and creates mods on the way. The
  // fixture made neither of them.
  EXPECT_EQ(*game, join(data, ".minecraft"));
  EXPECT_TRUE(isDir(join(data, ".minecraft/mods")));

  // The cluster folder of "noname" was never made: nothing is created.
  auto missing = noname.setup(pack());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "OneClient 의 클러스터 폴더를 찾지 못했습니다.\nOneClient 에서 이 클러스터로 게임을 한 번 실행한 뒤 다시 "
            "시도해 주세요.\n(" +
                join(data, "clusters/noname") + ")");
  // The refusal must not leave a folder behind.
  EXPECT_FALSE(exists(join(data, "clusters/noname")));
  EXPECT_FALSE(copyFolderLeft(h));
}

TEST(OneclientDetect, OnlyBlockedClustersGiveGuideMarkerBeforeThem) {
  TempHome h;
  // Loader number 3 is shown as Quilt, which makes the only cluster a blocked one.
  std::string data = makeOneclient(
      h, std::string(kNewSchema) + "INSERT INTO clusters VALUES (1, 'q', 'q', '1.21.4', 3, NULL, 0, NULL, 0);");
  resetDetectNotes();
  auto ts = OneclientLauncher().detectIn(pack(), {"darwin", h.path()});
  // With no usable cluster, a guide entry is put ahead of the blocked ones, so the list does not
  // consist of refusals alone.
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(ts[0].kind, TargetKind::Guide);
  EXPECT_EQ(ts[0].launcherID, "oneclient");
  EXPECT_EQ(ts[0].root, data);
  EXPECT_EQ(ts[1].blockedLoader.shown(), "Quilt");
  EXPECT_EQ(ts[1].note, "Quilt · 설치 불가");
}

TEST(OneclientDetect, SkipFilesLeaveOutWhatTheClusterHas) {
  TempHome h;
  // The artifact row ties cluster 1 to release h1, and the release row ties h1 to AANobbMI. The
  // download address below contains the same id, which is how the pack's file can be matched to an
  // installed mod although no jar exists on disk.
  std::string data = makeOneclient(h, std::string(kNewSchema) + R"sql(
INSERT INTO clusters VALUES (1, 'Fabric', 'fab', '1.21.4', 4, NULL, 0, NULL, 0);
INSERT INTO provider_releases VALUES ('h1', 'AANobbMI');
INSERT INTO cluster_artifacts VALUES (1, 'h1', 1);
)sql");
  ASSERT_TRUE(mkdirAll(join(data, "clusters/fab")));
  resetDetectNotes();
  auto ts = OneclientLauncher().detectIn(pack(), {"darwin", h.path()});
  ASSERT_EQ(ts.size(), 1u);
  ASSERT_TRUE(ts[0].skipFiles);
  EXPECT_FALSE(copyFolderLeft(h));  // the callable works after the copy is gone

  Manifest m = pack();
  File optional;
  optional.path = "mods/sodium.jar";
  optional.url = "https://cdn.modrinth.com/data/AANobbMI/versions/abc/sodium.jar";
  optional.overwrite = "optional";
  // A copy that differs in path and overwrite alone. Both files point at the same mod, so a
  // different outcome must come from the overwrite value.
  File required = optional;
  required.path = "mods/sodium-required.jar";
  required.overwrite = "";
  m.files = {optional, required};
  auto skip = ts[0].skipFiles(m);
  ASSERT_TRUE(skip);
  // Just the optional file is skipped, with the reason shown to the player. The required one stays
  // in the pack even though the cluster already has that mod.
  EXPECT_EQ(*skip, (SkipTable{{"mods/sodium.jar", "OneClient 에 이미 설치된 모드에 같은 모드가 있어 넣지 않음"}}));
}

}  // namespace
}  // namespace tolvana
