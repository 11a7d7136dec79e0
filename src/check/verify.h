// The file-by-file check of an installed pack: Verify reports findings and one line per item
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
#include "pack/manifest.h"

namespace tolvana {

struct verifyProblem {
  std::string Kind;  // "missing", "size", "hash", "loader", "duplicate", "server"
  std::string Path;
  std::string Detail;
  const File* FileRef = nullptr;  // the entry to download again; null when absent
  std::string Dest;
};

struct verifyReport {
  int64_t Checked = 0;
  int64_t NotTarget = 0;
  std::vector<verifyProblem> Problems;
  std::vector<std::string> Lines;
  bool ok() const { return Problems.empty(); }
};

using DownloadedSet = std::optional<std::set<std::string>>;

verifyReport Verify(const Manifest& m, const std::string& gameDir, const std::string& modsDir,
                    const DownloadedSet& downloaded, const SkipTable* skip);

Result<int64_t> verifyInstall(const Manifest& m, const std::string& gameDir, const std::string& modsDir,
                              const DownloadedSet& downloaded, const SkipTable* skip, const LogFn& log);

int64_t repairProblems(const Manifest& m, const std::string& gameDir, const std::vector<verifyProblem>& problems,
                       const LogFn& logf);
std::string verifyFailMessage(const std::vector<verifyProblem>& problems, const std::string& logHint);

}  // namespace tolvana
