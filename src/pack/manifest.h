// The pack manifest: its records, parseManifest (read and validate, with the player-facing
// messages) and fetchManifest (the primary URL, then the build-time fallbacks). The four File
// methods are the only place where the defaults of a file's fields are decided.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/log.h"

namespace tolvana {

struct Hash;

// Manifest paths that must not be written, each with the reason shown in the report.
using SkipTable = std::map<std::string, std::string>;

struct Loader {
  std::string type;
  std::string version;
};

// A file's overwrite policy, read from the manifest's "overwrite" text: "always" (also when
// empty), "once", "never", "optional"; any other text is Other, which is written on every run.
enum class Overwrite { Always, Once, Never, Optional, Other };

Overwrite parseOverwrite(std::string_view text);

struct File {
  std::string path;
  std::string url;
  std::string sha256;
  std::string sha512;
  std::string sha1;
  int64_t size = 0;
  std::string overwrite;
  std::string loader;
  std::string modID;
  std::string key;

  Overwrite policy() const;          // parseOverwrite(overwrite)
  bool forThisLoader() const;        // Loader empty or "fabric" in any case
  std::string optionalKey() const;   // Key, or the last element of Path
  Hash hash() const;                 // sha512, else sha256, else sha1, else empty
};

struct ModrinthDep {
  std::string project;
  std::string dir;
  std::string overwrite;
};

struct ServerEntry {
  std::string name;
  std::string address;
};

struct Manifest {
  int64_t version = 0;
  std::string name;
  std::string profileName;
  std::string minecraft;
  tolvana::Loader loader;
  std::vector<File> files;
  std::vector<ModrinthDep> modrinth;
  std::vector<std::string> remove;
  std::optional<ServerEntry> server;
};

// Reads and validates the manifest. Every file path and `remove` entry comes back in its one
// canonical spelling (canonicalRelPath), so "./options.txt", "//options.txt" and "options.txt/"
// are "options.txt" wherever a path is matched or written; a path holding a control character,
// or naming the game folder itself, is refused with a message naming the entry.
Result<Manifest> parseManifest(std::string_view bytes);
// Reads the JSON into the records only: no check and no default is applied. The error is the
// JSON reader's (parseManifest wraps it in its message).
Result<Manifest> decodeManifest(std::string_view bytes);
// The URL list: primary as given, then the fallback setting split at ",", trimmed, empty
// pieces and repeats dropped.
std::vector<std::string> manifestURLs(const std::string& primary, const std::string& fallbacks);
Result<std::string> fetchManifest(const std::string& primaryURL, const LogFn& log);
// The same with an explicit fallback list (tests).
Result<std::string> fetchManifestFrom(const std::string& primaryURL, const std::string& fallbacks, const LogFn& log);
// The same with an explicit key setting (the build-time TOLVANA_MANIFEST_KEYS for the two
// above). With keys, a body counts only when URL + ".sig" verifies it; when every URL failed and
// a signature was to blame, the error is kSignatureFailed.
Result<std::string> fetchManifestWith(const std::string& primaryURL, const std::string& fallbacks,
                                      const std::string& keySetting, const LogFn& log);

}  // namespace tolvana
