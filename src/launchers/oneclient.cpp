/*
 * Turns OneClient's clusters into install targets for one pack. detectIn drives the path: it picks
 * the configuration folder, takes the data folder and global launch arguments from the settings,
 * and reads the clusters from a copied database, with their provided projects filled in before the
 * connection closes. Each cluster then becomes a usable or a blocked target, judged by its loader
 * number and game version. The folder rules run during detection, while creating folders waits for
 * the target's setup callback, which works from captured paths.
 */
#include "launchers/oneclient.h"

#include <algorithm>
#include <cctype>

#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/sqlite.h"
#include "base/strings.h"
#include "launchers/oneclient_bundles.h"

namespace tolvana {

namespace {

constexpr const char* kID = "oneclient";
constexpr const char* kName = "OneClient";
constexpr const char* kDatabase = "user_data.db";

// Cluster rows, newest schema first: with takes_bundles; without it; without kinds and
// setting profiles.
const char* const kClusterQueries[] = {
    "SELECT c.id, c.name, c.folder_name, c.mc_version, c.mc_loader, COALESCE(c.mc_loader_version, ''), "
    "c.kind, COALESCE(p.launch_args, ''),\n\t\t        c.kind = 0 OR c.takes_bundles != 0\n\t\t   FROM clusters c "
    "LEFT JOIN setting_profiles p ON p.name = c.setting_profile_name",
    "SELECT c.id, c.name, c.folder_name, c.mc_version, c.mc_loader, COALESCE(c.mc_loader_version, ''), "
    "c.kind, COALESCE(p.launch_args, ''),\n\t\t        c.kind = 0\n\t\t   FROM clusters c LEFT JOIN "
    "setting_profiles p ON p.name = c.setting_profile_name",
    "SELECT id, name, folder_name, mc_version, mc_loader, COALESCE(mc_loader_version, ''), 0, '', 1 FROM clusters",
};

// Reads one cluster row; none when a column holds a value of the wrong kind.
std::optional<OneclientCluster> readClusterRow(const SqliteStmt& s) {
  // Column numbers follow the SELECT lists of kClusterQueries, so a column added or moved there
  // must change in all three queries and here. The oldest query pads its gaps with constants: kind
  // 0, empty launch arguments and 1 for taking bundles.
  auto id = s.integer(0);
  auto name = s.text(1);
  auto folder = s.text(2);
  auto version = s.text(3);
  auto loader = s.integer(4);
  auto loaderVersion = s.text(5);
  auto kind = s.integer(6);
  auto args = s.text(7);
  auto bundles = s.boolean(8);
  if (!id || !name || !folder || !version || !loader || !loaderVersion || !kind || !args || !bundles)
    return std::nullopt;
  OneclientCluster c;
  c.id = *id;
  c.name = std::move(*name);
  c.folder = std::move(*folder);
  c.gameVersion = std::move(*version);
  c.loader = *loader;
  c.loaderVersion = std::move(*loaderVersion);
  c.kind = *kind;
  c.launchArgs = std::move(*args);
  c.takesBundles = *bundles;
  return c;
}

// The first statement that prepares decides the result, even when it returns no rows. A prepare
// error, such as a column an older schema lacks, moves on to the next; if all three fail, the
// error of the last one is reported.
Result<std::vector<OneclientCluster>> queryClusters(const SqliteDb& db) {
  Error last;
  for (const char* sql : kClusterQueries) {
    auto st = db.prepare(sql);
    if (!st) {
      last = st.error();
      continue;
    }
    std::vector<OneclientCluster> out;
    while (st->step())
      if (auto c = readClusterRow(*st)) out.push_back(std::move(*c));
    return out;
  }
  return fail(errorf("OneClient 클러스터 표를 읽지 못했습니다 (%v)", last));
}

// The name becomes a single path component below "shared", so separators and the dot names are
// refused: "pvp" passes, "a/b" and ".." do not.
bool validGroupName(const std::string& g) {
  return !g.empty() && g.find('/') == std::string::npos && g.find('\\') == std::string::npos && g != "." && g != "..";
}

// The target's root is the cluster folder, but its setup returns the game folder, which can lie
// elsewhere, for instance in a shared group.
Target usableTarget(const std::string& dataDir, const std::string& globalArgs, const OneclientCluster& c,
                    const std::string& label) {
  std::string clusterDir = oneclientClusterDir(dataDir, c);
  std::string gameDir = oneclientGameDir(dataDir, c);
  std::string modsDir = oneclientModsDir(dataDir, gameDir, globalArgs, c);
  Target t;
  t.launcherID = kID;
  t.launcherName = kName;
  t.label = label;
  t.root = clusterDir;
  // detectIn passes only clusters of loader 4 here, so the word Fabric can be fixed; loader
  // version "0.15.0" gives "Fabric 0.15.0".
  t.note = c.loaderVersion.empty() ? "Fabric" : "Fabric " + c.loaderVersion;
  t.modsDir = modsDir;
  t.skipFiles = oneclientSkipFiles(c);
  t.setup = [clusterDir, gameDir, modsDir](const Manifest&) -> Result<std::string> {
    // This check has to come before the mkdirAll calls: the mods folder can lie inside the cluster
    // folder, so creating it first would also create a missing cluster folder.
    if (!isDir(clusterDir))
      return fail(
          textf("OneClient 의 클러스터 폴더를 찾지 못했습니다.\nOneClient 에서 이 클러스터로 게임을 한 번 실행한 뒤 "
                 "다시 시도해 주세요.\n(%s)",
                 clusterDir));
    if (auto st = mkdirAll(gameDir); !st) return fail(st.error());
    if (auto st = mkdirAll(modsDir); !st) return fail(st.error());
    return gameDir;
  };
  return t;
}

}  // namespace

OneclientEnv currentOneclientEnv() { return OneclientEnv{"darwin", homeDir()}; }

std::string oneclientLoaderLabel(int64_t loader) {
  static const std::map<int64_t, std::string> labels = {
      {0, LoaderObjection::noLoader().shown()},
      {1, "Forge"},
      {2, "NeoForge"},
      {3, "Quilt"},
      {4, "Fabric"},
      {5, "Ornithe"},
  };
  auto it = labels.find(loader);
  return it == labels.end() ? std::string() : it->second;
}

std::array<std::string, 2> oneclientDirs(const OneclientEnv& env) {
  // The two value-initialised strings are what oneclientConfigDir tests for before it probes any
  // path.
  if (env.home.empty()) return {};
  return {join(env.home, "Library", "Application Support", "org.Polyfrost.OneClient"),
          join(env.home, "Library", "Application Support", "Polyfrost", "OneClient")};
}

std::string oneclientConfigDir(const OneclientEnv& env) {
  auto dirs = oneclientDirs(env);
  if (dirs[0].empty()) return "";
  // The candidates are judged differently: the first counts only with a settings.json in it, the
  // second as soon as the folder exists. A first folder without settings therefore gives way to
  // the second.
  if (exists(join(dirs[0], "settings.json"))) return dirs[0];
  if (isDir(dirs[1])) return dirs[1];
  return "";
}

OneclientData oneclientDataDir(const std::string& configDir) {
  std::string dataDir, launchArgs;
  if (auto text = readFile(join(configDir, "settings.json"))) {
    if (auto doc = parseJson(*text); doc && doc->is_object()) {
      JsonFields f(*doc, "oneclientSettings");
      f.str("data_dir", dataDir);
      if (const Json* g = f.object("global_game_settings")) {
        JsonFields gf(*g, "oneclientSettings.global_game_settings");
        gf.str("launch_args", launchArgs);
        // The nested reader keeps its own error, so it is handed to the outer one and the single
        // check below covers both levels.
        if (!gf.ok()) f.setError(gf.error());
      }
      if (!f.ok()) {  // a malformed file counts as no settings
        dataDir.clear();
        launchArgs.clear();
      }
    }
  }
  OneclientData out{configDir, launchArgs};
  std::string trimmed(trimSpace(dataDir));
  // A data_dir that no longer holds the database is ignored, and the configuration folder set
  // above stays. Surrounding blanks are trimmed before the path is tested.
  if (!trimmed.empty() && exists(join(trimmed, kDatabase))) out.dataDir = trimmed;
  return out;
}

Result<std::vector<OneclientCluster>> readOneclientClusters(const std::string& dataDir) {
  // The copy folder is declared before the connection, so the connection closes first.
  auto tmp = TempDir::create("tolvana-oneclient-");
  if (!tmp) return fail(tmp.error());
  // With write-ahead logging, recent commits may still sit in the "-wal" file, so it is copied
  // too. Both copies keep their names because SQLite finds the log by the database's file name.
  for (const std::string suffix : {"", "-wal"}) {
    std::string from = join(dataDir, std::string(kDatabase) + suffix);
    if (!exists(from)) continue;
    auto st = copyFile(from, join(tmp->path(), std::string(kDatabase) + suffix));
    // Failing to copy the log is tolerated, since the main file can still be read, perhaps in an
    // older state.
    if (!st && suffix.empty()) return fail(st.error());
  }
  auto db = SqliteDb::open(join(tmp->path(), kDatabase), SqliteDb::Mode::ReadWriteCreate);
  if (!db) return fail(db.error());
  auto clusters = queryClusters(*db);
  if (!clusters) return clusters;
  for (auto& c : *clusters) c.projects = oneclientProjects(*db, dataDir, c);
  // Names that differ only in case, such as "Alpha" and "alpha", compare equal and keep the order
  // the query gave them.
  std::stable_sort(clusters->begin(), clusters->end(), [](const OneclientCluster& a, const OneclientCluster& b) {
    return asciiLower(a.name) < asciiLower(b.name);
  });
  db->reset();
  return clusters;
}

std::string oneclientClusterDir(const std::string& dataDir, const OneclientCluster& c) {
  return join(dataDir, "clusters", c.folder);
}

// The first matching rule wins: a non-zero kind, then the dedicated marker file, then a valid
// group name, then the common ".minecraft". A ".shared_group" holding "pvp" and a newline gives
// shared/pvp under the data folder; one holding ".." falls through to ".minecraft".
std::string oneclientGameDir(const std::string& dataDir, const OneclientCluster& c) {
  std::string clusterDir = oneclientClusterDir(dataDir, c);
  if (c.kind != 0) return clusterDir;
  if (exists(join(clusterDir, ".dedicated_directory"))) return clusterDir;
  if (auto group = readFile(join(clusterDir, ".shared_group"))) {
    std::string name(trimSpace(*group));
    if (validGroupName(name)) return join(dataDir, "shared", name);
  }
  return join(dataDir, ".minecraft");
}

std::string oneclientModsDir(const std::string& dataDir, const std::string& gameDir,
                             const std::string& globalLaunchArgs, const OneclientCluster& c) {
  // A cluster's own arguments replace the global ones and are not merged with them. If the cluster
  // has "-Xmx4G", a fabric.modsFolder in the global arguments has no effect.
  const std::string& args = c.launchArgs.empty() ? globalLaunchArgs : c.launchArgs;
  // Only the presence of the property is tested; its value is not parsed, and the folder is taken
  // to be "mods" in the game folder.
  if (args.find("fabric.modsFolder") != std::string::npos) return join(gameDir, "mods");
  return join(oneclientClusterDir(dataDir, c), "mods");
}

std::vector<Target> OneclientLauncher::detect(const Manifest& m) { return detectIn(m, currentOneclientEnv()); }

std::vector<Target> OneclientLauncher::detectIn(const Manifest& m, const OneclientEnv& env) {
  std::string configDir = oneclientConfigDir(env);
  if (configDir.empty()) return {};
  auto [dataDir, globalArgs] = oneclientDataDir(configDir);
  // Without a database the result is empty, with no guide marker either, as if OneClient were
  // absent.
  if (!exists(join(dataDir, kDatabase))) return {};

  std::vector<OneclientCluster> clusters;
  // A read failure leaves the list empty, so detection carries on and ends with the guide marker
  // plus this note.
  if (auto r = readOneclientClusters(dataDir))
    clusters = std::move(*r);
  else
    addDetectNote(textf("OneClient 클러스터 목록을 읽지 못했습니다: %v", r.error()));

  std::vector<Target> usable, blocked;
  for (const auto& c : clusters) {
    std::string label = c.name.empty() ? c.folder : c.name;
    std::string loaderLabel = oneclientLoaderLabel(c.loader);
    LoaderObjection objection;
    // Loader 4 leaves the objection unset, so for a Fabric cluster the game version alone decides.
    if (c.loader == 0)
      objection = LoaderObjection::noLoader();
    else if (c.loader != 4)
      objection = LoaderObjection::other(loaderLabel.empty() ? textf("로더 %d", c.loader) : loaderLabel);
    // Versions are compared as exact text: for a 1.20.2 pack, a Fabric cluster of 1.20.1 is
    // blocked although its loader fits.
    if (c.gameVersion != m.minecraft || objection.any()) {
      addDetectNote(textf("OneClient 의 [%s] 는 마크 %s / %s 라 설치 불가로 표시합니다 (그대로 보존)", label,
                           c.gameVersion, loaderLabel));
      blocked.push_back(blockedTarget(kID, kName, label, oneclientClusterDir(dataDir, c), m, c.gameVersion, objection));
      continue;
    }
    usable.push_back(usableTarget(dataDir, globalArgs, c, label));
  }

  std::vector<Target> out = std::move(usable);
  // The guide marker stands in when no cluster is usable, even if blocked ones exist. It goes in
  // before them, so blocked rows come last.
  if (out.empty()) out.push_back(guideMarker(kID, kName, dataDir));
  for (auto& t : blocked) out.push_back(std::move(t));
  return out;
}

std::unique_ptr<Launcher> newOneclientLauncher() { return std::make_unique<OneclientLauncher>(); }

}  // namespace tolvana
