// Build-time settings (CMake cache variables), three of which can be overridden at run time by
// environment variables of the same names (tests and mirrors use that).
#pragma once

#include <string>

namespace tolvana {

std::string defaultManifestURL();
std::string fallbackManifestURLs();
std::string modrinthAPI();     // TOLVANA_MODRINTH_API, no trailing slash
std::string fabricMeta();      // TOLVANA_FABRIC_META, no trailing slash
std::string modrinthDomain();  // TOLVANA_MODRINTH_DOMAIN
// TOLVANA_MANIFEST_KEYS: the Ed25519 public keys that manifests must be signed with (empty: no
// signature is asked for). Defined apart from the library, in the keys object that each
// executable links (the installer's own, or a test build's), so a build cannot forget it.
std::string manifestKeys();

}  // namespace tolvana
