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

}  // namespace tolvana
