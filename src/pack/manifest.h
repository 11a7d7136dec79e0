// The pack manifest: its records, ParseManifest (read and validate, with the player-facing
// messages) and fetchManifest (the primary URL, then the build-time fallbacks). The four File
// methods are the only place where the defaults of a file's fields are decided.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log.h"

namespace tolvana {

struct Hash;

// Manifest paths that must not be written, each with the reason shown in the report.
using SkipTable = std::map<std::string, std::string>;

struct Loader {
  std::string Type;
  std::string Version;
};

struct File {
  std::string Path;
  std::string URL;
  std::string SHA256;
  std::string SHA512;
  std::string SHA1;
  int64_t Size = 0;
  std::string Overwrite;
  std::string Loader;
  std::string ModID;
  std::string Key;

  std::string policy() const;        // Overwrite, or "always"
  bool forThisLoader() const;        // Loader empty or "fabric" in any case
  std::string optionalKey() const;   // Key, or the last element of Path
  Hash hash() const;                 // sha512, else sha256, else sha1, else empty
};

struct ModrinthDep {
  std::string Project;
  std::string Dir;
  std::string Overwrite;
};

struct ServerEntry {
  std::string Name;
  std::string Address;
};

struct Manifest {
  int64_t Version = 0;
  std::string Name;
  std::string ProfileName;
  std::string Minecraft;
  tolvana::Loader Loader;
  std::vector<File> Files;
  std::vector<ModrinthDep> Modrinth;
  std::vector<std::string> Remove;
  std::optional<ServerEntry> Server;
};

Result<Manifest> ParseManifest(std::string_view bytes);
// The URL list: primary as given, then the fallback setting split at ",", trimmed, empty
// pieces and repeats dropped.
std::vector<std::string> manifestURLs(const std::string& primary, const std::string& fallbacks);
Result<std::string> fetchManifest(const std::string& primaryURL, const LogFn& log);
// The same with an explicit fallback list (tests).
Result<std::string> fetchManifestFrom(const std::string& primaryURL, const std::string& fallbacks, const LogFn& log);

}  // namespace tolvana
