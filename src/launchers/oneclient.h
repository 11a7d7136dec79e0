// OneClient detection: finds OneClient's configuration and data folders, reads its clusters from
// a private copy of "user_data.db" (removed again on every path; the launcher's own files are
// never opened by SQLite), works out each cluster's game and mods folders, and offers every
// Fabric cluster of the pack's Minecraft version as a target. Detection never fails: what
// cannot be read gives fewer targets and at most one note; other clusters become blocked rows.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "launchers/launcher.h"

namespace tolvana {

// The two values that take part in the folder search.
struct OneclientEnv {
  std::string platform;  // "darwin"
  std::string home;      // empty when unknown
};
OneclientEnv currentOneclientEnv();

struct OneclientCluster {
  int64_t id = 0;
  std::string name;
  std::string folder;  // under data folder / "clusters"
  std::string gameVersion;
  int64_t loader = 0;  // see the loader label table
  std::string loaderVersion;
  int64_t kind = 0;
  std::string launchArgs;  // of the cluster's setting profile
  bool takesBundles = false;
  // Modrinth project id -> where the cluster already has it from (OneClient's own installs or
  // bundles); filled while the database copy is open.
  std::map<std::string, std::string> projects;
};

// The label of a loader number ("Fabric 없음", "Forge", ...); empty for an unknown number.
std::string oneclientLoaderLabel(int64_t loader);

// The two candidate configuration folders, preferred first; both empty without a home folder.
std::array<std::string, 2> oneclientDirs(const OneclientEnv& env);
// The configuration folder, or "" when OneClient is not found.
std::string oneclientConfigDir(const OneclientEnv& env);

struct OneclientData {
  std::string dataDir;
  std::string globalLaunchArgs;
};
// The data folder ("data_dir" of settings.json when it holds the database, else the
// configuration folder) and the global launch arguments; a missing or malformed settings file
// gives those defaults.
OneclientData oneclientDataDir(const std::string& configDir);

// The clusters with Projects filled, sorted by lower-case name; an error when the database
// cannot be copied, opened or queried at all.
Result<std::vector<OneclientCluster>> readOneclientClusters(const std::string& dataDir);

std::string oneclientClusterDir(const std::string& dataDir, const OneclientCluster& c);
std::string oneclientGameDir(const std::string& dataDir, const OneclientCluster& c);
std::string oneclientModsDir(const std::string& dataDir, const std::string& gameDir,
                             const std::string& globalLaunchArgs, const OneclientCluster& c);

class OneclientLauncher : public Launcher {
 public:
  std::vector<Target> detect(const Manifest& m) override;
  std::vector<Target> detectIn(const Manifest& m, const OneclientEnv& env);
  std::string displayName() const override { return "OneClient"; }
  std::string id() const override { return "oneclient"; }
};

std::unique_ptr<Launcher> newOneclientLauncher();

}  // namespace tolvana
