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

struct dawnProfile {
  std::string ID, Name, MinecraftVersion, LoaderKind, MembershipKind, GroupID;
};

// Decodes profile.json; nullopt when it cannot be read or decoded.
std::optional<dawnProfile> readProfile(const std::string& path) {
  auto text = readFile(path);
  if (!text) return std::nullopt;
  auto doc = parseJson(*text);
  if (!doc) return std::nullopt;
  dawnProfile p;
  JsonFields top(*doc, "dawnFile");
  const Json* prof = top.object("profile");
  if (!top.ok()) return std::nullopt;
  if (!prof) return p;
  JsonFields f(*prof, "dawnProfile");
  f.str("id", p.ID);
  f.str("name", p.Name);
  f.str("minecraftVersion", p.MinecraftVersion);
  if (const Json* loader = f.object("loader")) {
    JsonFields l(*loader, "dawnProfile.loader");
    l.str("kind", p.LoaderKind);
    if (!l.ok()) return std::nullopt;
  }
  if (const Json* settings = f.object("settings")) {
    JsonFields s(*settings, "dawnProfile.settings");
    if (const Json* m = s.object("autoSyncMembership")) {
      JsonFields mf(*m, "dawnMembership");
      mf.str("kind", p.MembershipKind);
      mf.str("groupId", p.GroupID);
      if (!mf.ok()) return std::nullopt;
    }
    if (!s.ok()) return std::nullopt;
  }
  if (!f.ok()) return std::nullopt;
  return p;
}

class dawnLauncher : public Launcher {
 public:
  std::vector<Target> Detect(const Manifest& m) override;
  std::string DisplayName() const override { return kName; }
  std::string ID() const override { return kID; }
};

Result<std::string> setupDawn(const dawnLayout& layout) {
  if (!isDir(layout.GameDir))
    return fail(format(
        "Dawn 의 게임 폴더를 찾지 못했습니다.\nDawn 런처에서 이 프로필로 게임을 한 번 실행한 뒤 다시 시도해 주세요.\n(%s)",
        layout.GameDir));
  if (auto st = mkdirAll(layout.ModsDir); !st) return fail(st.error());
  if (!layout.SecondModsDir.empty())
    if (auto st = mkdirAll(layout.SecondModsDir); !st) return fail(st.error());
  return layout.GameDir;
}

std::vector<Target> dawnLauncher::Detect(const Manifest& m) {
  std::vector<Target> usable, blocked;
  const std::string data = dawnRoot();
  if (data.empty() || !isDir(data)) return {};
  auto entries = listDir(join(data, "profiles"));
  if (!entries) return {};
  for (const auto& e : *entries) {  // listDir gives ascending byte order
    if (!e.isDir) continue;
    const std::string profileDir = join(data, "profiles", e.name);
    auto p = readProfile(join(profileDir, "profile.json"));
    if (!p) continue;
    const std::string label = p->Name.empty() ? e.name : p->Name;
    std::string objection;
    if (!equalFold(p->LoaderKind, "fabric")) objection = loaderDisplay(p->LoaderKind);
    if (p->MinecraftVersion != m.Minecraft || !objection.empty()) {
      addDetectNote(format("Dawn 의 [%s] 는 마크 %s / %s 라 설치 불가로 표시합니다 (그대로 보존)", label,
                           p->MinecraftVersion, p->LoaderKind));
      blocked.push_back(blockedTarget(kID, kName, label, profileDir, m, p->MinecraftVersion, objection));
      continue;
    }
    dawnLayout layout = dawnLayoutOf(data, profileDir, p->MembershipKind, p->GroupID);
    addDetectNote(format("Dawn 의 [%s] 게임 폴더 %s · 모드 폴더 %s", label, layout.GameDir, layout.ModsDir));
    if (!layout.SecondModsDir.empty())
      addDetectNote(format("Dawn 의 [%s] 다른 모드 폴더 %s 도 같이 맞춥니다", label, layout.SecondModsDir));
    Target t;
    t.LauncherID = kID;
    t.LauncherName = kName;
    t.Label = label;
    t.Root = profileDir;
    t.ModsDir = layout.ModsDir;
    t.OptionsFile = layout.OptionsFile;
    if (!layout.SecondModsDir.empty()) t.MirrorModsDirs.push_back(layout.SecondModsDir);
    t.Setup = [layout](const Manifest&) { return setupDawn(layout); };
    usable.push_back(std::move(t));
  }
  std::vector<Target> out = std::move(usable);
  if (out.empty()) out.push_back(guideMarker(kID, kName, data));
  for (auto& b : blocked) out.push_back(std::move(b));
  return out;
}

}  // namespace

std::string dawnRoot() {
  const std::string home = homeDir();
  if (home.empty()) return "";
  const std::string support = join(home, "Library", "Application Support");
  for (const std::string& cand :
       {join(support, ".dawn"), join(support, "dawn"), join(support, "Dawn"), join(home, ".dawn")})
    if (isDir(join(cand, "profiles"))) return cand;
  return "";
}

dawnLayout dawnSyncedLayout(const std::string& dataDir, const std::string& profileDir, const std::string& group) {
  dawnLayout l;
  l.GameDir = join(dataDir, "auto-sync", "groups", group);
  l.ModsDir = join(profileDir, "private-game-content", "mods");
  l.OptionsFile = join(l.GameDir, "feather", "mc_options_v2.txt");
  if (isDir(join(profileDir, ".minecraft"))) l.SecondModsDir = join(profileDir, ".minecraft", "mods");
  return l;
}

dawnLayout dawnStandaloneLayout(const std::string& profileDir) {
  dawnLayout l;
  l.GameDir = join(profileDir, ".minecraft");
  l.ModsDir = join(l.GameDir, "mods");
  if (std::string opts = join(l.GameDir, "feather", "mc_options_v2.txt"); exists(opts)) l.OptionsFile = opts;
  if (isDir(join(profileDir, "private-game-content"))) l.SecondModsDir = join(profileDir, "private-game-content", "mods");
  return l;
}

dawnLayout dawnLayoutOf(const std::string& dataDir, const std::string& profileDir, const std::string& kind,
                        const std::string& groupID) {
  const bool usableGroup = !groupID.empty() && groupID.find('/') == std::string::npos && groupID != "." &&
                           groupID != "..";
  if (equalFold(kind, "member") && usableGroup) return dawnSyncedLayout(dataDir, profileDir, groupID);
  if (equalFold(kind, "none")) return dawnStandaloneLayout(profileDir);
  const std::string group = usableGroup ? groupID : "default";
  if ((!kind.empty() || !groupID.empty()) && !isDir(join(profileDir, ".minecraft")) &&
      isDir(join(dataDir, "auto-sync", "groups", group)))
    return dawnSyncedLayout(dataDir, profileDir, group);
  return dawnStandaloneLayout(profileDir);
}

std::unique_ptr<Launcher> newDawnLauncher() { return std::make_unique<dawnLauncher>(); }

}  // namespace tolvana
