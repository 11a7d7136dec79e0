/*
 * Works out which Modrinth projects a cluster already has and which optional pack files can
 * therefore be left out. oneclientProjects starts with the enabled installs, then opens the
 * archive of each bundle that fits the cluster and adds the entries left on by the index, the
 * user's choice and the overrides. Each project id maps to a text naming its source.
 * oneclientSkipFiles later matches those ids against the ids in the pack's download URLs and turns
 * the source into a reason.
 */
#include "launchers/oneclient_bundles.h"

#include <cerrno>

#include <set>

#include "base/files.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/sqlite.h"
#include "base/strings.h"
#include "base/zip.h"

namespace tolvana {

namespace {

// The name is a fallback for archives whose index carries none.
struct BundleRow {
  std::string name;
  std::string path;
};

// The inner join drops artifacts whose hash has no release row, since no project id is known for
// them.
void addInstalled(const SqliteDb& db, const OneclientCluster& c, std::map<std::string, std::string>& out) {
  auto st = db.prepare(
      "SELECT pr.project_id FROM cluster_artifacts ca JOIN provider_releases pr ON pr.hash = ca.hash\n"
      "\t\tWHERE ca.cluster_id = ? AND ca.enabled != 0",
      {c.id});
  if (!st) return;
  while (st->step())
    if (auto id = st->text(0); id && !id->empty()) out[*id] = kOneclientInstalledSource;
}

std::set<std::string> acceptedBundles(const SqliteDb& db, const OneclientCluster& c) {
  std::set<std::string> out;
  auto st = db.prepare("SELECT bundle_name FROM cluster_bundle_choices WHERE cluster_id = ? AND accepted != 0", {c.id});
  if (!st) return out;
  while (st->step())
    if (auto name = st->text(0)) out.insert(*name);
  return out;
}

// bundle name + "|" + package id -> override type in lower case
std::map<std::string, std::string> bundleOverrides(const SqliteDb& db, const OneclientCluster& c) {
  std::map<std::string, std::string> out;
  auto st = db.prepare(
      "SELECT bundle_name, package_id, override_type FROM cluster_bundle_overrides WHERE cluster_id = ?", {c.id});
  if (!st) return out;
  while (st->step()) {
    auto bundle = st->text(0);
    auto pkg = st->text(1);
    auto type = st->text(2);
    // Lower-casing lets entryCounts compare against plain literals, so "EnAbled" works. A later
    // row for the same bundle and package replaces the earlier one.
    if (bundle && pkg && type) out[*bundle + "|" + *pkg] = asciiLower(*type);
  }
  return out;
}

// Only visible bundles with exactly the cluster's game version and loader number are returned.
std::optional<std::vector<BundleRow>> bundleRows(const SqliteDb& db, const OneclientCluster& c) {
  auto st = db.prepare(
      "SELECT COALESCE(name, ''), disk_path FROM bundles WHERE mc_version = ? AND mc_loader = ? AND hidden = 0",
      {c.gameVersion, c.loader});
  if (!st) return std::nullopt;
  std::vector<BundleRow> out;
  while (st->step()) {
    auto name = st->text(0);
    auto path = st->text(1);
    if (name && path) out.push_back({*name, *path});
  }
  return out;
}

// Slashes are turned first, so "bundles\sub\b.mrpack" is joined below the data folder as
// bundles/sub/b.mrpack; a path starting with "/" is kept as it is.
std::string archivePath(const std::string& dataDir, std::string path) {
  path = forwardSlashes(std::move(path));
  if (path.empty() || path[0] != '/') return join(dataDir, path);
  return path;
}

// Starts from the file's own switch combined with the bundle's, then lets matching overrides
// replace the answer in key order, the last one winning. An "enabled" override can thus add a file
// from a bundle that is off, while an unknown type changes nothing.
bool entryCounts(const MrpackFile& f, bool bundleOn, const std::string& bundle,
                 const std::map<std::string, std::string>& overrides) {
  bool counts = f.enabled && bundleOn;
  for (const auto& [key, type] : overrides) {
    size_t cut = key.find('|');
    if (cut == std::string::npos || key.compare(0, cut, bundle) != 0 || cut != bundle.size()) continue;
    // The id may sit anywhere in the package part, so "modrinth:uXXizFIs" matches the id
    // "uXXizFIs". An empty id would match every package, which is why the caller skips such files
    // first.
    if (key.find(f.id, cut + 1) == std::string::npos) continue;
    if (type == "enabled")
      counts = true;
    else if (type == "removed" || type == "disabled")
      counts = false;
  }
  return counts;
}

// Real indexes are far below this; a larger entry is not read into memory.
constexpr uint64_t kMaxIndexBytes = 64u << 20;

Result<std::string> readIndexEntry(const std::string& path) {
  // Only a regular file is opened: a FIFO or device named in the database must not block detection.
  if (!isRegularFile(path)) return fail(sysError("open", path, isDir(path) ? EISDIR : ENOENT));
  auto z = ZipArchive::open(path);
  if (!z) return fail(z.error());
  for (uint64_t i = 0, n = z->entryCount(); i < n; ++i) {
    auto name = z->entryName(i, ZipArchive::Names::Guessed);
    if (!name || *name != "modrinth.index.json") continue;
    auto size = z->entrySize(i);
    // The limit is 67,108,864 bytes, and an entry of exactly that size still passes. The size may
    // be unavailable, so the read below gets the same limit.
    if (size && *size > kMaxIndexBytes) return fail(std::string("modrinth.index.json 이 너무 큽니다"));
    return z->read(i, kMaxIndexBytes);
  }
  return fail(std::string("modrinth.index.json 없음"));
}

}  // namespace

Result<MrpackIndex> readMrpackIndex(const std::string& path) {
  auto text = readIndexEntry(path);
  if (!text) return fail(text.error());
  auto doc = parseJson(*text);
  if (!doc) return fail(doc.error());
  MrpackIndex idx;
  JsonFields f(*doc, "mrpackIndex");
  f.str("name", idx.name);
  f.boolean("enabled", idx.enabled);
  if (const Json* files = f.array("files")) {
    for (const Json& entry : *files) {
      MrpackFile file;
      JsonFields ff(entry, "mrpackIndex.files");
      ff.str("id", file.id);
      ff.boolean("enabled", file.enabled);
      // One entry with a wrong type, such as a numeric id, rejects the whole index: its error
      // moves to the outer reader, which is checked after the loop.
      if (!ff.ok()) {
        f.setError(ff.error());
        break;
      }
      idx.files.push_back(std::move(file));
    }
  }
  if (!f.ok()) return fail(f.error());
  return idx;
}

std::map<std::string, std::string> oneclientProjects(const SqliteDb& db, const std::string& dataDir,
                                                     const OneclientCluster& c) {
  std::map<std::string, std::string> out;
  addInstalled(db, c, out);
  if (!c.takesBundles) return out;
  std::set<std::string> accepted = acceptedBundles(db, c);
  std::map<std::string, std::string> overrides = bundleOverrides(db, c);
  auto rows = bundleRows(db, c);  // the statement is closed here, before any archive is read
  if (!rows) return out;
  for (const BundleRow& row : *rows) {
    auto idx = readMrpackIndex(archivePath(dataDir, row.path));
    if (!idx) continue;
    // Choices and overrides are looked up under this resolved name, so it must be settled before
    // either is consulted.
    std::string bundle = idx->name.empty() ? row.name : idx->name;
    // Accepting a bundle can switch it on, but a refusal does not switch off one that its index
    // enables.
    bool on = idx->enabled || accepted.contains(bundle);
    for (const MrpackFile& f : idx->files) {
      if (f.id.empty()) continue;
      // Bundles are added after the installs, so a project found in both is credited to the
      // bundle. An entry that does not count is merely not added; it never removes an installed
      // project.
      if (entryCounts(f, on, bundle, overrides)) out[f.id] = kOneclientBundleSource + bundle;
    }
  }
  return out;
}

std::string modrinthProjectID(const std::string& url) {
  size_t at = url.find("/data/");
  if (at == std::string::npos) return "";
  if (url.find(modrinthDomain()) == std::string::npos) return "";
  // Six is the length of "/data/". For ".../data/AANobbMI/versions/..." the id runs up to the next
  // slash, and without that slash there is no id.
  size_t start = at + 6;
  size_t end = url.find('/', start);
  if (end == std::string::npos) return "";
  return url.substr(start, end - start);
}

// The map is captured by value because the callable can run after the cluster it came from is
// gone.
std::function<std::optional<SkipTable>(const Manifest&)> oneclientSkipFiles(const OneclientCluster& c) {
  return [projects = c.projects](const Manifest& m) -> std::optional<SkipTable> {
    SkipTable skip;
    for (const File& f : m.files) {
      // Files that are not optional stay in the installation even when the cluster already has the
      // same project.
      if (f.policy() != Overwrite::Optional || !f.forThisLoader()) continue;
      std::string id = modrinthProjectID(f.url);
      if (id.empty()) continue;
      if (auto it = projects.find(id); it != projects.end()) skip[f.path] = it->second + kOneclientSkipSuffix;
    }
    return skip;
  };
}

}  // namespace tolvana
