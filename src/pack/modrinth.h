// Resolution of the manifest's Modrinth projects into files: for each project, the Modrinth API
// (version 2) is asked for its versions for the pack's Minecraft version and loader, the newest
// release (else beta, else anything) is taken, and one file of it becomes a `File` appended to
// the manifest. Every failure is returned as a player-facing error that ends the run.
#pragma once

#include <string>

#include "base/error.h"
#include "base/log.h"
#include "pack/manifest.h"

namespace tolvana {

// Resolves every `modrinth` entry in order and appends the files to m.Files after the manifest's
// own files, logging "  자동 해석 %s -> %s" for each. Stops at the first error; files appended
// before it stay.
Status resolve(Manifest& m, const LogFn& logf);

// The newest suitable file of one project, as a manifest file entry below dir ("mods" when
// empty) with the overwrite policy ("always" when empty) and the API's digest.
Result<File> resolveModrinth(const std::string& project, const std::string& dir, const std::string& overwrite,
                             const std::string& minecraft, const std::string& loader);

// The request URL for one project: base + "/project/" + the project as one path segment +
// "/version?" + the sorted, percent-encoded query. Exposed for tests.
std::string modrinthVersionsURL(const std::string& base, const std::string& project, const std::string& minecraft,
                                const std::string& loader);

}  // namespace tolvana
