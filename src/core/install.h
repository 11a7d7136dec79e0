// The stage pipeline of one install place: the files, the removal of obsolete mod versions and
// the check with one repair round. The main place and every extra mods folder go through it;
// the caller hooks in between the stages (the options merge, the server entry, the progress).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"
#include "base/log.h"
#include "gamedir/apply.h"
#include "gamedir/place.h"
#include "pack/manifest.h"

namespace tolvana {

// The stages after the file stage, in the order they run.
enum class PlaceStage { Cleanup, Check };

struct PlaceHooks {
  LogFn fileLog;                           // the file stage's lines; the run log when unset
  TransferFn transfer;                     // the file stage's downloads in flight; may be unset
  std::function<void(PlaceStage)> before;  // called before each later stage; may be unset
  std::string cleanupWhat = "옛 버전";     // names the removed files in the cleanup line
};

struct PlaceResult {
  ApplyResult files;     // the file stage's counts
  int64_t verified = 0;  // the files the check found in order
};

// Runs the pipeline; the first failing stage ends it with its error, what was written stays.
Result<PlaceResult> installInto(const Manifest& m, const InstallPlace& place, const PlaceHooks& hooks,
                                const LogFn& log);

}  // namespace tolvana
