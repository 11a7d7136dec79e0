// The record of optional files delivered to one game folder (or to one separate mods folder):
// optional key -> file name delivered under it. Loading never fails (a missing, unreadable or
// malformed record counts as empty); saving writes only a changed record, as two-space indented
// JSON with sorted keys, through a temporary name and a rename.
#pragma once

#include <string>
#include <unordered_map>

#include "base/error.h"

namespace tolvana {

struct OptionalState {
  std::string path;                                    // the record file
  std::unordered_map<std::string, std::string> files;  // optional key -> delivered file name
  bool dirty = false;                                  // changed since loaded

  // The file name recorded under key, "" when none.
  std::string delivered(const std::string& key) const;
  // Records name under key; no change (dirty untouched) when exactly that is recorded already.
  void mark(const std::string& key, const std::string& name);
  // Writes the record when dirty; a failure leaves dirty set.
  Status save();
};

struct OptionalStatePath {
  std::string path;
  bool separate = false;  // a record of its own inside a separate mods folder
};

// gameDir/config/tolvana-optional.json when modsDir is empty or is gameDir/mods (compared on
// the absolute forms), else modsDir/.tolvana-optional.json.
OptionalStatePath optionalStatePath(const std::string& gameDir, const std::string& modsDir);
// The record's map; empty when the file is missing, unreadable or not an object of texts.
std::unordered_map<std::string, std::string> readOptionalFile(const std::string& path);
// A separate mods folder without a record of its own takes over the game folder's entries whose
// file name is present in it (the new record then counts as changed).
OptionalState loadOptionalState(const std::string& gameDir, const std::string& modsDir);

}  // namespace tolvana
