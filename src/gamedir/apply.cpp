/*
 * Brings a game folder in line with the manifest, one file after another. applyWith loads the
 * record of optional files already delivered and passes each file for this loader to applyOne,
 * where the skip table, the containment check and decide() all come before a download. The
 * counters and the record are shared by these steps. The first failing file ends the call, before
 * the record is saved and before the removal list is worked through.
 */
#include "gamedir/apply.h"

#include <cerrno>
#include <cstdio>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "gamedir/optional.h"
#include "pack/download.h"

namespace tolvana {

namespace {

enum class Step { Next, Download };

// The policy decision for one file whose destination is known; Next means the file was kept
// (its line is reported and it is counted here).
Step decide(const File& f, const std::string& dest, OptionalState& record, ApplyResult& res, const LogFn& logf) {
  switch (f.policy()) {
    // Both policies look at existence alone: a file with different content is kept as it is.
    case Overwrite::Once:
    case Overwrite::Never:
      if (!exists(dest)) return Step::Download;
      logf(textf("  건너뜀   %s (이미 있음)", f.path));
      break;
    case Overwrite::Always:
      if (!exists(dest) || !f.hash().matchesFile(dest)) return Step::Download;
      logf(textf("  최신     %s", f.path));
      break;
    case Overwrite::Optional: {
      const std::string key = f.optionalKey();
      const std::string name = baseName(dest);
      // Asked before looking at the disk, so an optional mod the player deleted is not fetched
      // again while its file name stays the same. A new name, say a-2.0.jar after a-1.0.jar, goes
      // on to the checks below.
      if (record.delivered(key) == name) {
        logf(textf("  건너뜀   %s (선택 모드 — 이 판은 이미 받음)", f.path));
      } else if (exists(dest) && f.hash().matchesFile(dest)) {
        // A matching file without a record is adopted, so deleting it later also counts as the
        // player's choice.
        record.mark(key, name);
        logf(textf("  최신     %s", f.path));
      } else {
        return Step::Download;
      }
      break;
    }
    case Overwrite::Other:
      return Step::Download;  // an unknown policy is written on every call
  }
  ++res.kept;
  return Step::Next;
}

// Handles one file that passed the loader filter; an error ends the call.
Status applyOne(const File& f, const InstallPlace& place, OptionalState& record, ApplyResult& res, const LogFn& logf,
                const TransferFn& transfer) {
  if (auto it = place.skip.find(f.path); it != place.skip.end()) {
    logf(textf("  건너뜀   %s (%s)", f.path, it->second));
    // Kept apart because installSummary takes any kept file as a sign of an earlier installation.
    ++(f.path == "options.txt" ? res.merged : res.kept);
    return {};
  }
  FileDest d = fileDest(place.gameDir, place.modsDir, f);
  // Must precede decide(), which already reads the destination.
  if (!destContained(d)) return fail(textf("허용되지 않은 경로: %s", f.path));
  if (decide(f, d.dest, record, res, logf) == Step::Next) return {};

  // Read before the download; afterwards the file exists either way, and an update could not be
  // told from an installation.
  const bool existed = exists(d.dest);
  ByteProgressFn bytes;
  if (transfer) bytes = [&](int64_t done, int64_t total) { transfer({f.path, done, total, 1}); };
  Status got = downloadTo(f.url, d.dest, f.hash(), bytes);
  if (transfer) transfer({});  // nothing in flight any more
  if (!got) return fail(errorf("%s: %w", f.path, got.error()));
  if (f.policy() == Overwrite::Optional) record.mark(f.optionalKey(), baseName(d.dest));
  // Stays unset when nothing was downloaded; kept and skipped files are never entered.
  if (!res.downloaded) res.downloaded.emplace();
  res.downloaded->insert(f.path);
  if (existed) {
    logf(textf("  갱신     %s", f.path));
    ++res.updated;
  } else {
    logf(textf("  설치     %s", f.path));
    ++res.installed;
  }
  return {};
}

void removeEntries(const Manifest& m, const std::string& gameDir, const std::string& modsDir, ApplyResult& res,
                   const LogFn& logf) {
  for (const auto& entry : m.remove) {
    if (entry.find("..") != std::string::npos) continue;
    for (const auto& cand : removePaths(entry, gameDir, modsDir)) {
      if (!exists(cand)) continue;
      // A failed removal is logged and passed over, so the other entries still get their turn.
      if (std::remove(cand.c_str()) != 0) {
        logf(textf("  경고     %s 제거 실패: %v", entry, sysError("remove", cand, errno)));
        continue;
      }
      logf(textf("  제거     %s", cand));
      ++res.removed;
    }
  }
}

}  // namespace

Result<ApplyResult> applyWith(const Manifest& m, const InstallPlace& place, const LogFn& logf,
                              const TransferFn& transfer) {
  ApplyResult res;
  OptionalState record = loadOptionalState(place.gameDir, place.modsDir);
  for (const auto& f : m.files) {
    if (!f.forThisLoader()) continue;  // another loader's file: no line, no counter
    if (auto st = applyOne(f, place, record, res, logf, transfer); !st) return fail(st.error());
  }
  if (auto st = record.save(); !st) logf(textf("  경고     선택 모드 기록 실패: %v", st.error()));
  removeEntries(m, place.gameDir, place.modsDir, res, logf);
  return res;
}

std::vector<std::string> removePaths(const std::string& entry, const std::string& gameDir, const std::string& modsDir) {
  std::vector<std::string> out{join(gameDir, entry)};
  if (!modsDir.empty()) {
    File f;
    f.path = entry;
    std::string second = fileDest(gameDir, modsDir, f).dest;
    // Compared as absolute paths, so two spellings of one place yield a single candidate.
    if (mustAbs(second) != mustAbs(out.front())) out.push_back(second);
  }
  return out;
}

}  // namespace tolvana
