// The detector of the CurseForge app: one target per instance folder under the app's instances
// folder, judged by the game version and loader of its minecraftinstance.json. Instances on
// another version or without Fabric become disabled targets and are never changed; when no
// instance is usable and the app's folder exists, a guide marker follows. Detection only reads
// and never fails; setup creates at most the instance's "mods" folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "launchers/launcher.h"
#include "pack/manifest.h"

namespace tolvana {

class CurseForgeLauncher : public Launcher {
 public:
  std::vector<Target> detect(const Manifest& m) override;
  std::string displayName() const override { return "CurseForge"; }
  std::string id() const override { return "curseforge"; }

  // home/Documents/curseforge/minecraft/Instances; none when home is unknown.
  static std::vector<std::string> curseForgeRoots();
  // The parent of each instances folder, then home/Library/Application Support/CurseForge.
  static std::vector<std::string> curseForgeAppDirs();
  // Creates the instance's "mods" folder and returns the instance folder as the game folder.
  static Result<std::string> setup(const std::string& instanceDir);
};

std::unique_ptr<Launcher> newCurseForgeLauncher();

}  // namespace tolvana
