// `tolvana-pack build`: turns a pack folder (with its tolvana-pack.json) or a Modrinth .mrpack
// into the folder the operator uploads: every pack file under its manifest path and
// manifest.json, validated by the installer's own parseManifest before anything is written.
// The output folder must not exist or be empty; when the build fails it is left as it was.
#pragma once

#include <string>

#include "base/error.h"
#include "base/log.h"
#include "pack/manifest.h"

namespace tolvana {

struct BuildOptions {
  std::string source;   // a folder, or an .mrpack file
  std::string baseURL;  // where the output folder will be published
  std::string out;
  std::string name;       // overrides the description when non-empty
  std::string minecraft;  // likewise
  std::string loader;     // the Fabric loader version; likewise
  std::string keyPath;    // a PEM private key: manifest.json.sig is written beside the manifest
};

// The manifest and what goes beside it, before anything is written.
struct PackPlan {
  struct Item {
    std::string path;        // manifest path
    std::string sourceFile;  // copied (hard-linked where possible) when non-empty
    std::string bytes;       // written otherwise
  };
  Manifest manifest;
  std::vector<Item> items;
  std::string manifestBytes;  // the stable JSON, validated
  std::string signature;      // manifest.json.sig when non-empty
};

Result<PackPlan> planFolder(const BuildOptions& opts);
Result<PackPlan> planMrpack(const BuildOptions& opts);
// Writes the plan's files and then manifest.json into opts.out, each through a temporary name
// and a rename. On failure whatever this call wrote is removed again.
Status writePlan(const PackPlan& plan, const std::string& out);
// The whole command: plan, then write; logs one line per file and a closing line.
Status buildPack(const BuildOptions& opts, const LogFn& log);

}  // namespace tolvana
