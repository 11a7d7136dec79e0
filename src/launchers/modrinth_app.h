// The Modrinth App detector: finds the app's data folder, reads its profile list from a private
// copy of its SQLite database (the app's own files are only read, never opened by SQLite), and
// offers every Fabric profile of the pack's Minecraft version as a target; other profiles are
// listed as blocked. Detection never fails: what cannot be read becomes a note.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "launchers/launcher.h"

namespace tolvana {

// One profile as stored in the app's database, in the column order of the queries.
struct ModrinthProfile {
  std::string name;
  std::string path;
  std::string gameVersion;
  std::string loader;
  std::string loaderVersion;
  std::string stage;
};

class ModrinthLauncher : public Launcher {
 public:
  std::vector<Target> detect(const Manifest& m) override;
  std::string displayName() const override { return "Modrinth 앱"; }
  std::string id() const override { return "modrinth"; }
};

std::unique_ptr<Launcher> newModrinthLauncher();

// The folder holding "app.db": $THESEUS_CONFIG_DIR when it holds one, else
// ~/Library/Application Support/ModrinthApp, else .../com.modrinth.theseus; "" when none does.
std::string modrinthRoot();

struct ModrinthProfiles {
  std::vector<ModrinthProfile> profiles;  // sorted by lower-case name
  std::string baseDir;                    // the folder holding "profiles"; the data folder on error
  std::optional<Error> err;
};

// Reads the profiles from a copy of dataDir/app.db (and its "-wal") in a fresh
// "tolvana-modrinth-..." folder under TMPDIR, which is removed again on every path.
ModrinthProfiles readModrinthProfiles(const std::string& dataDir);

// Copies the bytes of one file; the destination is created (0666 before the umask) or truncated.
// The error of closing the destination is the result when the copy itself succeeded.
Status copyPlainFile(const std::string& from, const std::string& to);

}  // namespace tolvana
