// The pack's server in the game's multiplayer list, servers.dat (uncompressed NBT).
// ensureServerEntry appends one entry when the address is not listed yet and replaces the file
// whole through "servers.dat.tmp" and a rename; every other tag is kept. It never fails: each
// problem becomes a log line and the result false, with servers.dat left as it was.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/log.h"

namespace tolvana {

// True only when this call added the entry and saved the file.
bool ensureServerEntry(const std::string& gameDir, const std::string& name, const std::string& address,
                       const LogFn& logf);

struct ServerListing {
  bool listed = false;
  std::string pack;  // "enabled", "disabled", "prompt" or the stored packStatus text
};

// Whether gameDir/servers.dat lists address, and the resource-pack setting of that entry. A file
// that cannot be read or parsed (a missing one included) is returned as the error.
Result<ServerListing> serverListed(const std::string& gameDir, const std::string& address);

// Server addresses are the same when equal after trimming white space, ignoring letter case.
bool sameServerAddress(std::string_view a, std::string_view b);

}  // namespace tolvana
