// Removal of obsolete mod versions: after the pack's files are in place, every jar in the mods
// folder (enabled or ".disabled") that carries the mod id of one of the pack's installed jars
// but is not itself one of the pack's files is deleted. jarModID reads the id from inside a jar
// (the central directory, a small "fabric.mod.json" or the first 4096 bytes of
// "META-INF/neoforge.mods.toml"). Nothing here fails: problems become log lines.
#pragma once

#include <cstdint>
#include <string>

#include "base/log.h"
#include "gamedir/place.h"
#include "pack/manifest.h"

namespace tolvana {

// The number of files deleted from the place's mods folder.
int64_t cleanupObsolete(const Manifest& m, const InstallPlace& place, const LogFn& logf);

// The lower-case mod id of the jar at path, or "" when none can be read.
std::string jarModID(const std::string& path);

}  // namespace tolvana
