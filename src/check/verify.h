// The file-by-file check of an installed pack: verify reports findings and one line per item
// without changing anything; verifyInstall logs them, repairs once, checks again and turns what
// remains into the player-facing failure report. Unreadable files are findings, never errors.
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

// What is wrong with one item; repairProblems handles each kind its own way.
enum class ProblemKind {
  Missing,    // a pack file is not there
  Size,       // a pack file has the wrong size
  Hash,       // a pack file has the wrong digest
  Loader,     // another loader's file sits in the mods folder
  Duplicate,  // another version of a pack mod sits in the mods folder
  Server,     // servers.dat lacks the server entry
};

struct VerifyProblem {
  ProblemKind kind = ProblemKind::Missing;
  std::string path;
  std::string detail;
  const File* fileRef = nullptr;  // the entry to download again; null when absent
  std::string dest;
};

struct VerifyReport {
  int64_t checked = 0;
  int64_t notTarget = 0;
  std::vector<VerifyProblem> problems;
  std::vector<std::string> lines;
  bool ok() const { return problems.empty(); }
};

using DownloadedSet = std::optional<std::set<std::string>>;

VerifyReport verify(const Manifest& m, const InstallPlace& place, const DownloadedSet& downloaded);

Result<int64_t> verifyInstall(const Manifest& m, const InstallPlace& place, const DownloadedSet& downloaded,
                              const LogFn& log);

int64_t repairProblems(const Manifest& m, const std::string& gameDir, const std::vector<VerifyProblem>& problems,
                       const LogFn& logf);
std::string verifyFailMessage(const std::vector<VerifyProblem>& problems, const std::string& logHint);

}  // namespace tolvana
