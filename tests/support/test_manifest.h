// A small pack manifest for the launcher and chooser tests: a Fabric pack (loader 0.16.10
// unless told otherwise) for one game version, without files.
#pragma once

#include <string>

#include "pack/manifest.h"

namespace tolvana::test {

inline Manifest fabricManifest(const std::string& minecraft, const std::string& profileName,
                               const std::string& name = "", const std::string& loaderVersion = "0.16.10") {
  Manifest m;
  m.name = name;
  m.profileName = profileName;
  m.minecraft = minecraft;
  m.loader = {"fabric", loaderVersion};
  return m;
}

}  // namespace tolvana::test
