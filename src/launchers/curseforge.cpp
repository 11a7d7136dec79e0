#include "launchers/curseforge.h"

#include <optional>
#include <utility>

#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/strings.h"

namespace tolvana {

namespace {

const char kID[] = "curseforge";
const char kName[] = "CurseForge";

// The part of minecraftinstance.json that is read.
struct cfInstance {
  std::string Name;
  std::string GameVersion;
  std::string LoaderName;  // baseModLoader.name
};

std::optional<cfInstance> readInstance(const std::string& path) {
  auto text = readFile(path);
  if (!text) return std::nullopt;
  auto doc = parseJson(*text);
  if (!doc || !doc->is_object()) return std::nullopt;
  cfInstance inst;
  JsonFields f(*doc, "cfInstance");
  f.str("name", inst.Name);
  f.str("gameVersion", inst.GameVersion);
  if (const Json* loader = f.object("baseModLoader")) {
    JsonFields l(*loader, "cfInstance.baseModLoader");
    l.str("name", inst.LoaderName);
    if (!l.ok()) return std::nullopt;
  }
  if (!f.ok()) return std::nullopt;
  return inst;
}

Target usableTarget(const std::string& label, const std::string& dir, const cfInstance& inst) {
  Target t;
  t.LauncherID = kID;
  t.LauncherName = kName;
  t.Label = label;
  t.Root = dir;
  t.Note = format("마크 %s / %s", inst.GameVersion, inst.LoaderName);
  t.Setup = [dir](const Manifest&) { return curseForgeLauncher::setup(dir); };
  return t;
}

}  // namespace

std::vector<std::string> curseForgeLauncher::curseForgeRoots() {
  const std::string home = homeDir();
  if (home.empty()) return {};
  return {join(home, "Documents", "curseforge", "minecraft", "Instances")};
}

std::vector<std::string> curseForgeLauncher::curseForgeAppDirs() {
  std::vector<std::string> out;
  for (const std::string& r : curseForgeRoots()) out.push_back(dirName(r));
  const std::string home = homeDir();
  if (!home.empty()) out.push_back(join(home, "Library", "Application Support", "CurseForge"));
  return out;
}

Result<std::string> curseForgeLauncher::setup(const std::string& instanceDir) {
  if (auto st = mkdirAll(join(instanceDir, "mods")); !st) return fail(st.error());
  return instanceDir;
}

std::vector<Target> curseForgeLauncher::Detect(const Manifest& m) {
  std::vector<Target> out;
  bool anyUsable = false;
  for (const std::string& root : candidateDirs(curseForgeRoots())) {
    auto entries = listDir(root);  // ascending byte order of names
    if (!entries) continue;
    for (const DirEntry& e : *entries) {
      if (!e.isDir) continue;
      const std::string dir = join(root, e.name);
      auto inst = readInstance(join(dir, "minecraftinstance.json"));
      if (!inst) continue;
      const std::string label = inst->Name.empty() ? e.name : inst->Name;
      const bool versionObjection = !inst->GameVersion.empty() && inst->GameVersion != m.Minecraft;
      std::string loaderObjection;
      if (asciiLower(inst->LoaderName).find("fabric") == std::string::npos)
        loaderObjection = loaderDisplay(inst->LoaderName);
      if (versionObjection || !loaderObjection.empty()) {
        addDetectNote(format("CurseForge 의 [%s] 는 마크 %s / %s 라 설치 불가로 표시합니다 (그대로 보존)", label,
                             inst->GameVersion, inst->LoaderName));
        out.push_back(blockedTarget(kID, kName, label, dir, m, inst->GameVersion, loaderObjection));
        continue;
      }
      out.push_back(usableTarget(label, dir, *inst));
      anyUsable = true;
    }
  }
  if (!anyUsable) {
    auto apps = candidateDirs(curseForgeAppDirs());
    if (!apps.empty()) out.push_back(guideMarker(kID, kName, apps.front()));
  }
  return out;
}

std::unique_ptr<Launcher> newCurseForgeLauncher() { return std::make_unique<curseForgeLauncher>(); }

}  // namespace tolvana
