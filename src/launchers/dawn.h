// The Dawn (formerly Feather) detector: one target per profile folder, with the game folder,
// mods folder, options file and second mods folder worked out from the profile's auto-sync
// membership. Detection only reads; Setup creates at most the mods folders.
#pragma once

#include <memory>
#include <string>

#include "launchers/launcher.h"

namespace tolvana {

struct DawnLayout {
  std::string gameDir;
  std::string modsDir;
  std::string optionsFile;    // may be empty
  std::string secondModsDir;  // may be empty
};

std::string dawnRoot();
DawnLayout dawnLayoutOf(const std::string& dataDir, const std::string& profileDir, const std::string& kind,
                        const std::string& groupID);
DawnLayout dawnSyncedLayout(const std::string& dataDir, const std::string& profileDir, const std::string& group);
DawnLayout dawnStandaloneLayout(const std::string& profileDir);

std::unique_ptr<Launcher> newDawnLauncher();

}  // namespace tolvana
