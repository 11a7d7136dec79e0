// Places the pack's files into one game folder under their overwrite policies, keeps the
// record of optional files, deletes the manifest's `remove` paths and reports every decision as
// one line. A path that would leave its base folder is refused before anything is written.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "gamedir/place.h"
#include "pack/manifest.h"

namespace tolvana {

struct ApplyResult {
  int64_t installed = 0;
  int64_t updated = 0;
  int64_t kept = 0;
  int64_t merged = 0;  // the pack's options.txt skipped: it is merged, not copied (not in kept)
  int64_t removed = 0;
  std::optional<std::set<std::string>> downloaded;  // manifest paths written by the call
};

struct FileDest {
  std::string dest;  // where the file goes
  std::string base;  // the folder it must stay within
};

// "mods/..." paths go below modsDir, everything else below gameDir (joined lexically: an
// absolute manifest path stays inside gameDir).
FileDest fileDest(const std::string& gameDir, const std::string& modsDir, const File& f);
// True when the file's path (backslashes read as slashes) begins with "mods/": it goes into the
// profile's mods folder.
bool inModsFolder(const File& f);
// True when dest lies below base (not base itself), judged lexically on the absolute forms.
bool destContained(const FileDest& d);

// Loads the optional record, handles the files in manifest order, saves the record, then
// deletes the `remove` paths. The first failing file ends the call with its error: the record is
// not saved and no `remove` entry is handled. Every decision is one line through logf. The
// pack's options.txt, when skipped, is counted as merged rather than kept: it is merged into the
// place's options file, and counting it as kept would make a first installation read as an
// update. transfer, when given, follows the bytes of each download (and hears inFlight == 0
// after each one).
Result<ApplyResult> applyWith(const Manifest& m, const InstallPlace& place, const LogFn& logf,
                              const TransferFn& transfer = nullptr);

std::vector<std::string> removePaths(const std::string& entry, const std::string& gameDir, const std::string& modsDir);

}  // namespace tolvana
