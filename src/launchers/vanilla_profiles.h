// The reader of the official launcher's launcher_profiles.json for detection. It streams the
// document once (no tree is built), so reading stays linear in the size of the file however many
// profiles it holds. Keys are matched without regard to letter case with the last match winning,
// as everywhere else; text that is not a JSON object, or "profiles" that is not an object, gives no
// profiles; an entry that is not an object or whose read fields have the wrong types is left out.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvana {

struct VanillaProfile {
  std::string name;
  std::string type;
  std::string lastVersionID;
  std::string gameDir;
};

// (profile id, profile) in ascending byte order of the ids; one entry per id (the last one).
std::vector<std::pair<std::string, VanillaProfile>> vanillaProfiles(std::string_view text);

}  // namespace tolvana
