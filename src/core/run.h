// The install run: manifest, resolution, detection, choice, closing the game, the target's
// setup, file application, options merge, server entry, cleanup, check with one repair round,
// extra mods folders and the summary. The first error ends the run; what was written stays.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/logger.h"
#include "launchers/launcher.h"
#include "ui/dialogs.h"
#include "ui/progress.h"

namespace tolvana {

struct RunOutcome {
  std::string summary;                   // empty on failure
  std::unique_ptr<ProgressUI> progress;  // absent when the run ended before a target was chosen
  std::optional<Error> error;            // absent on success
};

RunOutcome run(const std::string& manifestURL, bool batch, UI& ui, Logger& lg);

// Sends SIGTERM to running game processes (found with pgrep), never to this process; returns
// how many were signalled.
int killMinecraft();
// The extended regular expression that killMinecraft hands to pgrep -f.
const char* gameProcessPattern();

// The first target that is not disabled(), else the first target (the list must not be empty).
const Target& firstEnabled(const std::vector<Target>& targets);

}  // namespace tolvana
