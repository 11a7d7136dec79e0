/*
 * Builds real SQLite databases in a temporary home and checks the rows and notes that detection
 * makes of them. Most tests create a data folder, fill "app.db" in one of the two schemas, run the
 * launcher through the fixture and compare targets and notes exactly. The fixture points the
 * environment variable at that folder and checks after each run that no copy folder is left. Other
 * tests cover broken databases, the choice of the data folder and the plain file copy.
 */
#include "launchers/modrinth_app.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "base/files.h"
#include "base/paths.h"
#include "support/builders.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/test_manifest.h"

namespace tolvana {
namespace {

// The app's older schema (one profiles table) and the newer one (instances with content sets).
const char* kOldSchema = R"(
CREATE TABLE settings (id INTEGER PRIMARY KEY, max_concurrent_downloads INTEGER, custom_dir TEXT NULL);
CREATE TABLE profiles (path TEXT PRIMARY KEY, install_stage TEXT NOT NULL, name TEXT, icon_path TEXT,
  game_version TEXT, mod_loader TEXT, mod_loader_version TEXT NULL, created INTEGER, modified INTEGER);
)";
// Here the version and loader sit in a content set of their own, which the first query has to join
// to the instance.
const char* kNewSchema = R"(
CREATE TABLE settings (id INTEGER PRIMARY KEY, max_concurrent_downloads INTEGER, custom_dir TEXT NULL);
CREATE TABLE instance_content_sets (id INTEGER PRIMARY KEY, game_version TEXT, loader TEXT, loader_version TEXT NULL);
CREATE TABLE instances (id INTEGER PRIMARY KEY, name TEXT, path TEXT NOT NULL, install_stage TEXT NOT NULL,
  applied_content_set_id INTEGER REFERENCES instance_content_sets(id));
)";

// Quotes a value for SQL, except that the text NULL becomes a real NULL. Quotes inside a value are
// not doubled, so test values must not contain any.
std::string q(const std::string& s) { return s == "NULL" ? s : "'" + s + "'"; }

// One instance row with its content set (newer schema).
std::string instanceRow(int id, const std::string& name, const std::string& path, const std::string& mc,
                        const std::string& loader, const std::string& loaderVersion, const std::string& stage) {
  // The same id serves the content set, the instance and the link between them, so each call needs
  // a fresh id and yields one joined row.
  return "INSERT INTO instance_content_sets VALUES (" + std::to_string(id) + "," + q(mc) + "," + q(loader) + "," +
         q(loaderVersion) + ");\nINSERT INTO instances VALUES (" + std::to_string(id) + "," + q(name) + "," +
         q(path) + "," + q(stage) + "," + std::to_string(id) + ");\n";
}

std::string profileRow(const std::string& name, const std::string& path, const std::string& mc,
                       const std::string& loader, const std::string& loaderVersion, const std::string& stage) {
  // The values follow the column order of the profiles table, path first. The icon is NULL and the
  // two times are 0, as the launcher does not read them.
  return "INSERT INTO profiles VALUES (" + q(path) + "," + q(stage) + "," + q(name) + ",NULL," + q(mc) + "," +
         q(loader) + "," + q(loaderVersion) + ",0,0);\n";
}

// Detection notes gather in state shared by the whole process, so they are cleared before and
// after each test; otherwise one test would see the notes of another.
class ModrinthApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared first, so that a value from the developer's own shell cannot lead a test to a real
    // data folder.
    configDir_.emplace("THESEUS_CONFIG_DIR", nullptr);
    resetDetectNotes();
    m_ = test::fabricManifest("1.21.1", "Tolvana 1.21.1");
  }
  void TearDown() override {
    configDir_.reset();
    resetDetectNotes();
  }
  // The data folder below the sandbox, named by THESEUS_CONFIG_DIR.
  std::string dataDir() {
    std::string d = home_.file("theseus");
    (void)mkdirAll(d);
    // The folder is used only once it holds "app.db", so a test has to create that file before it
    // runs detection.
    setenv("THESEUS_CONFIG_DIR", d.c_str(), 1);
    return d;
  }
  // Running detection through this helper adds the clean-up check to each call, whether the read
  // succeeded or failed.
  std::vector<Target> detect() {
    auto t = ModrinthLauncher().detect(m_);
    EXPECT_EQ(copyFolders(), 0) << "copy folder left in TMPDIR";
    return t;
  }
  int copyFolders() {
    int n = 0;
    if (auto l = listDir(home_.tmp()))
      for (const auto& e : *l) n += e.name.rfind("tolvana-modrinth-", 0) == 0;
    return n;
  }

  test::TempHome home_;
  Manifest m_;
  std::optional<test::ScopedEnv> configDir_;
};

// Seven instances give five rows. Three are usable, two are blocked by loader or version, "Busy"
// is skipped with a note, and the one with a NULL name is dropped without a note. "alpha" also
// shows that the loader name is compared without regard to case and that an empty install stage
// counts as installed.
TEST_F(ModrinthApp, NewerSchemaTargetsNotesAndOrder) {
  std::string data = dataDir();
  std::string custom = home_.file("games");
  (void)mkdirAll(join(custom, "profiles", "tolvana"));
  (void)mkdirAll(join(custom, "profiles", "alpha"));
  test::execSql(join(data, "app.db"),
                std::string(kNewSchema) + "INSERT INTO settings VALUES (1, 3, '" + custom + "');\n" +
                    instanceRow(1, "Tolvana", "tolvana", "1.21.1", "fabric", "0.16.10", "installed") +
                    instanceRow(2, "alpha", "alpha", "1.21.1", "Fabric", "NULL", "") +
                    instanceRow(3, "Forge pack", "forge", "1.21.1", "forge", "47.1.0", "installed") +
                    instanceRow(4, "Old", "old", "1.20.1", "fabric", "0.14.21", "installing") +
                    instanceRow(5, "Busy", "busy", "1.21.1", "fabric", "0.16.10", "installing") +
                    instanceRow(6, "NULL", "ghost", "1.21.1", "fabric", "0.16.10", "installed") +
                    instanceRow(7, "", "unnamed", "1.21.1", "fabric", "0.16.9", "installed"));
  auto targets = detect();

  // Stops the test on a wrong count, since the checks below index up to 4.
  ASSERT_EQ(targets.size(), 5u);
  struct Want {
    std::string label, root, note;
    bool disabled;
  } want[] = {
      {"unnamed", join(custom, "profiles", "unnamed"), "Fabric 0.16.9", false},
      {"alpha", join(custom, "profiles", "alpha"), "Fabric", false},
      {"Tolvana", join(custom, "profiles", "tolvana"), "Fabric 0.16.10", false},
      {"Forge pack", join(custom, "profiles", "forge"), "Forge · 설치 불가", true},
      {"Old", join(custom, "profiles", "old"), "마크 1.20.1 · 설치 불가", true},
  };
  for (size_t i = 0; i < 5; ++i) {
    const Target& t = targets[i];
    EXPECT_EQ(t.launcherID, "modrinth");
    EXPECT_EQ(t.launcherName, "Modrinth 앱");
    EXPECT_EQ(t.label, want[i].label);
    EXPECT_EQ(t.root, want[i].root);
    EXPECT_EQ(t.note, want[i].note);
    EXPECT_EQ(t.disabled(), want[i].disabled);
    EXPECT_TRUE(t.modsDir.empty() && t.optionsFile.empty() && t.mirrorModsDirs.empty() && !t.skipFiles);
    EXPECT_TRUE(t.setup);
  }
  // Only the reason that applies is filled in: the loader for one row, the version for the other.
  EXPECT_EQ(targets[3].blockedLoader.shown(), "Forge");
  EXPECT_EQ(targets[3].blockedVersion, "");
  EXPECT_EQ(targets[4].blockedVersion, "1.20.1");
  EXPECT_EQ(targets[4].blockedLoader.shown(), "");
  // Notes come in the sorted order of the profiles, so the skipped "Busy" stands ahead of both
  // blocked ones.
  EXPECT_EQ(detectNotes(), (std::vector<std::string>{
                               "Modrinth 앱의 [Busy] 는 아직 설치 중(installing)이라 건너뜁니다",
                               "Modrinth 앱의 [Forge pack] 는 마크 1.21.1 / forge 라 설치 불가로 표시합니다 (그대로 보존)",
                               "Modrinth 앱의 [Old] 는 마크 1.20.1 / fabric 라 설치 불가로 표시합니다 (그대로 보존)",
                           }));

  // Setup: an existing profile folder gets its mods folder; a missing one is an error.
  auto dir = targets[2].setup(m_);
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, join(custom, "profiles", "tolvana"));
  EXPECT_TRUE(isDir(join(*dir, "mods")));
  auto missing = targets[0].setup(m_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "Modrinth 앱의 프로필 폴더를 찾지 못했습니다.\nModrinth 앱에서 이 프로필로 게임을 한 번 실행한 뒤 다시 시도해 "
            "주세요.\n(" + join(custom, "profiles", "unnamed") + ")");
  // The failed setup must not have created the profile folder.
  EXPECT_FALSE(exists(join(custom, "profiles", "unnamed")));
  // A blocked row has a setup too, and it must refuse.
  EXPECT_FALSE(targets[3].setup(m_));
}

// Four settings that name no usable folder: a missing path, NULL, blanks and a file.
TEST_F(ModrinthApp, CustomDirFallsBackToDataFolder) {
  std::string data = dataDir();
  // The values carry their own SQL quotes, because NULL has to be written without any.
  for (std::string custom : {"'" + home_.file("nowhere") + "'", std::string("NULL"), std::string("'   '"),
                             "'" + join(data, "app.db") + "'"}) {
    (void)removeFile(join(data, "app.db"));
    // The old file was removed first; CREATE TABLE would fail on tables left from the round
    // before.
    test::execSql(join(data, "app.db"), std::string(kNewSchema) + "INSERT INTO settings VALUES (1, 3, " + custom +
                                            ");\n" + instanceRow(1, "P", "p", "1.21.1", "fabric", "1", "installed"));
    auto r = readModrinthProfiles(data);
    // The message is evaluated only when the check fails, and then err holds a value.
    EXPECT_FALSE(r.err) << r.err->message();
    EXPECT_EQ(r.baseDir, data) << custom;
    ASSERT_EQ(r.profiles.size(), 1u);
    EXPECT_EQ(copyFolders(), 0);
  }
  // No settings table at all: still the data folder and the profiles.
  (void)removeFile(join(data, "app.db"));
  test::execSql(join(data, "app.db"), "CREATE TABLE profiles (name, path, game_version, mod_loader, "
                                      "mod_loader_version, install_stage);"
                                      "INSERT INTO profiles VALUES ('P','p','1.21.1','fabric',NULL,'installed');");
  auto r = readModrinthProfiles(data);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.baseDir, data);
  ASSERT_EQ(r.profiles.size(), 1u);
  // The stored NULL reaches the profile as an empty text through COALESCE.
  EXPECT_EQ(r.profiles[0].loaderVersion, "");
}

// The older schema in WAL mode, with the newest rows only in "app.db-wal" while the app keeps
// its connection open: the copy must see them, and the app's files must stay as they were.
TEST_F(ModrinthApp, OlderSchemaInWalModeReadFromCopy) {
  std::string data = dataDir();
  std::string db = join(data, "app.db");
  (void)mkdirAll(join(data, "profiles", "pack"));
  // Plays the running app. It must stay open until the end, since closing the last connection
  // would move the log into the database file and delete it.
  sqlite3* app = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &app), SQLITE_OK);
  auto exec = [&](const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(app, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
  };
  exec("PRAGMA journal_mode=WAL;");
  exec(std::string(kOldSchema) + "INSERT INTO settings VALUES (1, 3, NULL);" +
       profileRow("Vanilla 1.21.1", "vanilla", "1.21.1", "", "NULL", "installed"));
  // Moves the rows written so far into "app.db" and empties the log. With automatic checkpoints
  // off, the next two rows then stay in the log.
  exec("PRAGMA wal_checkpoint(TRUNCATE);");
  exec("PRAGMA wal_autocheckpoint=0;");
  exec(profileRow("Pack", "pack", "1.21.1", "fabric", "0.16.10", "installed") +
       profileRow("Quilt", "quilt", "1.21.1", "quilt", "0.26", "installed"));
  ASSERT_TRUE(exists(db + "-wal"));

  // The database file alone does not hold the new rows yet.
  std::string alone = join(home_.path(), "alone.db");
  // Counted on a copy without the log, because opening the original would read both. One row of
  // three is expected: the one written before the checkpoint.
  ASSERT_TRUE(copyFile(db, alone));
  sqlite3* check = nullptr;
  ASSERT_EQ(sqlite3_open(alone.c_str(), &check), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(check, "SELECT count(*) FROM profiles", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  sqlite3_finalize(st);
  sqlite3_close(check);

  // Records names, times, sizes and bytes of the app's files just before detection. The two lists
  // share one order, so index i means the same file in both.
  std::vector<std::pair<std::string, FileInfo>> before;
  auto listing = listDir(data);
  ASSERT_TRUE(listing);
  for (const auto& e : *listing)
    if (!e.isDir) before.push_back({e.name, *statPath(join(data, e.name))});
  std::vector<std::string> bytes;
  for (const auto& [name, info] : before) bytes.push_back(*readFile(join(data, name)));

  auto targets = detect();

  // One usable row and two blocked ones. Seeing "Pack" and "Quilt" at all proves that the log was
  // copied and read.
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].label, "Pack");
  EXPECT_FALSE(targets[0].disabled());
  EXPECT_EQ(targets[0].root, join(data, "profiles", "pack"));
  EXPECT_EQ(targets[0].note, "Fabric 0.16.10");
  EXPECT_EQ(targets[1].label, "Quilt");
  EXPECT_EQ(targets[1].blockedLoader.shown(), "Quilt");
  EXPECT_EQ(targets[2].label, "Vanilla 1.21.1");
  // An empty loader counts as having none, which is a different objection from another loader.
  EXPECT_EQ(targets[2].blockedLoader.kind, LoaderObjection::Kind::NoLoader);
  EXPECT_EQ(targets[2].blockedLoader.shown(), "Fabric 없음");
  EXPECT_EQ(targets[2].note, "Fabric 없음 · 설치 불가");
  // The missing loader name leaves two spaces in the note. It is the last note because "vanilla"
  // sorts after "quilt".
  EXPECT_EQ(detectNotes().back(),
            "Modrinth 앱의 [Vanilla 1.21.1] 는 마크 1.21.1 /  라 설치 불가로 표시합니다 (그대로 보존)");

  size_t after = 0;
  auto listingAfter = listDir(data);
  ASSERT_TRUE(listingAfter);
  for (const auto& e : *listingAfter) after += !e.isDir;
  // An extra file would mean that something was created beside the app's database.
  EXPECT_EQ(after, before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const auto& [name, info] = before[i];
    auto now = statPath(join(data, name));
    ASSERT_TRUE(now) << name;
    EXPECT_EQ(now->mtimeNs, info.mtimeNs) << name;
    // The change time also reveals a write whose modification time was set back afterwards.
    EXPECT_EQ(now->ctimeNs, info.ctimeNs) << name;
    EXPECT_EQ(now->size, info.size) << name;
    EXPECT_EQ(*readFile(join(data, name)), bytes[i]) << name;
  }
  sqlite3_close(app);
}

// Each failure to read must end in the same way: one note with the cause and one guide row on the
// data folder. The cases are a file that is no database, a database without the expected tables
// and a folder in the place of the file.
TEST_F(ModrinthApp, UnreadableDatabasesGiveNoteAndGuideMarker) {
  std::string data = dataDir();
  std::string db = join(data, "app.db");
  struct Case {
    std::function<void()> make;
    std::string note;
  } cases[] = {
      {[&] { ASSERT_TRUE(writeFile(db, "this is not an SQLite database, only some text of a fair length\n")); },
       "Modrinth 앱 프로필 목록을 읽지 못했습니다: 모드린스 앱 프로필 표를 읽지 못했습니다 (file is not a database)"},
      {[&] { test::execSql(db, "CREATE TABLE other (x);"); },
       "Modrinth 앱 프로필 목록을 읽지 못했습니다: 모드린스 앱 프로필 표를 읽지 못했습니다 (no such table: profiles)"},
      {[&] { ASSERT_TRUE(mkdirAll(db)); }, "Modrinth 앱 프로필 목록을 읽지 못했습니다: read " + db + ": Is a directory"},
  };
  for (const auto& c : cases) {
    (void)removeAll(db);
    resetDetectNotes();
    c.make();
    auto targets = detect();
    // The guide row stands alone, since a failed read yields no profiles to block.
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].kind, TargetKind::Guide);
    EXPECT_EQ(targets[0].launcherID, "modrinth");
    EXPECT_EQ(targets[0].launcherName, "Modrinth 앱");
    EXPECT_EQ(targets[0].root, data);
    EXPECT_TRUE(targets[0].disabled());
    EXPECT_EQ(detectNotes(), std::vector<std::string>{c.note});
  }

  // The copy folder cannot be made: TMPDIR names a file.
  (void)removeAll(db);
  // A valid database, so that the only thing left to fail is the creation of the copy folder.
  test::execSql(db, std::string(kOldSchema));
  std::string tmpFile = home_.file("tmpfile");
  ASSERT_TRUE(writeFile(tmpFile, "x"));
  setenv("TMPDIR", tmpFile.c_str(), 1);
  resetDetectNotes();
  auto targets = ModrinthLauncher().detect(m_);
  // Put back before the checks, as a failing ASSERT would leave the test with the bad value in
  // place.
  setenv("TMPDIR", home_.tmp().c_str(), 1);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].kind, TargetKind::Guide);
  EXPECT_EQ(targets[0].launcherID, "modrinth");
  ASSERT_EQ(detectNotes().size(), 1u);
  // Only the start is compared; what follows depends on the folder path and the system's error
  // text.
  EXPECT_EQ(detectNotes()[0].rfind("Modrinth 앱 프로필 목록을 읽지 못했습니다: mkdtemp ", 0), 0u) << detectNotes()[0];
}

// A stage other than empty or "installed" skips the profile. With nothing usable and nothing
// blocked, the guide row is all that remains.
TEST_F(ModrinthApp, OnlyStillInstallingGivesGuideMarker) {
  std::string data = dataDir();
  test::execSql(join(data, "app.db"), std::string(kNewSchema) +
                                          instanceRow(1, "Busy", "busy", "1.21.1", "fabric", "1", "pack_installing"));
  auto targets = detect();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].kind, TargetKind::Guide);
  EXPECT_EQ(targets[0].launcherID, "modrinth");
  EXPECT_EQ(detectNotes(), std::vector<std::string>{"Modrinth 앱의 [Busy] 는 아직 설치 중(pack_installing)이라 건너뜁니다"});
}

// The places are filled from the lowest rank to the highest, so after each step the newest file
// has to win over those already there.
TEST_F(ModrinthApp, DataFolderChoice) {
  std::string support = home_.file("Library/Application Support");
  std::string env = home_.file("env");
  (void)mkdirAll(env);
  setenv("THESEUS_CONFIG_DIR", env.c_str(), 1);  // no app.db there: ignored
  EXPECT_EQ(modrinthRoot(), "");
  EXPECT_TRUE(detect().empty());
  // An absent app is no error: no rows and no note.
  EXPECT_TRUE(detectNotes().empty());

  // An empty file will do, because the choice only asks whether "app.db" exists.
  home_.write("Library/Application Support/com.modrinth.theseus/app.db", "");
  EXPECT_EQ(modrinthRoot(), join(support, "com.modrinth.theseus"));
  home_.write("Library/Application Support/ModrinthApp/app.db", "");
  EXPECT_EQ(modrinthRoot(), join(support, "ModrinthApp"));
  home_.write("env/app.db", "");
  EXPECT_EQ(modrinthRoot(), env);
  // An empty variable counts as unset, even though the folder it named before still holds a
  // database.
  setenv("THESEUS_CONFIG_DIR", "", 1);
  EXPECT_EQ(modrinthRoot(), join(support, "ModrinthApp"));
}

TEST(CopyPlainFile, BytesModeAndErrors) {
  test::TempHome home;
  std::string src = home.file("src.bin"), dst = home.file("dst.bin");
  std::string data(200000, '\0');
  // Multiplying by 7 runs through all 256 byte values before it repeats, so zero bytes and bytes
  // above 127 are copied as well.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(writeFile(src, data));
  ASSERT_TRUE(writeFile(dst, std::string(300000, 'x')));  // longer: truncated
  ASSERT_TRUE(copyPlainFile(src, dst));
  EXPECT_EQ(*readFile(dst), data);

  // The umask can be read only by setting it, so it is set to 0 and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  std::string fresh = home.file("fresh.bin");
  ASSERT_TRUE(copyPlainFile(src, fresh));
  struct stat sb {};
  ASSERT_EQ(stat(fresh.c_str(), &sb), 0);
  // With a umask of 022, for example, the new file has to get 0644.
  EXPECT_EQ(sb.st_mode & 0777, 0666u & ~mask);

  auto noSrc = copyPlainFile(home.file("missing"), dst);
  ASSERT_FALSE(noSrc);
  EXPECT_EQ(noSrc.error().message(), "open " + home.file("missing") + ": No such file or directory");
  // A path below a plain file cannot be created, so here the error must name the destination,
  // where the one above names the source.
  auto noDst = copyPlainFile(src, join(src, "below-a-file"));
  ASSERT_FALSE(noDst);
  EXPECT_EQ(noDst.error().message(), "open " + join(src, "below-a-file") + ": Not a directory");
}

}  // namespace
}  // namespace tolvana
