// Reading a Modrinth modpack (.mrpack): its index becomes manifest file entries with the
// index's own download URLs and digests, and the files under overrides/ and client-overrides/
// (the latter winning) are returned with their bytes. Every path in the archive and the index
// must pass packPathProblem, or the whole pack is refused before anything is returned.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "pack/manifest.h"

namespace tolvana {

struct MrpackContents {
  Manifest manifest;  // name, minecraft, loader and the index's client files, in index order
  std::vector<std::pair<std::string, std::string>> overrides;  // (path, bytes), by path
};

Result<MrpackContents> readMrpack(const std::string& path);

}  // namespace tolvana
