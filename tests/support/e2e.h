// Shared set-up of the end-to-end tests: a sandbox home with an official launcher folder, a
// loopback pack server that also answers as the Fabric meta service, and the real binary copied
// into the sandbox.
#pragma once

#include <string>
#include <vector>

#include "support/binary.h"
#include "support/pack_server.h"
#include "support/snapshot.h"
#include "support/temp_home.h"

namespace tolvana::test {

class E2E {
 public:
  E2E();
  TempHome home;
  PackServer pack;
  std::string exe;

  std::string mcDir() const;    // the official launcher folder
  std::string gameDir() const;  // the pack's new profile folder in it
  std::string log() const;      // the run log next to the binary
  // Runs the binary with -manifest and the service addresses pointed at the pack server.
  BinaryRun install(const std::vector<std::string>& extraArgs, RunOptions opts = {});
  BinaryRun installBatch() { return install({"-batch"}); }
  // An existing profile "Mine" of the official launcher on Fabric 0.16.9 for 1.21.1 (its version
  // folder present), whose game folder is home/<gameRel>; returns that folder.
  std::string existingFabricProfile(const std::string& gameRel = "games/mine");
};

// The snapshot without the partial downloads that the installer keeps for its next run: entries
// of a ".tolvana-partial" folder named for the sha512 of one of files and holding a beginning of
// its content. Any other entry there stays (and so shows in a comparison).
Snapshot withoutPartials(Snapshot s, const std::vector<PackFile>& files);
// How many entries of the snapshot are partial downloads.
size_t partialCount(const Snapshot& s);

// n bytes that do not compress (a fixed xorshift sequence), so a jar holding them stays as large.
std::string noise(size_t n);

// A jar holding a fabric.mod.json with this mod id.
std::string fabricJar(const std::string& modID, const std::string& extra = "");

}  // namespace tolvana::test
