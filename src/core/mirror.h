// Keeps an extra mods folder in step with the pack: only the mods go there, old versions there
// are removed, and the folder is checked (with one repair round) like the main mods folder.
#pragma once

#include <string>

#include "base/error.h"
#include "base/log.h"
#include "pack/manifest.h"

namespace tolvana {

Status applyMirrorModsDir(const Manifest& m, const std::string& gameDir, const std::string& mirrorDir,
                          const SkipTable* skip, const LogFn& log);

}  // namespace tolvana
