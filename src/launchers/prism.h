// The detector of the MultiMC family (Prism Launcher, MultiMC, PolyMC), one instance per data
// folder. Each instance folder with an mmc-pack.json on the pack's game version and without a
// foreign loader becomes a usable target whose setup adds the Fabric loader component when it is
// missing (after asking the Fabric metadata service, so an unknown version pair writes nothing);
// other instances become disabled targets and are never changed. A new-instance target creates
// the pack's own instance. mmc-pack.json is rewritten through ".tmp" and a rename, every
// component object kept whole. Detection only reads and never fails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "launchers/launcher.h"
#include "pack/manifest.h"

namespace tolvana {

// What an instance's mmc-pack.json says about it.
struct PackInspection {
  std::string minecraft;   // "version" of the "net.minecraft" component
  bool hasFabric = false;  // a "net.fabricmc.fabric-loader" component exists
  std::string other;       // uid of a foreign loader component, empty when none
  bool valid = false;      // readable, well-formed and with a game version
};

class PrismLauncher : public Launcher {
 public:
  PrismLauncher(std::string id, std::string name, std::string appDir)
      : id_(std::move(id)), name_(std::move(name)), appDir_(std::move(appDir)) {}

  std::vector<Target> detect(const Manifest& m) override;
  std::string displayName() const override { return name_; }
  std::string id() const override { return id_; }

  // Detection of one data folder (Detect runs it for each existing root).
  std::vector<Target> detectRoot(const std::string& root, const Manifest& m) const;

  // home + "Library/Application Support/" + data folder name; none when home is unknown.
  static std::vector<std::string> prismDirs(const std::string& appDir);
  static PackInspection inspectPack(const std::string& packPath);
  // ".minecraft" in the instance folder when that is a folder, else "minecraft".
  static std::string gameDirOf(const std::string& instanceDir);
  // Setup of an existing instance: adds Fabric when missing, creates "mods", returns the game folder.
  static Result<std::string> useExisting(const std::string& instanceDir, bool hasFabric, const Manifest& m);
  // Appends the Fabric loader component unless one is there; every other component is kept.
  static Status addFabricToPack(const std::string& packPath, const std::string& loaderVersion);
  // Setup of the new-instance target: returns the new instance's game folder.
  static Result<std::string> createNew(const std::string& root, const Manifest& m);

 private:
  std::string id_, name_, appDir_;
};

// The detector for a data folder name: "PrismLauncher", "MultiMC" or "PolyMC".
std::unique_ptr<Launcher> newPrismLauncher(const std::string& dataFolder);

}  // namespace tolvana
