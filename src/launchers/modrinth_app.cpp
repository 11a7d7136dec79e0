/*
 * Turns the profiles in the app's SQLite database into targets. detect finds the data folder, has
 * readModrinthProfiles copy the database into a temporary folder and read it there, and sorts each
 * profile into usable, blocked or skipped. Usable rows come first, or a guide row when there are
 * none, then the blocked ones. Reading errors travel back in the result and end as a note. Whether
 * a usable profile's folder exists is checked only when its setup runs.
 */
#include "launchers/modrinth_app.h"

#include <algorithm>
#include <cstdlib>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/sqlite.h"
#include "base/strings.h"

namespace tolvana {

namespace {

constexpr const char* kID = "modrinth";
constexpr const char* kName = "Modrinth 앱";

constexpr const char* kSettingsQuery = "SELECT custom_dir FROM settings LIMIT 1";
// Both profile queries return six columns in the same order, since profileRows fills
// ModrinthProfile by position. COALESCE keeps a profile without a loader version, which would
// otherwise be dropped for its NULL. An instance without a matching content set gives no row.
constexpr const char* kInstancesQuery =
    "SELECT i.name, i.path, s.game_version, s.loader, COALESCE(s.loader_version, ''), i.install_stage\n"
    "\t\t   FROM instances i JOIN instance_content_sets s ON s.id = i.applied_content_set_id";
constexpr const char* kProfilesQuery =
    "SELECT name, path, game_version, mod_loader, COALESCE(mod_loader_version, ''), install_stage FROM profiles";

// custom_dir from the settings when it names an existing folder; otherwise the data folder.
std::string baseFolder(const SqliteDb& db, const std::string& dataDir) {
  auto st = db.prepare(kSettingsQuery);
  if (!st) return dataDir;
  if (!st->step()) return dataDir;
  auto v = st->text(0);
  // NULL, blank text and a path that is no folder all lead back to the data folder.
  if (!v || trimSpace(*v).empty() || !isDir(*v)) return dataDir;
  return *v;
}

// Our queries have no parameters; a missing table or column fails at prepare.
Result<std::vector<ModrinthProfile>> profileRows(const SqliteDb& db) {
  auto st = db.prepare(kInstancesQuery);
  // The instances query fails to prepare on a database without those tables, and the profiles
  // table is tried. If both fail, the error of the second is the one reported.
  if (!st) st = db.prepare(kProfilesQuery);
  if (!st) return fail(textf("모드린스 앱 프로필 표를 읽지 못했습니다 (%v)", st.error()));
  std::vector<ModrinthProfile> out;
  while (st->step()) {
    std::optional<std::string> col[6];
    bool ok = true;
    // Stops at the first column without a value; the row is then left out without a note, as
    // happens for a NULL name.
    for (int i = 0; i < 6 && ok; ++i) ok = (col[i] = st->text(i)).has_value();
    if (!ok) continue;
    out.push_back(ModrinthProfile{*col[0], *col[1], *col[2], *col[3], *col[4], *col[5]});
  }
  return out;
}

// Reads from the copy folder; the connection is closed when this returns, before the caller
// removes the folder.
Result<std::vector<ModrinthProfile>> readCopy(const std::string& copyDir, const std::string& dataDir,
                                              std::string& base) {
  // Write access is for the copy alone: a "-wal" file arrives without its "-shm" companion, which
  // SQLite has to create to read it.
  auto db = SqliteDb::open(join(copyDir, "app.db"), SqliteDb::Mode::ReadWrite);
  if (!db) return fail(db.error());
  base = baseFolder(*db, dataDir);
  return profileRows(*db);
}

// The setup holds its own copy of the folder path, so it can run after the profile list is gone.
Target usableTarget(const ModrinthProfile& p, const std::string& label, const std::string& folder) {
  Target t;
  t.launcherID = kID;
  t.launcherName = kName;
  t.label = label;
  t.root = folder;
  t.note = p.loaderVersion.empty() ? std::string("Fabric") : "Fabric " + p.loaderVersion;
  t.setup = [folder](const Manifest&) -> Result<std::string> {
    // Has to come before mkdirAll, which would otherwise create the missing profile folder along
    // with "mods".
    if (!isDir(folder))
      return fail(textf("Modrinth 앱의 프로필 폴더를 찾지 못했습니다.\nModrinth 앱에서 이 프로필로 게임을 한 번 실행한 뒤 다시 "
                         "시도해 주세요.\n(%s)",
                         folder));
    if (auto st = mkdirAll(join(folder, "mods")); !st) return fail(st.error());
    return folder;
  };
  return t;
}

}  // namespace

std::unique_ptr<Launcher> newModrinthLauncher() { return std::make_unique<ModrinthLauncher>(); }

std::string modrinthRoot() {
  const char* env = std::getenv("THESEUS_CONFIG_DIR");
  // An unset or empty variable, or a folder without "app.db", falls through to the standard
  // places.
  if (env && *env && exists(join(env, "app.db"))) return env;
  std::string home = homeDir();
  if (home.empty()) return "";
  for (const char* name : {"ModrinthApp", "com.modrinth.theseus"}) {
    std::string dir = join(home, "Library", "Application Support", name);
    if (exists(join(dir, "app.db"))) return dir;
  }
  return "";
}

Status copyPlainFile(const std::string& from, const std::string& to) { return copyFile(from, to, 0666); }

ModrinthProfiles readModrinthProfiles(const std::string& dataDir) {
  ModrinthProfiles r;
  // Set before anything can fail, so each early return carries the data folder.
  r.baseDir = dataDir;
  auto copy = TempDir::create("tolvana-modrinth-");  // removed when this returns
  if (!copy) {
    r.err = copy.error();
    return r;
  }
  for (const char* suffix : {"", "-wal"}) {
    std::string name = std::string("app.db") + suffix;
    std::string src = join(dataDir, name);
    if (!exists(src)) continue;
    auto st = copyPlainFile(src, join(copy->path(), name));
    // Only a failure on "app.db" itself, the empty suffix, ends the read. If the "-wal" copy
    // fails, reading goes on with what was copied.
    if (!st && *suffix == '\0') {
      r.err = st.error();
      return r;
    }
  }
  std::string base = dataDir;
  auto rows = readCopy(copy->path(), dataDir, base);
  if (!rows) {
    r.err = rows.error();
    return r;
  }
  r.baseDir = base;
  r.profiles = std::move(*rows);
  // Lower case puts "alpha" before "Tolvana", which plain byte order would not. Profiles with
  // equal names keep the order of the rows.
  std::stable_sort(r.profiles.begin(), r.profiles.end(), [](const ModrinthProfile& a, const ModrinthProfile& b) {
    return asciiLower(a.name) < asciiLower(b.name);
  });
  return r;
}

std::vector<Target> ModrinthLauncher::detect(const Manifest& m) {
  std::string dataDir = modrinthRoot();
  // Without a data folder there is no row at all, not even the guide.
  if (dataDir.empty()) return {};
  ModrinthProfiles read = readModrinthProfiles(dataDir);
  // No return here: the profile list is empty after an error, so the guide row is added below.
  if (read.err) addDetectNote(textf("Modrinth 앱 프로필 목록을 읽지 못했습니다: %v", *read.err));

  std::vector<Target> usable, blocked;
  for (const auto& p : read.profiles) {
    std::string label = p.name.empty() ? p.path : p.name;
    std::string folder = join(read.baseDir, "profiles", p.path);
    LoaderObjection loaderObjection = asciiLower(p.loader) == "fabric" ? LoaderObjection{} : nonFabricLoader(p.loader);
    // The version must match exactly. This test comes before the install stage, so an unfinished
    // profile of another version is listed as blocked, not skipped.
    if (p.gameVersion != m.minecraft || loaderObjection.any()) {
      addDetectNote(textf("Modrinth 앱의 [%s] 는 마크 %s / %s 라 설치 불가로 표시합니다 (그대로 보존)", label,
                           p.gameVersion, p.loader));
      blocked.push_back(blockedTarget(kID, kName, label, folder, m, p.gameVersion, loaderObjection));
    } else if (p.stage.empty() || p.stage == "installed") {
      usable.push_back(usableTarget(p, label, folder));
    } else {
      addDetectNote(textf("Modrinth 앱의 [%s] 는 아직 설치 중(%s)이라 건너뜁니다", label, p.stage));
    }
  }
  std::vector<Target> out = std::move(usable);
  // Decided before the blocked rows are added: a list of blocked profiles alone still starts with
  // the guide.
  if (out.empty()) out.push_back(guideMarker(kID, kName, dataDir));
  for (auto& t : blocked) out.push_back(std::move(t));
  return out;
}

}  // namespace tolvana
