// The detector of the official Minecraft Launcher. It reads launcher_profiles.json, offers each
// profile that runs Fabric for the pack's game version, marks every other profile unusable with
// its reason (never changing it), and always offers the recommended new profile, whose setup
// writes the Fabric version from the metadata service, the pack's game folder and the pack's
// entry in launcher_profiles.json (through ".tmp" and a rename; every other key is kept, and a
// damaged file is set aside under a ".broken." name first). Detection only reads and never fails.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "launchers/launcher.h"
#include "pack/manifest.h"

namespace tolvana {

inline constexpr const char* kVanillaID = "vanilla";
inline constexpr const char* kVanillaName = "마인크래프트 공식 런처";

// Why a profile cannot take the pack: its game version, the loader that stands in the way
// (empty when the loader is not the reason) and whether it is blocked at all.
struct VanillaBlock {
  std::string version;
  LoaderObjection loader;
  bool blocked = false;
};

class VanillaLauncher : public Launcher {
 public:
  std::vector<Target> detect(const Manifest& m) override;
  std::string displayName() const override { return kVanillaName; }
  std::string id() const override { return kVanillaID; }

  // The launcher's data folder when it exists (zero or one entry).
  static std::vector<std::string> roots();
  // Detection of one data folder (Detect runs it for each root).
  static std::vector<Target> detectRoot(const std::string& root, const Manifest& m);

  // The game version of a Fabric version id ("fabric-loader-<loader>-<game>").
  static std::optional<std::string> fabricVersionFor(const std::string& id);
  // True for ids of Forge, NeoForge, Quilt and OptiFine.
  static bool otherLoaderProfile(const std::string& id);
  static VanillaBlock vanillaBlocked(const std::string& id, const Manifest& m);

  // Setup of the new-profile target: returns the pack's game folder.
  static Result<std::string> createNew(const std::string& root, const Manifest& m);
  // Adds or updates the pack's entry in root's launcher_profiles.json.
  static Status upsertProfile(const std::string& root, const Manifest& m, const std::string& id,
                              const std::string& gameDir);
};

std::unique_ptr<Launcher> newVanillaLauncher();

}  // namespace tolvana
