/*
 * Turns the profiles of the official Minecraft launcher into targets and installs the pack as a
 * profile of its own. detect goes through the roots; for each, detectRoot reads
 * launcher_profiles.json, lets vanillaBlocked judge the version id and appends a new-profile
 * target at the end. The setup of a usable profile only creates "mods", while that of the new
 * target runs createNew. There the version file and the folders come first and upsertProfile comes
 * last, so the launcher's list is not touched when an earlier step fails.
 */
#include "launchers/vanilla.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>
#include <utility>

#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/strings.h"
#include "launchers/fabric_meta.h"
#include "launchers/vanilla_profiles.h"

namespace tolvana {

namespace {

constexpr const char* kProfileFile = "launcher_profiles.json";

// The game version at the front of another loader's version id ("1.20.1-forge-47.2.0").
const std::regex& versionIDPattern() {
  // Anchored at the start and ended by a dash: "1.20.1-forge-47.2.0" gives "1.20.1", while an id
  // that begins with a loader name gives no match.
  static const std::regex re("^(\\d+\\.\\d+(?:\\.\\d+)?)-");
  return re;
}

std::string versionFile(const std::string& root, const std::string& id) {
  return join(root, "versions", id, id + ".json");
}

// The current UTC time as the launcher writes it: 2024-05-01T12:34:56.789Z.
std::string utcStamp() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // The count is split in two: 1714566896789 ms gives 1714566896 whole seconds for the calendar
  // part and 789 for the fraction.
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buf;
}

// The local time as YYYYMMDDhhmmss, for the name of a set-aside file.
std::string localStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return buf;
}

// A version id becomes a folder and a file name under "versions": it must be one plain path
// element, so that an odd answer of the metadata service cannot point the write elsewhere.
bool plainElement(const std::string& s) {
  // A zero byte is refused too, because system calls would end the path there and use a shorter
  // name than the one checked.
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
         s.find('\0') == std::string::npos;
}

Target usableTarget(const std::string& name, const std::string& folder, bool sharedFolder) {
  Target t;
  t.launcherID = kVanillaID;
  t.launcherName = kVanillaName;
  t.label = name;
  t.root = mustAbs(folder);
  if (sharedFolder) t.note = "공용 폴더";
  std::string dir = t.root;
  // The manifest is not needed: detection offers this target only when the profile's version fits
  // and its version file exists, so "mods" is all that may be missing. The folder is captured by
  // value because the target outlives this function.
  t.setup = [dir](const Manifest&) -> Result<std::string> {
    if (auto st = mkdirAll(join(dir, "mods")); !st) return fail(st.error());
    return dir;
  };
  return t;
}

Target newProfileTarget(const std::string& root, const Manifest& m) {
  Target t;
  t.kind = TargetKind::CreateNew;
  t.launcherID = kVanillaID;
  t.launcherName = kVanillaName;
  t.profileName = m.profileName;
  t.root = root;
  t.recommended = true;
  // Uses the manifest passed at setup time; the one given at detection only supplies the label.
  t.setup = [root](const Manifest& mm) { return VanillaLauncher::createNew(root, mm); };
  return t;
}

// Reads the profile file for rewriting. A file that is not a JSON object is renamed aside first;
// a missing file gives an empty object. A file that exists but cannot be read is an error: writing
// a fresh file over it would lose the player's profiles.
Result<Json> loadForUpdate(const std::string& path) {
  auto text = readFile(path);
  if (!text) {
    if (text.error().hasErrno(ENOENT)) return Json::object();
    return fail(text.error());
  }
  auto doc = parseJson(*text);
  if (doc && doc->is_object()) return std::move(*doc);
  (void)renamePath(path, path + ".broken." + localStamp());
  return Json::object();
}

}  // namespace

std::vector<std::string> VanillaLauncher::roots() { return candidateDirs({defaultMinecraftDir()}); }

std::vector<Target> VanillaLauncher::detect(const Manifest& m) {
  std::vector<Target> out;
  for (const auto& root : roots()) {
    auto ts = detectRoot(root, m);
    std::move(ts.begin(), ts.end(), std::back_inserter(out));
  }
  return out;
}

std::vector<Target> VanillaLauncher::detectRoot(const std::string& root, const Manifest& m) {
  std::vector<Target> out;
  // An unreadable file is treated as empty text, so the new-profile target below is offered even
  // before the launcher has written any profiles.
  auto text = readFile(join(root, kProfileFile));
  for (const auto& [id, p] : vanillaProfiles(text ? *text : std::string())) {
    // The "latest" profiles follow whatever version is newest, so they have no fixed version to
    // install for.
    if (p.lastVersionID.empty() || p.type == "latest-release" || p.type == "latest-snapshot") continue;
    const std::string& name = p.name.empty() ? id : p.name;
    const std::string& folder = p.gameDir.empty() ? root : p.gameDir;
    // Judged before the version file is looked up, so a blocked profile stays visible with its
    // reason even when its game files are gone.
    VanillaBlock b = vanillaBlocked(p.lastVersionID, m);
    if (b.blocked) {
      addDetectNote(textf("공식 런처의 [%s] 는 %s 라 설치 불가로 표시합니다 (그대로 보존)", name, p.lastVersionID));
      out.push_back(blockedTarget(kVanillaID, kVanillaName, name, folder, m, b.version, b.loader));
      continue;
    }
    if (!exists(versionFile(root, p.lastVersionID))) {
      addDetectNote(textf("공식 런처의 [%s] 는 게임 파일이 없어 건너뜁니다", name));
      continue;
    }
    out.push_back(usableTarget(name, folder, p.gameDir.empty()));
  }
  out.push_back(newProfileTarget(root, m));
  return out;
}

std::optional<std::string> VanillaLauncher::fabricVersionFor(const std::string& id) {
  static constexpr std::string_view prefix = "fabric-loader-";
  if (!id.starts_with(prefix)) return std::nullopt;
  // "fabric-loader-0.16.10-1.20.4" leaves "0.16.10-1.20.4", and the part after the first dash is
  // "1.20.4". Without a dash, or with nothing after it, there is no game version and the id does
  // not count as Fabric.
  std::string_view rest = std::string_view(id).substr(prefix.size());
  size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash + 1 >= rest.size()) return std::nullopt;
  return std::string(rest.substr(dash + 1));
}

bool VanillaLauncher::otherLoaderProfile(const std::string& id) {
  const std::string s = asciiLower(id);
  // "neoforge" contains "forge"; it is named for clarity.
  for (const char* word : {"forge", "neoforge", "quilt", "optifine"})
    if (s.find(word) != std::string::npos) return true;
  return false;
}

// Three outcomes: a Fabric id is blocked only when its game version differs; an id without a known
// loader word is taken as a plain game version and blocked for having no loader; another loader is
// blocked in every case.
VanillaBlock VanillaLauncher::vanillaBlocked(const std::string& id, const Manifest& m) {
  if (auto v = fabricVersionFor(id)) return {*v, {}, *v != m.minecraft};
  if (!otherLoaderProfile(id)) return {id, LoaderObjection::noLoader(), true};
  std::string version;
  if (id.starts_with("quilt-loader-")) {
    // The game version stands last here: "quilt-loader-0.26.0-1.20.4" gives "1.20.4". When neither
    // form fits, the version stays empty and only the loader is named.
    version = id.substr(id.rfind('-') + 1);
  } else if (std::smatch mt; std::regex_search(id, mt, versionIDPattern())) {
    version = mt[1].str();
  }
  return {version, nonFabricLoader(id), true};
}

Result<std::string> VanillaLauncher::createNew(const std::string& root, const Manifest& m) {
  // Asked before anything is written, so an unknown version pair or a failed request leaves the
  // launcher folder as it was.
  auto prof = fabricProfileJSON(m.minecraft, m.loader.version);
  if (!prof) return fail(prof.error());
  const std::string& id = prof->id;
  if (!plainElement(id))
    return fail(errorf("게임 실행 환경 정보가 올바르지 않습니다. 관리자에게 알려 주세요. (%w)",
                       Error(textf("version id %q is not a plain folder name", id))));

  std::string packs = mustAbs(join(root, "tolvana"));
  std::string gameDir = mustAbs(join(root, "tolvana", safeName(m.profileName)));
  // A profile name such as ".." must not turn the pack's folder into the launcher's own folder.
  if (gameDir == packs || !isWithin(packs, gameDir))
    return fail(textf("설치 정보가 잘못되었습니다(프로필 이름 %q). 관리자에게 알려 주세요.", m.profileName));

  std::string dir = join(root, "versions", id);
  if (auto st = mkdirAll(dir); !st) return fail(st.error());
  if (auto st = writeFileVia(join(dir, id + ".json"), prof->bytes, ".tmp"); !st)
    return fail(errorf("설치 파일을 쓰지 못했습니다. 디스크 공간과 권한을 확인해 주세요. (%w)", st.error()));
  if (auto st = mkdirAll(join(gameDir, "mods")); !st) return fail(st.error());
  if (auto st = upsertProfile(root, m, id, gameDir); !st) return fail(st.error());
  return gameDir;
}

// Merges the pack's entry into the profile file; other profiles and unknown top-level keys are
// carried over.
Status VanillaLauncher::upsertProfile(const std::string& root, const Manifest& m, const std::string& id,
                                      const std::string& gameDir) {
  std::string path = join(root, kProfileFile);
  auto loaded = loadForUpdate(path);
  if (!loaded) return fail(loaded.error());
  Json top = std::move(*loaded);

  Json profiles = Json::object();
  if (auto it = top.find("profiles"); it != top.end() && it->is_object()) profiles = std::move(*it);

  // Derived from the profile name alone, so installing again updates the same entry instead of
  // adding a second one.
  std::string key = "tolvana-" + safeName(m.profileName);
  std::string now = utcStamp();
  Json entry = Json::object();
  // An existing entry is the starting point, which keeps its creation time and any further
  // settings; only the five fields below are overwritten.
  if (auto it = profiles.find(key); it != profiles.end() && it->is_object()) entry = std::move(*it);
  else entry["created"] = now;

  entry["name"] = m.profileName;
  entry["type"] = "custom";
  entry["lastVersionId"] = id;
  entry["gameDir"] = gameDir;
  entry["lastUsed"] = now;
  profiles[key] = std::move(entry);
  top["profiles"] = std::move(profiles);
  // A version number already in the file is left alone.
  if (!top.contains("version")) top["version"] = 3;

  sortKeysDeep(top);
  return writeFileVia(path, writeJson(top, 2), ".tmp");
}

std::unique_ptr<Launcher> newVanillaLauncher() { return std::make_unique<VanillaLauncher>(); }

}  // namespace tolvana
