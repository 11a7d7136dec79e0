// The process entry point: options, run log, crash guard, hand-over to list mode or the install
// run, the outcome dialog and the exit status (0 success, 1 an error, 2 a bad option or an
// unexpected failure). The collaborators are injected so that every outcome can be driven.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "core/logger.h"
#include "core/run.h"
#include "ui/dialogs.h"

namespace tolvana {

struct EntryDeps {
  std::function<std::unique_ptr<UI>(bool batch)> platformUI;
  std::function<Status(const std::string& manifestURL, Logger& lg)> listTargets;
  std::function<RunOutcome(const std::string& manifestURL, bool batch, UI& ui, Logger& lg)> run;
  // The executable's path used for the log folder and the start line; the real one when unset.
  std::optional<std::string> exePath;
};

// argv[0] is the program name. Returns the exit status; never calls exit() itself (a fatal
// signal while a run is under way ends the process with status 2 from the signal handler).
int entryMain(int argc, char** argv, const EntryDeps& deps);

// The real collaborators: platformUI, listTargets and run.
EntryDeps defaultEntryDeps();

// Preview pictures of the dialog windows exist only on Windows; always an error here.
Status savePreviews(const std::string& folder);

// "darwin"/"linux" and "amd64"/"arm64" of the build.
const char* buildOS();
const char* buildArch();

}  // namespace tolvana
