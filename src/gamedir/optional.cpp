/*
 * Decides where the record of delivered optional files lives, loads it into an OptionalState and
 * writes it back. loadOptionalState fills the map from the chosen record or seeds it from the game
 * folder's one; callers then use mark and save. The dirty flag links these steps: save does no
 * file work until mark or the seeding has set it.
 */
#include "gamedir/optional.h"

#include "base/files.h"
#include "base/json.h"
#include "base/paths.h"

namespace tolvana {

namespace {

constexpr const char* kRecordName = "tolvana-optional.json";

std::string gameRecordPath(const std::string& gameDir) { return join(gameDir, "config", kRecordName); }

// A plain file name: no folder part, and not "." or "..".
bool bareName(const std::string& name) {
  // baseName must give back the whole name, so "sub/c.jar" is refused: a carried-over entry has to
  // sit directly in the mods folder.
  return !name.empty() && name != "." && name != ".." && baseName(name) == name;
}

}  // namespace

std::string OptionalState::delivered(const std::string& key) const {
  auto it = files.find(key);
  return it == files.end() ? std::string() : it->second;
}

void OptionalState::mark(const std::string& key, const std::string& name) {
  auto it = files.find(key);
  if (it != files.end() && it->second == name) return;
  files[key] = name;
  dirty = true;
}

Status OptionalState::save() {
  if (!dirty) return {};
  if (auto st = mkdirAll(dirName(path)); !st) return st;
  Json obj = Json::object();
  for (const auto& [k, v] : files) obj[k] = v;
  sortKeysDeep(obj);
  if (auto st = writeFileVia(path, writeJson(obj, 2), ".tmp"); !st) return st;
  // Reached only after the write succeeded, so a failed save can simply be called again.
  dirty = false;
  return {};
}

OptionalStatePath optionalStatePath(const std::string& gameDir, const std::string& modsDir) {
  if (modsDir.empty() || mustAbs(modsDir) == mustAbs(join(gameDir, "mods")))
    return OptionalStatePath{gameRecordPath(gameDir), false};
  return OptionalStatePath{join(modsDir, ".tolvana-optional.json"), true};
}

std::unordered_map<std::string, std::string> readOptionalFile(const std::string& path) {
  std::unordered_map<std::string, std::string> out;
  auto text = readFile(path);
  if (!text) return out;
  auto j = parseJson(*text);
  if (!j || !j->is_object()) return out;
  for (const auto& [k, v] : j->items()) {
    if (v.is_null()) continue;
    // Returning {} rather than out also drops the entries copied before the bad one.
    if (!v.is_string()) return {};  // a value of another type makes the record unreadable
    out[k] = v.get<std::string>();
  }
  return out;
}

OptionalState loadOptionalState(const std::string& gameDir, const std::string& modsDir) {
  OptionalState st;
  auto where = optionalStatePath(gameDir, modsDir);
  st.path = where.path;
  // An existing separate record wins even when it reads as empty, so the carry-over below stops
  // once that record has been saved.
  if (!where.separate || exists(where.path)) {
    st.files = readOptionalFile(where.path);
    return st;
  }
  for (const auto& [key, name] : readOptionalFile(gameRecordPath(gameDir))) {
    if (!bareName(name) || !exists(join(modsDir, name))) continue;
    st.files[key] = name;
    st.dirty = true;
  }
  return st;
}

}  // namespace tolvana
