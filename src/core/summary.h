// The texts shown at the end of a successful install run: the place line (where the pack went,
// naming other launchers that were only noticed) and the summary proper (first installation,
// nothing to do, or update; the server entry and the check result when there is one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launchers/launcher.h"
#include "pack/manifest.h"

namespace tolvana {

std::string installSummary(const Manifest& m, int64_t installed, int64_t updated, int64_t kept,
                           const std::string& launcherName, const std::string& profileName, int64_t verified,
                           const std::string& serverName);

std::string installPlaceLine(const std::string& profileName, const std::vector<Target>& targets, const Target& chosen);

}  // namespace tolvana
