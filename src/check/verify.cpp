/*
 * Compares an install with its manifest and drives the single repair round. verify sends each
 * manifest file through checkFile, which adds findings to the report and gathers the expected mod
 * names; checkDuplicates then needs that complete set to tell the pack's jars from others, and the
 * server entry comes last. verifyInstall runs verify, repairProblems and verify again, and lets
 * only the second report decide the outcome.
 */
#include "check/verify.h"

#include <map>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "gamedir/apply.h"
#include "gamedir/cleanup.h"
#include "pack/digest.h"
#include "serverlist/server_entry.h"

namespace tolvana {

namespace {

// Goes from reasons not to check a file to ever costlier checks, and returns at the first that
// settles it, so a file yields at most one problem. A file for another loader counts neither as
// checked nor as notTarget.
void checkFile(const File& f, const InstallPlace& place, const DownloadedSet& downloaded,
               std::set<std::string>& expected, VerifyReport& r) {
  const std::string dest = fileDest(place.gameDir, place.modsDir, f).dest;
  const bool inMods = inModsFolder(f);

  if (!f.forThisLoader()) {
    // Such a file matters only inside the mods folder; elsewhere it is passed over without a line.
    if (inMods && exists(dest)) {
      r.problems.push_back(
          {ProblemKind::Loader, f.path, "다른 로더(" + f.loader + ")용 파일이 들어 있습니다", nullptr, dest});
      r.lines.push_back(textf("  ✗ %s — 다른 로더용 파일", f.path));
    }
    return;
  }
  if (auto it = place.skip.find(f.path); it != place.skip.end()) {
    ++r.notTarget;
    r.lines.push_back(textf("  - %s — 대상 아님 (%s)", f.path, it->second));
    return;
  }
  const Overwrite policy = f.policy();
  // Without a downloaded set nothing counts as downloaded, so an absent optional file is then no
  // problem.
  const bool wasDownloaded = downloaded && downloaded->count(f.path) > 0;
  if (policy == Overwrite::Optional && !wasDownloaded && !exists(dest)) {
    ++r.notTarget;
    r.lines.push_back(textf("  - %s — 대상 아님 (선택 모드, 이번에 내려받지 않음)", f.path));
    return;
  }
  // Recorded before the existence check, so expected holds the names the pack should have, present
  // or not.
  if (inMods) expected.insert(nameKey(baseName(dest)));
  ++r.checked;
  auto info = statPath(dest);
  if (!exists(dest)) {
    r.problems.push_back({ProblemKind::Missing, f.path, "파일이 없습니다", &f, dest});
    r.lines.push_back(textf("  ✗ %s — 없음 (%s)", f.path, dest));
    return;
  }
  // Under these two policies the file on disk may rightly differ from the pack's, so being there
  // is enough.
  if (policy == Overwrite::Once || policy == Overwrite::Never) {
    r.lines.push_back(textf("  ✓ %s — 있음", f.path));
    return;
  }
  // A size of 0 or less in the manifest means no size check, so an empty file is not caught here.
  // The size goes first because it spares hashing a file already known to be wrong.
  if (f.size > 0) {
    int64_t actual = info ? info->size : 0;
    if (!info || actual != f.size) {
      r.problems.push_back(
          {ProblemKind::Size, f.path, textf("크기가 다릅니다 (%d / 기대 %d)", actual, f.size), &f, dest});
      r.lines.push_back(textf("  ✗ %s — 크기 %d (기대 %d)", f.path, actual, f.size));
      return;
    }
  }
  Hash h = f.hash();
  if (!h.empty()) {
    auto got = h.sumFile(dest);
    // The manifest may write its digest in upper case, hence equalFold. A file that cannot be read
    // has no digest and is reported as different.
    if (!got || !equalFold(*got, h.hex)) {
      r.problems.push_back({ProblemKind::Hash, f.path, "내용이 다릅니다", &f, dest});
      r.lines.push_back(textf("  ✗ %s — %s 다름 (%s / 기대 %s)", f.path, h.algo, got ? *got : "", h.hex));
      return;
    }
  }
  r.lines.push_back(textf("  ✓ %s", f.path));
}

// Groups the jars by the mod id read from inside them, so versions are matched whatever their file
// names. An unreadable folder or a jar without an id gives no finding.
void checkDuplicates(const std::string& modsDir, const std::set<std::string>& expected, VerifyReport& r) {
  auto entries = listDir(modsDir);
  if (!entries) return;
  std::map<std::string, std::vector<std::string>> groups;  // ascending mod id
  std::set<std::string> packIDs;
  for (const auto& e : *entries) {
    if (e.isDir) continue;
    // Composed and case-folded, as the cleanup compares them: a listing may hand the pack's
    // own jar back decomposed.
    const std::string key = nameKey(e.name);
    if (!key.ends_with(".jar")) continue;
    std::string id = jarModID(join(modsDir, e.name));
    if (id.empty()) continue;
    groups[id].push_back(e.name);
    // An id counts as the pack's only when a jar with an expected name carries it; two versions of
    // a mod the player added are left alone.
    if (expected.count(key)) packIDs.insert(id);
  }
  for (const auto& [id, names] : groups) {
    if (!packIDs.count(id) || names.size() < 2) continue;
    for (const auto& name : names) {
      // The pack's own jar stays, under whatever spelling it is listed. With alpha-1.0.jar
      // expected and alpha-0.9.jar beside it, only the latter is reported.
      if (expected.count(nameKey(name))) continue;
      // The path shown starts with mods/, while dest is built from modsDir and is what the repair
      // deletes.
      r.problems.push_back({ProblemKind::Duplicate, "mods/" + name, "같은 모드(" + id + ")의 다른 판이 같이 있습니다",
                            nullptr, join(modsDir, name)});
      r.lines.push_back(textf("  ✗ mods/%s — 같은 모드 %s 의 다른 판", name, id));
    }
  }
}

}  // namespace

VerifyReport verify(const Manifest& m, const InstallPlace& place, const DownloadedSet& downloaded) {
  const std::string& gameDir = place.gameDir;
  VerifyReport r;
  std::set<std::string> expected;
  for (const auto& f : m.files) checkFile(f, place, downloaded, expected, r);
  checkDuplicates(place.modsDir, expected, r);
  if (m.server && !trimSpace(m.server->address).empty()) {
    const std::string& address = m.server->address;
    auto listing = serverListed(gameDir, address);
    // A server list that cannot be read is treated like one without the entry.
    if (listing && listing->listed) {
      r.lines.push_back(textf("  ✓ servers.dat — %s 있음 (리소스팩 %s)", address, listing->pack));
    } else {
      r.problems.push_back({ProblemKind::Server, "servers.dat", "서버 목록에 " + m.server->name + " 항목이 없습니다",
                            nullptr, join(gameDir, "servers.dat")});
      r.lines.push_back(textf("  ✗ servers.dat — %s 없음", address));
    }
  }
  return r;
}

Result<int64_t> verifyInstall(const Manifest& m, const InstallPlace& place, const DownloadedSet& downloaded,
                              const LogFn& log) {
  VerifyReport first = verify(m, place, downloaded);
  log(textf("설치 확인: 파일 %d개 확인 / 대상 아님 %d개 / 문제 %d개", first.checked, first.notTarget,
             first.problems.size()));
  for (const auto& line : first.lines) log(line);
  if (first.ok()) return first.checked;

  log("어긋난 파일을 한 번 더 맞추는 중...");
  // The problems point at entries in m.files, so m must stay alive and unchanged until this
  // returns. The repair count is not used: the second check looks at the disk itself.
  repairProblems(m, place.gameDir, first.problems, log);

  VerifyReport second = verify(m, place, downloaded);
  log(textf("다시 확인: 파일 %d개 확인 / 문제 %d개", second.checked, second.problems.size()));
  for (const auto& line : second.lines) log(line);
  if (!second.ok()) return fail(verifyFailMessage(second.problems, "설치 프로그램이 있는 폴더의 TolvanaInstaller.log"));
  return second.checked;
}

}  // namespace tolvana
