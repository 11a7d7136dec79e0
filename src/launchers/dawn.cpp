/*
 * Finds Dawn's data folder, decodes the profile.json of each profile folder and turns it into a
 * usable or a blocked target. For a usable profile it works out a DawnLayout, which says where the
 * game runs and where mods and options belong, from the auto-sync membership and the folders
 * present on disk. That layout is kept inside the target's setup function, so setup later acts on
 * the folders chosen at detection. Profiles that cannot be decoded are passed over without a note.
 */
#include "launchers/dawn.h"

#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/strings.h"

namespace tolvana {

namespace {

const char kID[] = "dawn";
const char kName[] = "Dawn (구 Feather)";

// Fields stay empty when their key is missing. Later steps rely on that: an empty name gives way
// to the folder name, and an empty loaderKind reads as no loader.
struct DawnProfile {
  std::string id, name, minecraftVersion, loaderKind, membershipKind, groupID;
};

// Decodes profile.json; nullopt when it cannot be read or decoded.
std::optional<DawnProfile> readProfile(const std::string& path) {
  auto text = readFile(path);
  if (!text) return std::nullopt;
  auto doc = parseJson(*text);
  if (!doc) return std::nullopt;
  DawnProfile p;
  JsonFields top(*doc, "dawnFile");
  const Json* prof = top.object("profile");
  // Checked before the null test, so a decoding error drops the profile, while a document without
  // "profile" goes on with empty fields and is listed as blocked.
  if (!top.ok()) return std::nullopt;
  if (!prof) return p;
  JsonFields f(*prof, "dawnProfile");
  f.str("id", p.id);
  f.str("name", p.name);
  f.str("minecraftVersion", p.minecraftVersion);
  if (const Json* loader = f.object("loader")) {
    JsonFields l(*loader, "dawnProfile.loader");
    l.str("kind", p.loaderKind);
    if (!l.ok()) return std::nullopt;
  }
  if (const Json* settings = f.object("settings")) {
    JsonFields s(*settings, "dawnProfile.settings");
    if (const Json* m = s.object("autoSyncMembership")) {
      JsonFields mf(*m, "dawnMembership");
      mf.str("kind", p.membershipKind);
      mf.str("groupId", p.groupID);
      if (!mf.ok()) return std::nullopt;
    }
    if (!s.ok()) return std::nullopt;
  }
  if (!f.ok()) return std::nullopt;
  return p;
}

class DawnLauncher : public Launcher {
 public:
  std::vector<Target> detect(const Manifest& m) override;
  std::string displayName() const override { return kName; }
  std::string id() const override { return kID; }
};

Result<std::string> setupDawn(const DawnLayout& layout) {
  // The game folder is required, not created, and is tested before anything is made, so a failed
  // setup at this point leaves no new folders behind.
  if (!isDir(layout.gameDir))
    return fail(
        textf("Dawn 의 게임 폴더를 찾지 못했습니다.\nDawn 런처에서 이 프로필로 게임을 한 번 실행한 뒤 다시 시도해 "
               "주세요.\n(%s)",
               layout.gameDir));
  if (auto st = mkdirAll(layout.modsDir); !st) return fail(st.error());
  if (!layout.secondModsDir.empty())
    if (auto st = mkdirAll(layout.secondModsDir); !st) return fail(st.error());
  return layout.gameDir;
}

std::vector<Target> DawnLauncher::detect(const Manifest& m) {
  std::vector<Target> usable, blocked;
  const std::string data = dawnRoot();
  // Without a data folder there is no guide marker either; the marker below is only for a Dawn
  // that is present.
  if (data.empty() || !isDir(data)) return {};
  auto entries = listDir(join(data, "profiles"));
  if (!entries) return {};
  for (const auto& e : *entries) {  // listDir gives ascending byte order
    if (!e.isDir) continue;
    const std::string profileDir = join(data, "profiles", e.name);
    auto p = readProfile(join(profileDir, "profile.json"));
    if (!p) continue;
    const std::string label = p->name.empty() ? e.name : p->name;
    LoaderObjection objection;
    // nonFabricLoader must be asked only after Fabric is ruled out, because it would return
    // "fabric" as an objection like any unknown name.
    if (!equalFold(p->loaderKind, "fabric")) objection = nonFabricLoader(p->loaderKind);
    // Versions are compared as exact text: "1.21" does not match a pack for "1.21.1".
    if (p->minecraftVersion != m.minecraft || objection.any()) {
      addDetectNote(textf("Dawn 의 [%s] 는 마크 %s / %s 라 설치 불가로 표시합니다 (그대로 보존)", label,
                           p->minecraftVersion, p->loaderKind));
      blocked.push_back(blockedTarget(kID, kName, label, profileDir, m, p->minecraftVersion, objection));
      continue;
    }
    DawnLayout layout = dawnLayoutOf(data, profileDir, p->membershipKind, p->groupID);
    addDetectNote(textf("Dawn 의 [%s] 게임 폴더 %s · 모드 폴더 %s", label, layout.gameDir, layout.modsDir));
    if (!layout.secondModsDir.empty())
      addDetectNote(textf("Dawn 의 [%s] 다른 모드 폴더 %s 도 같이 맞춥니다", label, layout.secondModsDir));
    Target t;
    t.launcherID = kID;
    t.launcherName = kName;
    t.label = label;
    t.root = profileDir;
    t.modsDir = layout.modsDir;
    t.optionsFile = layout.optionsFile;
    if (!layout.secondModsDir.empty()) t.mirrorModsDirs.push_back(layout.secondModsDir);
    // The layout is captured by value because the target outlives this loop. Folders that appear
    // after detection do not change the choice.
    t.setup = [layout](const Manifest&) { return setupDawn(layout); };
    usable.push_back(std::move(t));
  }
  std::vector<Target> out = std::move(usable);
  // The marker stands in for the missing usable targets and so comes before the blocked ones.
  if (out.empty()) out.push_back(guideMarker(kID, kName, data));
  for (auto& b : blocked) out.push_back(std::move(b));
  return out;
}

}  // namespace

std::string dawnRoot() {
  const std::string home = homeDir();
  if (home.empty()) return "";
  const std::string support = join(home, "Library", "Application Support");
  // The first candidate holding a "profiles" folder wins, so an empty leftover folder with a
  // matching name does not hide a later one.
  for (const std::string& cand :
       {join(support, ".dawn"), join(support, "dawn"), join(support, "Dawn"), join(home, ".dawn")})
    if (isDir(join(cand, "profiles"))) return cand;
  return "";
}

// In a synced profile the game runs in the shared group folder, but the mods go to the profile's
// private folder. The options path is set whether or not the file exists yet. A .minecraft folder
// in the profile adds its mods folder as the second one.
DawnLayout dawnSyncedLayout(const std::string& dataDir, const std::string& profileDir, const std::string& group) {
  DawnLayout l;
  l.gameDir = join(dataDir, "auto-sync", "groups", group);
  l.modsDir = join(profileDir, "private-game-content", "mods");
  l.optionsFile = join(l.gameDir, "feather", "mc_options_v2.txt");
  if (isDir(join(profileDir, ".minecraft"))) l.secondModsDir = join(profileDir, ".minecraft", "mods");
  return l;
}

DawnLayout dawnStandaloneLayout(const std::string& profileDir) {
  DawnLayout l;
  l.gameDir = join(profileDir, ".minecraft");
  l.modsDir = join(l.gameDir, "mods");
  // Unlike the synced layout, the options file is named only when it exists; otherwise the field
  // stays empty.
  if (std::string opts = join(l.gameDir, "feather", "mc_options_v2.txt"); exists(opts)) l.optionsFile = opts;
  if (isDir(join(profileDir, "private-game-content")))
    l.secondModsDir = join(profileDir, "private-game-content", "mods");
  return l;
}

DawnLayout dawnLayoutOf(const std::string& dataDir, const std::string& profileDir, const std::string& kind,
                        const std::string& groupID) {
  // The group id becomes one path component, so a slash, "." or ".." would lead out of the groups
  // folder. Such an id is treated as if none were usable.
  const bool usableGroup = !groupID.empty() && groupID.find('/') == std::string::npos && groupID != "." &&
                           groupID != "..";
  if (equalFold(kind, "member") && usableGroup) return dawnSyncedLayout(dataDir, profileDir, groupID);
  if (equalFold(kind, "none")) return dawnStandaloneLayout(profileDir);
  const std::string group = usableGroup ? groupID : "default";
  // Reached by an unknown kind or a member without a usable group. For "member" and "a/b" the
  // group becomes "default"; the synced layout is taken only if auto-sync/groups/default exists
  // and the profile has no .minecraft, otherwise the profile is standalone. With kind and group
  // both empty it is standalone even if that folder exists.
  if ((!kind.empty() || !groupID.empty()) && !isDir(join(profileDir, ".minecraft")) &&
      isDir(join(dataDir, "auto-sync", "groups", group)))
    return dawnSyncedLayout(dataDir, profileDir, group);
  return dawnStandaloneLayout(profileDir);
}

std::unique_ptr<Launcher> newDawnLauncher() { return std::make_unique<DawnLauncher>(); }

}  // namespace tolvana
