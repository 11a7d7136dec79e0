/*
 * Finds CurseForge instances under the user's Documents folder and turns each readable one into a
 * Target. detect walks the instance roots, reads minecraftinstance.json in each subfolder and
 * compares game version and loader with the manifest. A match gets a target whose setup hook makes
 * the mods folder; a mismatch stays listed as blocked, with a note. Without a usable instance, a
 * guide marker is added when one of the app's folders is among the candidates.
 */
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
struct CfInstance {
  std::string name;
  std::string gameVersion;
  std::string loaderName;  // baseModLoader.name
};

// Gives nothing for a file that is missing, malformed or has fields that fail to read; detect then
// passes over the folder silently.
std::optional<CfInstance> readInstance(const std::string& path) {
  auto text = readFile(path);
  if (!text) return std::nullopt;
  auto doc = parseJson(*text);
  if (!doc || !doc->is_object()) return std::nullopt;
  CfInstance inst;
  JsonFields f(*doc, "cfInstance");
  f.str("name", inst.name);
  f.str("gameVersion", inst.gameVersion);
  if (const Json* loader = f.object("baseModLoader")) {
    JsonFields l(*loader, "cfInstance.baseModLoader");
    l.str("name", inst.loaderName);
    if (!l.ok()) return std::nullopt;
  }
  if (!f.ok()) return std::nullopt;
  return inst;
}

Target usableTarget(const std::string& label, const std::string& dir, const CfInstance& inst) {
  Target t;
  t.launcherID = kID;
  t.launcherName = kName;
  t.label = label;
  t.root = dir;
  t.note = textf("마크 %s / %s", inst.gameVersion, inst.loaderName);
  // dir is captured by value, since the hook can run after detect has returned.
  t.setup = [dir](const Manifest&) { return CurseForgeLauncher::setup(dir); };
  return t;
}

}  // namespace

std::vector<std::string> CurseForgeLauncher::curseForgeRoots() {
  const std::string home = homeDir();
  if (home.empty()) return {};
  return {join(home, "Documents", "curseforge", "minecraft", "Instances")};
}

std::vector<std::string> CurseForgeLauncher::curseForgeAppDirs() {
  std::vector<std::string> out;
  for (const std::string& r : curseForgeRoots()) out.push_back(dirName(r));
  const std::string home = homeDir();
  if (!home.empty()) out.push_back(join(home, "Library", "Application Support", "CurseForge"));
  return out;
}

Result<std::string> CurseForgeLauncher::setup(const std::string& instanceDir) {
  if (auto st = mkdirAll(join(instanceDir, "mods")); !st) return fail(st.error());
  return instanceDir;
}

std::vector<Target> CurseForgeLauncher::detect(const Manifest& m) {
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
      const std::string label = inst->name.empty() ? e.name : inst->name;
      // An unrecorded version is no objection; a recorded one must equal the manifest's exactly,
      // so "1.21" does not match "1.21.1".
      const bool versionObjection = !inst->gameVersion.empty() && inst->gameVersion != m.minecraft;
      LoaderObjection loaderObjection;
      // A lower-case substring test, so "fabric-0.16.0" and "Fabric" both pass, while an empty or
      // other name goes to nonFabricLoader.
      if (asciiLower(inst->loaderName).find("fabric") == std::string::npos)
        loaderObjection = nonFabricLoader(inst->loaderName);
      if (versionObjection || loaderObjection.any()) {
        addDetectNote(textf("CurseForge 의 [%s] 는 마크 %s / %s 라 설치 불가로 표시합니다 (그대로 보존)", label,
                             inst->gameVersion, inst->loaderName));
        out.push_back(blockedTarget(kID, kName, label, dir, m, inst->gameVersion, loaderObjection));
        continue;
      }
      out.push_back(usableTarget(label, dir, *inst));
      anyUsable = true;
    }
  }
  // Tests anyUsable rather than an empty list, so the guide also appears after blocked instances.
  if (!anyUsable) {
    auto apps = candidateDirs(curseForgeAppDirs());
    if (!apps.empty()) out.push_back(guideMarker(kID, kName, apps.front()));
  }
  return out;
}

std::unique_ptr<Launcher> newCurseForgeLauncher() { return std::make_unique<CurseForgeLauncher>(); }

}  // namespace tolvana
