// Resolution of the manifest's Modrinth projects into files: for each project, the Modrinth API
// (version 2) is asked for its versions for the pack's Minecraft version and loader, the newest
// release (else beta, else anything) is taken, and one file of it becomes a `File` appended to
// the manifest. Every failure is returned as a player-facing error that ends the run.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "base/log.h"
#include "pack/manifest.h"

namespace tolvana {

// Resolves every `modrinth` entry in order and appends the files to m.Files after the manifest's
// own files, logging "  자동 해석 %s -> %s" for each. Stops at the first error; files appended
// before it stay.
Status resolve(Manifest& m, const LogFn& logf);

// Asks for every `modrinth` entry of m at once and hands each outcome (the newest suitable file of
// the project as a file entry below its dir, "mods" when empty, with its overwrite policy,
// "always" when empty, and the API's digest; or the player-facing error) with the entry's index
// to each, in the manifest's order. When each
// returns false, the questions still open are dropped. each may change m.
void resolveEach(const Manifest& m, const std::function<bool(size_t, Result<File>)>& each);
// The log line of one resolved entry: "  자동 해석 PROJECT -> PATH".
std::string resolvedLine(const ModrinthDep& dep, const File& f);


// The request URL for one project: base + "/project/" + the project as one path segment +
// "/version?" + the sorted, percent-encoded query. Exposed for tests.
std::string modrinthVersionsURL(const std::string& base, const std::string& project, const std::string& minecraft,
                                const std::string& loader);

}  // namespace tolvana
