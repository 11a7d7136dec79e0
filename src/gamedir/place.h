// The place one installation goes into: the game folder, the mods folder, the options file
// and the pack paths not to be written there. installPlace fills the defaults once; the file
// stage, the cleanup and the check all read the same record.
#pragma once

#include <string>

#include "pack/manifest.h"

namespace tolvana {

struct InstallPlace {
  std::string gameDir;      // absolute
  std::string modsDir;      // where "mods/..." paths go; never empty
  std::string optionsFile;  // the options file the pack's options.txt is merged into
  SkipTable skip;           // pack paths not written here, with the reason shown

  // The same game folder with another mods folder: only the pack's mods go there, every other
  // file is added to the skip table.
  InstallPlace extraModsFolder(const std::string& dir, const Manifest& m) const;
};

// modsDir empty means gameDir/"mods", optionsFile empty means gameDir/"options.txt".
InstallPlace installPlace(const std::string& gameDir, const std::string& modsDir = "",
                          const std::string& optionsFile = "", SkipTable skip = {});

}  // namespace tolvana
