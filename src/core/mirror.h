// Keeps an extra mods folder in step with the pack: only the mods go there, old versions there
// are removed, and the folder is checked (with one repair round) like the main mods folder.
#pragma once

#include <string>

#include "base/error.h"
#include "base/log.h"
#include "gamedir/place.h"
#include "pack/manifest.h"

namespace tolvana {

// Runs the install pipeline on place.extraModsFolder(dir, m).
Status applyMirrorModsDir(const Manifest& m, const InstallPlace& place, const std::string& dir, const LogFn& log);

}  // namespace tolvana
