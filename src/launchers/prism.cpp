/*
 * Finds the instances of Prism-family launchers, decides which can take the pack, and prepares the
 * chosen one. detect goes through the launcher's data folders, and detectRoot turns the instance
 * folders there into usable or blocked targets and adds one for a new instance. Detection writes
 * nothing to an instance: a usable target carries a setup callable that later runs useExisting or
 * createNew. Both work on mmc-pack.json, which inspectPack reads and which is written through a
 * temporary name.
 */
#include "launchers/prism.h"

#include <cctype>
#include <utility>

#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/strings.h"
#include "launchers/fabric_meta.h"

namespace tolvana {

namespace {

const char kPackFile[] = "mmc-pack.json";
const char kGameUID[] = "net.minecraft";
const char kFabricUID[] = "net.fabricmc.fabric-loader";
const char* const kOtherLoaderUIDs[] = {"net.minecraftforge", "net.neoforged", "org.quiltmc.quilt-loader",
                                        "com.mumfrey.liteloader"};

// The parts of mmc-pack.json the installer reads and writes back; components stay whole.
struct MmcPack {
  // createNew writes this default unchanged, while a pack read from disk brings its own number.
  int64_t formatVersion = 1;
  Json components = Json::array();
};

// Checks the shape of the containers but not the members of a component; componentText later reads
// a missing or non-text member as empty.
Result<MmcPack> parsePack(const std::string& text) {
  auto doc = parseJson(text);
  if (!doc) return fail(doc.error());
  if (!doc->is_object())
    return fail("json: cannot unmarshal " + std::string(jsonTypeName(*doc)) + " into mmcPack of type object");
  MmcPack p;
  JsonFields f(*doc, "mmcPack");
  f.i64("formatVersion", p.formatVersion);
  const Json* comps = f.array("components");
  // Checked once after both reads, so a wrong type in either field rejects the pack.
  if (!f.ok()) return fail(f.error());
  if (comps) {
    // A single entry that is not an object rejects the whole pack, since rewriting it could not
    // preserve what it meant.
    for (const Json& c : *comps)
      if (!c.is_object())
        return fail("json: cannot unmarshal " + std::string(jsonTypeName(c)) +
                    " into mmcPack.components of type object");
    // Components are kept whole so that keys unknown to this code survive a rewrite.
    p.components = *comps;
  }
  return p;
}

// A text member of a component, empty when missing or not text.
std::string componentText(const Json& c, std::string_view key) {
  const Json* v = jsonField(c, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool isOtherLoader(const std::string& uid) {
  for (const char* u : kOtherLoaderUIDs)
    if (uid == u) return true;
  return false;
}

// Four-space indentation, "formatVersion" before "components", the keys of every component
// in ascending byte order; no other top-level key is written.
std::string packJson(const MmcPack& p) {
  Json out = Json::object();
  out["formatVersion"] = p.formatVersion;
  Json comps = Json::array();
  // Taken by value because sorting changes the component in place and p is const.
  for (Json c : p.components) {
    sortKeysDeep(c);
    comps.push_back(std::move(c));
  }
  out["components"] = std::move(comps);
  return writeJson(out, 4);
}

// Asks the metadata service for the pack's game and loader pair; the answer itself is not needed.
Status fabricLoaderExists(const Manifest& m) {
  if (auto r = fabricProfileJSON(m.minecraft, m.loader.version); !r)
    return fail(textf("이 마크 버전(%s)에 맞는 실행 환경을 찾지 못했습니다.\n관리자에게 알려 주세요.", m.minecraft));
  return {};
}

}  // namespace

std::vector<std::string> PrismLauncher::prismDirs(const std::string& appDir) {
  const std::string home = homeDir();
  // Without a home folder, join would produce a path unrelated to the user's own Library.
  if (home.empty()) return {};
  return {join(home, "Library", "Application Support", appDir)};
}

PackInspection PrismLauncher::inspectPack(const std::string& packPath) {
  PackInspection out;
  auto text = readFile(packPath);
  if (!text) return out;
  auto pack = parsePack(*text);
  if (!pack) return out;
  // Unknown components are passed over. Fabric and another loader can both be recorded for one
  // pack, and of several other loaders the last one is kept.
  for (const Json& c : pack->components) {
    const std::string uid = componentText(c, "uid");
    if (uid == kGameUID)
      out.minecraft = componentText(c, "version");
    else if (uid == kFabricUID)
      out.hasFabric = true;
    else if (isOtherLoader(uid))
      out.other = uid;
  }
  // A pack that parses but names no game version is unusable, because there is nothing to compare
  // with the manifest.
  out.valid = !out.minecraft.empty();
  return out;
}

std::string PrismLauncher::gameDirOf(const std::string& instanceDir) {
  // The dotted folder wins when both exist. The other name is returned without a check, so callers
  // must be ready to create it, as useExisting does through mkdirAll.
  const std::string dotted = join(instanceDir, ".minecraft");
  if (isDir(dotted)) return dotted;
  return join(instanceDir, "minecraft");
}

Status PrismLauncher::addFabricToPack(const std::string& packPath, const std::string& loaderVersion) {
  auto text = readFile(packPath);
  if (!text) return fail(errorf("게임 설정을 읽지 못했습니다. (%w)", text.error()));
  auto pack = parsePack(*text);
  if (!pack) return fail(errorf("게임 설정이 올바르지 않습니다. (%w)", pack.error()));
  // A Fabric entry of whatever version leaves the file untouched, so a repeated call does not add
  // a second one or change the player's version.
  for (const Json& c : pack->components)
    if (componentText(c, "uid") == kFabricUID) return {};
  Json fabric = Json::object();
  fabric["uid"] = kFabricUID;
  fabric["version"] = loaderVersion;
  pack->components.push_back(std::move(fabric));
  return writeFileVia(packPath, packJson(*pack), ".tmp");
}

Result<std::string> PrismLauncher::useExisting(const std::string& instanceDir, bool hasFabric, const Manifest& m) {
  if (!hasFabric) {
    // The service is asked first, so an unknown version pair leaves the instance untouched.
    if (auto st = fabricLoaderExists(m); !st) return fail(st.error());
    // This step precedes the folder creation below, so a pack file that cannot be read or written
    // stops setup before mods is made.
    if (auto st = addFabricToPack(join(instanceDir, kPackFile), m.loader.version); !st) return fail(st.error());
  }
  const std::string game = gameDirOf(instanceDir);
  if (auto st = mkdirAll(join(game, "mods")); !st) return fail(st.error());
  return game;
}

Result<std::string> PrismLauncher::createNew(const std::string& root, const Manifest& m) {
  // Asked before anything is created, so an unknown version pair leaves no half-made instance.
  if (auto st = fabricLoaderExists(m); !st) return fail(st.error());
  const std::string instance = join(root, "instances", safeName(m.profileName));
  // A folder of that name may already be an instance of the player's. One that can take the pack
  // is prepared like any existing instance; one that cannot (another game version, another
  // loader, an unreadable pack file) is never rewritten.
  if (exists(join(instance, kPackFile))) {
    const PackInspection p = inspectPack(join(instance, kPackFile));
    // Missing Fabric is acceptable here because useExisting adds it.
    if (p.valid && p.minecraft == m.minecraft && p.other.empty()) return useExisting(instance, p.hasFabric, m);
    return fail(textf(
        "같은 이름의 인스턴스 [%s] 가 이미 있지만 마크 %s + Fabric 으로 쓸 수 없어 그대로 두었습니다.\n런처에서 그 "
        "인스턴스의 이름을 바꾼 뒤 다시 실행해 주세요.",
        safeName(m.profileName), m.minecraft));
  }
  const std::string game = join(instance, "minecraft");
  // This also creates the instance folder itself, which must exist before the pack file can be
  // written into it.
  if (auto st = mkdirAll(join(game, "mods")); !st) return fail(st.error());

  MmcPack p;
  Json gameComp = Json::object();
  gameComp["important"] = true;
  gameComp["uid"] = kGameUID;
  gameComp["version"] = m.minecraft;
  Json fabric = Json::object();
  fabric["uid"] = kFabricUID;
  fabric["version"] = m.loader.version;
  p.components.push_back(std::move(gameComp));
  p.components.push_back(std::move(fabric));
  // Written through a temporary name like every other launcher file, so a failed write never
  // leaves half a file.
  if (auto st = writeFileVia(join(instance, kPackFile), packJson(p), ".tmp"); !st) return fail(st.error());

  const std::string cfg = join(instance, "instance.cfg");
  // An instance.cfg already in the folder is kept, along with the settings in it.
  if (!exists(cfg)) {
    if (auto st = writeFileVia(cfg, "InstanceType=OneSix\nname=" + m.profileName + "\n", ".tmp"); !st)
      return fail(st.error());
  }
  return game;
}

std::vector<Target> PrismLauncher::detectRoot(const std::string& root, const Manifest& m) const {
  const std::string instances = join(root, "instances");
  // No instances folder means no targets at all, not even the one for a new instance.
  if (!isDir(instances)) return {};
  std::vector<Target> usable, blocked;
  auto entries = listDir(instances);  // ascending byte order of names
  if (entries) {
    for (const DirEntry& e : *entries) {
      if (!e.isDir || e.isSymlink) continue;
      const std::string dir = join(instances, e.name);
      const PackInspection p = inspectPack(join(dir, kPackFile));
      // Folders without a usable pack file are passed over silently, without a note.
      if (!p.valid) continue;
      // Missing Fabric alone does not block: a plain 1.21.4 instance is usable for a 1.21.4 pack
      // because setup adds the loader. A plain 1.20.1 instance is blocked for its version and also
      // gets the no-loader objection; with Fabric present, the version is the only objection.
      if (p.minecraft != m.minecraft || !p.other.empty()) {
        LoaderObjection loader;
        if (!p.other.empty())
          loader = nonFabricLoader(p.other);
        else if (!p.hasFabric)
          loader = LoaderObjection::noLoader();
        addDetectNote(textf("%s의 [%s] 는 마크 %s / %s 라 설치 불가로 표시합니다 (그대로 보존)", name_, e.name,
                             p.minecraft, p.other));
        blocked.push_back(blockedTarget(id_, name_, e.name, dir, m, p.minecraft, loader));
        continue;
      }
      Target t;
      t.launcherID = id_;
      t.launcherName = name_;
      t.label = e.name;
      t.root = dir;
      const bool hasFabric = p.hasFabric;
      // The callable captures copies, since it runs after the loop variables are gone. It uses the
      // Fabric state seen during detection.
      t.setup = [dir, hasFabric](const Manifest& mf) { return useExisting(dir, hasFabric, mf); };
      usable.push_back(std::move(t));
    }
  }
  Target fresh;
  fresh.kind = TargetKind::CreateNew;
  fresh.launcherID = id_;
  fresh.launcherName = name_;
  fresh.profileName = m.profileName;
  fresh.root = root;
  fresh.setup = [root](const Manifest& mf) { return createNew(root, mf); };
  usable.push_back(std::move(fresh));
  // Blocked instances go last, after the entry for a new instance.
  for (Target& b : blocked) usable.push_back(std::move(b));
  return usable;
}

std::vector<Target> PrismLauncher::detect(const Manifest& m) {
  std::vector<Target> out;
  for (const std::string& root : candidateDirs(prismDirs(appDir_)))
    for (Target& t : detectRoot(root, m)) out.push_back(std::move(t));
  return out;
}

std::unique_ptr<Launcher> newPrismLauncher(const std::string& dataFolder) {
  // The three known folder names have fixed ids and display names; other names get their
  // lower-case form as the id.
  if (dataFolder == "PrismLauncher") return std::make_unique<PrismLauncher>("prism", "Prism Launcher", dataFolder);
  if (dataFolder == "MultiMC") return std::make_unique<PrismLauncher>("multimc", "MultiMC", dataFolder);
  if (dataFolder == "PolyMC") return std::make_unique<PrismLauncher>("polymc", "PolyMC", dataFolder);
  // Another member of the family: its folder name serves as the display name.
  return std::make_unique<PrismLauncher>(asciiLower(dataFolder), dataFolder, dataFolder);
}

}  // namespace tolvana
