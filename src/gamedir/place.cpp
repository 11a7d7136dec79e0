/*
 * Builds the record of where one installation writes, replacing empty arguments with places under
 * the game folder, and derives from it the variant for an extra mods folder.
 */
#include "gamedir/place.h"

#include "base/paths.h"
#include "gamedir/apply.h"

namespace tolvana {

InstallPlace installPlace(const std::string& gameDir, const std::string& modsDir, const std::string& optionsFile,
                          SkipTable skip) {
  InstallPlace p;
  p.gameDir = gameDir;
  p.modsDir = modsDir.empty() ? join(gameDir, "mods") : modsDir;
  p.optionsFile = optionsFile.empty() ? join(gameDir, "options.txt") : optionsFile;
  p.skip = std::move(skip);
  return p;
}

InstallPlace InstallPlace::extraModsFolder(const std::string& dir, const Manifest& m) const {
  // Working on a copy carries over the skips already set and leaves this place unchanged.
  InstallPlace p = *this;
  p.modsDir = dir;
  for (const auto& f : m.files)
    if (!inModsFolder(f)) p.skip.emplace(f.path, "다른 모드 폴더에는 모드만 넣음");
  return p;
}

}  // namespace tolvana
