// The texts shown at the end of a successful install run: the place line (where the pack went,
// naming other launchers that were only noticed) and the summary proper (first installation,
// nothing to do, or update; the server entry and the check result when there is one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/install.h"
#include "launchers/launcher.h"
#include "pack/manifest.h"

namespace tolvana {

// counts are the main place's; serverName is empty when no server entry was added.
std::string installSummary(const Manifest& m, const PlaceResult& counts, const std::string& launcherName,
                           const std::string& profileName, const std::string& serverName);

std::string installPlaceLine(const std::string& profileName, const std::vector<Target>& targets, const Target& chosen);

}  // namespace tolvana
