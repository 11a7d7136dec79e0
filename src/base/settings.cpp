/*
 * Hands out the configured addresses; those with an override read the environment anew on each
 * call, and an override set to an empty value leaves the built-in one in force.
 */
#include "base/settings.h"

#include "base/paths.h"
#include "tolvana_config.h"

namespace tolvana {

namespace {
// Strips the whole run of slashes, so "x//" gives "x".
std::string noTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}
}  // namespace

std::string defaultManifestURL() { return config::kDefaultManifestURL; }
std::string fallbackManifestURLs() { return config::kFallbackManifestURLs; }
std::string modrinthAPI() { return noTrailingSlash(envOr("TOLVANA_MODRINTH_API", config::kModrinthAPI)); }
std::string fabricMeta() { return noTrailingSlash(envOr("TOLVANA_FABRIC_META", config::kFabricMeta)); }
std::string modrinthDomain() { return envOr("TOLVANA_MODRINTH_DOMAIN", config::kModrinthDomain); }

}  // namespace tolvana
