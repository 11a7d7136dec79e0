#include "gamedir/apply.h"

#include <cerrno>
#include <cstdio>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "gamedir/optional.h"
#include "pack/hash.h"

namespace tolvana {

namespace {

enum class Step { Next, Download };

// The policy decision for one file whose destination is known; Next means the file was kept
// (its line is reported and it is counted here).
Step decide(const File& f, const std::string& dest, OptionalState& record, ApplyResult& res, const LogFn& logf) {
  const std::string pol = f.policy();
  if (pol == "once" || pol == "never") {
    if (!exists(dest)) return Step::Download;
    logf(textf("  건너뜀   %s (이미 있음)", f.path));
  } else if (pol == "always") {
    if (!exists(dest) || !f.hash().matchesFile(dest)) return Step::Download;
    logf(textf("  최신     %s", f.path));
  } else if (pol == "optional") {
    const std::string key = f.optionalKey();
    const std::string name = baseName(dest);
    if (record.delivered(key) == name) {
      logf(textf("  건너뜀   %s (선택 모드 — 이 판은 이미 받음)", f.path));
    } else if (exists(dest) && f.hash().matchesFile(dest)) {
      record.mark(key, name);
      logf(textf("  최신     %s", f.path));
    } else {
      return Step::Download;
    }
  } else {
    return Step::Download;  // an unknown policy is written on every call
  }
  ++res.kept;
  return Step::Next;
}

// Handles one file that passed the loader filter; an error ends the call.
Status applyOne(const File& f, const std::string& gameDir, const std::string& modsDir, const SkipTable* skip,
                OptionalState& record, ApplyResult& res, const LogFn& logf, const TransferFn& transfer) {
  if (skip) {
    if (auto it = skip->find(f.path); it != skip->end()) {
      logf(textf("  건너뜀   %s (%s)", f.path, it->second));
      ++res.kept;
      return {};
    }
  }
  FileDest d = fileDest(gameDir, modsDir, f);
  if (!destContained(d)) return fail(textf("허용되지 않은 경로: %s", f.path));
  if (decide(f, d.dest, record, res, logf) == Step::Next) return {};

  const bool existed = exists(d.dest);
  ByteProgressFn bytes;
  if (transfer) bytes = [&](int64_t done, int64_t total) { transfer({f.path, done, total, 1}); };
  Status got = downloadTo(f.url, d.dest, f.hash(), bytes);
  if (transfer) transfer({});  // nothing in flight any more
  if (!got) return fail(errorf("%s: %w", f.path, got.error()));
  if (f.policy() == "optional") record.mark(f.optionalKey(), baseName(d.dest));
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

ApplyResult applyWith(const Manifest& m, const std::string& gameDir, const std::string& modsDirIn,
                      const SkipTable* skip, const LogFn& logf, std::optional<Error>* err, const TransferFn& transfer) {
  if (err) err->reset();
  ApplyResult res;
  OptionalState record = loadOptionalState(gameDir, modsDirIn);
  const std::string modsDir = modsDirIn.empty() ? join(gameDir, "mods") : modsDirIn;
  for (const auto& f : m.files) {
    if (!f.forThisLoader()) continue;  // another loader's file: no line, no counter
    if (auto st = applyOne(f, gameDir, modsDir, skip, record, res, logf, transfer); !st) {
      if (err) *err = st.error();
      return res;
    }
  }
  if (auto st = record.save(); !st) logf(textf("  경고     선택 모드 기록 실패: %v", st.error()));
  removeEntries(m, gameDir, modsDir, res, logf);
  return res;
}

std::vector<std::string> removePaths(const std::string& entry, const std::string& gameDir, const std::string& modsDir) {
  std::vector<std::string> out{join(gameDir, entry)};
  if (!modsDir.empty()) {
    File f;
    f.path = entry;
    std::string second = fileDest(gameDir, modsDir, f).dest;
    if (mustAbs(second) != mustAbs(out.front())) out.push_back(second);
  }
  return out;
}

}  // namespace tolvana
