#include "gamedir/apply.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "gamedir/optional.h"
#include "pack/transfers.h"

namespace tolvana {

namespace {

// How many downloads are decided ahead of the file being placed: enough that the transfers in
// flight keep going with later files while a large earlier one is still arriving (finished
// files wait under their temporary names, on disk, not in memory).
constexpr size_t kQueuedAhead = 16 * kMaxInFlight;

enum class Action { Pass, Skip, Keep, Download, Refuse };

// What happens to one manifest file, decided before anything of it is written. The line of a
// kept or skipped file and every count and record change wait until the file's turn comes.
struct Plan {
  Action action = Action::Pass;
  FileDest d;
  std::string line;         // Skip and Keep: the line reported
  bool markRecord = false;  // Keep: the optional record learns the present file
  bool existed = false;     // Download: the destination existed when this was decided
  size_t transfer = 0;      // Download: the transfer's id
};

// The files of one call in manifest order: each is decided when its turn comes or earlier (while
// downloads run), its download starts as soon as it is decided, and its outcome (line, counts,
// final name) is taken strictly in order. A file is decided early only when no earlier file still
// open could change what it sees (the same destination or the same optional key).
class FileStage {
 public:
  FileStage(const Manifest& m, const InstallPlace& place, OptionalState& record, const TransferFn& onBytes)
      : m_(m), place_(place), record_(record), transfers_(onBytes), plans_(m.files.size()) {}

  Status finish(size_t i, ApplyResult& res, const LogFn& logf);
  // The kept partial downloads that files from index i on may still continue.
  std::set<std::string> partialsFrom(size_t i) const;

 private:
  FileDest destOf(const File& f) const { return fileDest(place_.gameDir, place_.modsDir, f); }
  Plan decide(const File& f);
  Status take(size_t i, const Plan& p, ApplyResult& res, const LogFn& logf);
  void planNext();
  void planAhead();
  bool collides(size_t j) const;

  const Manifest& m_;
  const InstallPlace& place_;
  OptionalState& record_;
  Transfers transfers_;
  std::vector<std::optional<Plan>> plans_;
  size_t next_ = 0;    // the first file not decided yet
  size_t queued_ = 0;  // downloads decided and not yet taken
  std::multiset<std::string> openDests_, openKeys_;
};

Plan FileStage::decide(const File& f) {
  Plan p;
  if (!f.forThisLoader()) return p;  // another loader's file: no line, no counter
  if (auto it = place_.skip.find(f.path); it != place_.skip.end()) {
    p.action = Action::Skip;
    p.line = textf("  건너뜀   %s (%s)", f.path, it->second);
    return p;
  }
  p.d = destOf(f);
  if (!destContained(p.d)) {
    p.action = Action::Refuse;
    return p;
  }
  const std::string& dest = p.d.dest;
  p.action = Action::Keep;
  switch (f.policy()) {
    case Overwrite::Once:
    case Overwrite::Never:
      if (!exists(dest))
        p.action = Action::Download;
      else
        p.line = textf("  건너뜀   %s (이미 있음)", f.path);
      break;
    case Overwrite::Always:
      if (!exists(dest) || !f.hash().matchesFile(dest))
        p.action = Action::Download;
      else
        p.line = textf("  최신     %s", f.path);
      break;
    case Overwrite::Optional:
      if (record_.delivered(f.optionalKey()) == baseName(dest)) {
        p.line = textf("  건너뜀   %s (선택 모드 — 이 판은 이미 받음)", f.path);
      } else if (exists(dest) && f.hash().matchesFile(dest)) {
        p.markRecord = true;
        p.line = textf("  최신     %s", f.path);
      } else {
        p.action = Action::Download;
      }
      break;
    case Overwrite::Other:
      p.action = Action::Download;  // an unknown policy is written on every call
      break;
  }
  if (p.action == Action::Download) {
    p.existed = exists(dest);
    FileRequest r;
    r.url = f.url;
    r.dest = dest;
    r.hash = f.hash();
    r.size = f.size;
    r.partial = partialPath(p.d.base, r.hash);
    r.label = f.path;
    p.transfer = transfers_.addFile(std::move(r));
  }
  return p;
}

void FileStage::planNext() {
  const File& f = m_.files[next_];
  Plan p = decide(f);
  if (p.action == Action::Keep || p.action == Action::Download) {
    openDests_.insert(mustAbs(p.d.dest));
    if (f.policy() == Overwrite::Optional) openKeys_.insert(f.optionalKey());
  }
  if (p.action == Action::Download) ++queued_;
  plans_[next_++] = std::move(p);
}

bool FileStage::collides(size_t j) const {
  const File& f = m_.files[j];
  if (!f.forThisLoader() || place_.skip.count(f.path)) return false;
  if (openDests_.count(mustAbs(destOf(f).dest))) return true;
  return f.policy() == Overwrite::Optional && openKeys_.count(f.optionalKey());
}

void FileStage::planAhead() {
  while (next_ < plans_.size() && queued_ < kQueuedAhead) {
    if (plans_[next_ - 1] && plans_[next_ - 1]->action == Action::Refuse) return;  // nothing past a refusal
    if (collides(next_)) return;  // decided when every file before it is placed
    planNext();
    transfers_.poll();  // deciding may digest present files; the transfers keep moving meanwhile
  }
}

// Takes file i's outcome; until then its destination and key hold back later decisions.
Status FileStage::finish(size_t i, ApplyResult& res, const LogFn& logf) {
  while (next_ <= i) planNext();
  const Plan& p = *plans_[i];
  const File& f = m_.files[i];
  Status st = take(i, p, res, logf);
  if (p.action == Action::Keep || p.action == Action::Download) {
    openDests_.erase(openDests_.find(mustAbs(p.d.dest)));
    if (f.policy() == Overwrite::Optional) openKeys_.erase(openKeys_.find(f.optionalKey()));
  }
  return st;
}

Status FileStage::take(size_t i, const Plan& p, ApplyResult& res, const LogFn& logf) {
  const File& f = m_.files[i];
  switch (p.action) {
    case Action::Pass:
      return {};
    case Action::Skip:
      logf(p.line);
      ++(f.path == "options.txt" ? res.merged : res.kept);
      return {};
    case Action::Refuse:
      return fail(textf("허용되지 않은 경로: %s", f.path));
    case Action::Keep:
      if (p.markRecord) record_.mark(f.optionalKey(), baseName(p.d.dest));
      logf(p.line);
      ++res.kept;
      return {};
    case Action::Download:
      break;
  }
  planAhead();
  --queued_;
  if (auto st = transfers_.wait(p.transfer); !st) return fail(errorf("%s: %w", f.path, st.error()));
  if (f.policy() == Overwrite::Optional) record_.mark(f.optionalKey(), baseName(p.d.dest));
  if (!res.downloaded) res.downloaded.emplace();
  res.downloaded->insert(f.path);
  if (p.existed) {
    logf(textf("  갱신     %s", f.path));
    ++res.updated;
  } else {
    logf(textf("  설치     %s", f.path));
    ++res.installed;
  }
  return {};
}

std::set<std::string> FileStage::partialsFrom(size_t i) const {
  std::set<std::string> keep;
  for (size_t j = i; j < m_.files.size(); ++j) {
    const File& f = m_.files[j];
    if (!f.forThisLoader() || place_.skip.count(f.path)) continue;
    if (std::string p = partialPath(destOf(f).base, f.hash()); !p.empty()) keep.insert(p);
  }
  return keep;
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

Result<ApplyResult> applyWith(const Manifest& m, const InstallPlace& place, const LogFn& logf,
                              const TransferFn& onBytes) {
  ApplyResult res;
  OptionalState record = loadOptionalState(place.gameDir, place.modsDir);
  std::optional<Error> err;
  std::set<std::string> keep;
  {
    FileStage stage(m, place, record, onBytes);
    size_t i = 0;
    for (; i < m.files.size() && !err; ++i)
      if (auto st = stage.finish(i, res, logf); !st) err = st.error();
    // Partial bytes stay only for the files that this call did not place (the failing one and
    // those after it); the transfers still in flight end with the stage.
    if (err) keep = stage.partialsFrom(i - 1);
  }
  for (const std::string& base : {place.gameDir, place.modsDir}) removeStalePartials(base, keep);
  if (err) return fail(*err);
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
    if (mustAbs(second) != mustAbs(out.front())) out.push_back(second);
  }
  return out;
}

}  // namespace tolvana
