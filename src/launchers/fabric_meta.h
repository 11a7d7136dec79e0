// The one access to the Fabric metadata service: the launcher profile (version JSON) of a game
// version and a loader version. The answer is returned byte for byte as the service sent it,
// with the version id it names; a failed request or an answer that is not a JSON object comes
// back as a player-facing error that wraps the cause.
#pragma once

#include <string>

#include "base/error.h"

namespace tolvana {

struct FabricProfile {
  std::string bytes;  // the body exactly as received
  std::string id;     // its "id", or "fabric-loader-<loader>-<game>" when it has none
};

// The request address: "<fabricMeta()>/v2/versions/loader/<game>/<loader>/profile/json".
std::string fabricProfileURL(const std::string& game, const std::string& loader);

Result<FabricProfile> fabricProfileJSON(const std::string& game, const std::string& loader);

}  // namespace tolvana
