#include "core/run.h"

#include <signal.h>
#include <unistd.h>

#include "base/format.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/strings.h"
#include "core/install.h"
#include "core/mirror.h"
#include "core/summary.h"
#include "gamedir/options_merge.h"
#include "pack/modrinth.h"
#include "pack/signature.h"
#include "serverlist/server_entry.h"
#include "ui/chooser.h"

namespace tolvana {

namespace {

const char kConnectFailed[] = "서버에 연결하지 못했습니다.\n인터넷 연결을 확인한 뒤 잠시 후 다시 실행해 주세요.";
const char kNoLauncher[] =
    "설치된 런처를 찾지 못했습니다.\n공식 런처를 쓰신다면 마인크래프트를 한 번 실행한 뒤 다시 시도해 주세요.";
const char kCancelled[] = "설치가 취소되었습니다.";
const char kOptionsReason[] = "키 설정은 없는 키만 덧붙임 (있는 값은 그대로)";
// Each alternative starts with a one-letter bracket expression: it matches the same command lines,
// but not its own text, so the command line of a pgrep looking for it (another run of this program
// at the same moment) is no match.
const char kGamePattern[] =
    "[a]ccessToken|[p]rismlauncher.EntryPoint|[m]ultimc.EntryPoint|[p]olymc.EntryPoint|"
    "[n]et.minecraft.client.main.Main";

RunOutcome failed(Error e, std::unique_ptr<ProgressUI> progress = nullptr) {
  RunOutcome out;
  out.progress = std::move(progress);
  out.error = std::move(e);
  return out;
}

}  // namespace

const Target& firstEnabled(const std::vector<Target>& targets) {
  for (const auto& t : targets)
    if (!t.disabled()) return t;
  return targets.front();
}

const char* gameProcessPattern() { return kGamePattern; }

int killMinecraft() {
  auto r = runProcess({"pgrep", "-f", "--", kGamePattern});
  if (!r || r->status != 0) return 0;
  const pid_t self = getpid();
  int count = 0;
  for (long pid : parsePidList(r->out)) {
    if (pid == self) continue;
    if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0) ++count;
  }
  return count;
}

namespace {

// The manifest, read and resolved; the run log says what the pack is.
Result<Manifest> loadPack(const std::string& manifestURL, const LogFn& log) {
  auto body = fetchManifest(manifestURL, log);
  if (!body) {
    if (body.error().message() == kSignatureFailed) return fail(body.error());
    log(textf("연결 실패 상세: %v", body.error()));
    return fail(kConnectFailed);
  }
  auto parsed = parseManifest(*body);
  if (!parsed) return fail(parsed.error());
  Manifest m = std::move(*parsed);
  log(textf("서버: %s / 마크 %s / Fabric %s", m.name, m.minecraft, m.loader.version));

  if (!m.modrinth.empty()) {
    log("최신 버전 확인 중...");
    if (auto st = resolve(m, log); !st) return fail(st.error());
  }
  log(textf("파일 %d개", m.files.size()));
  return m;
}

// The target: the first usable one in batch mode, else the player's choice.
Result<Target> chooseTarget(const std::vector<Target>& targets, const Manifest& m, bool batch, UI& ui) {
  if (targets.empty()) return fail(kNoLauncher);
  if (batch) {
    const Target& t = firstEnabled(targets);
    if (t.disabled()) return fail(disabledGuide(&targets, m, t));
    return t;
  }
  TargetChoice choice = chooseTargetUI(ui, targets, m);
  if (!choice.chosen) return fail(kCancelled);
  return std::move(choice.target);
}

// What the installation did, for the summary.
struct Installed {
  PlaceResult counts;
  bool serverAdded = false;
};

// Closes the game and sets the target up; the place the pack goes into, with the launcher's
// skip table and the options file left to the merge.
Result<InstallPlace> preparePlace(const Manifest& m, const Target& target, ProgressUI& progress, const LogFn& log) {
  progress.step(10, "설치를 준비하고 있습니다", "");
  if (int n = killMinecraft(); n > 0) {
    log(textf("실행 중이던 마인크래프트 %d개를 종료했습니다", n));
    progress.step(15, "실행 중이던 게임을 닫았습니다", "");
  }

  progress.step(20, "게임 실행 환경을 준비하고 있습니다", "");
  log("Fabric 로더와 프로파일 준비 중...");
  if (!target.setup) return fail("설치 대상을 준비할 수 없습니다.");
  auto gameDir = target.setup(m);
  if (!gameDir) return fail(gameDir.error());
  log(textf("게임 폴더: %s", *gameDir));

  SkipTable skip;
  if (target.skipFiles)
    if (auto table = target.skipFiles(m)) skip = std::move(*table);
  skip["options.txt"] = kOptionsReason;
  return installPlace(*gameDir, target.modsDir, target.optionsFile, std::move(skip));
}

// The main place's hooks: the bar follows the file lines; the options merge and the server
// entry come before the cleanup.
PlaceHooks mainPlaceHooks(const Manifest& m, const InstallPlace& place, ProgressUI& progress, const LogFn& log,
                          bool& serverAdded) {
  const int64_t total = m.files.empty() ? 1 : static_cast<int64_t>(m.files.size());
  PlaceHooks hooks;
  hooks.fileLog = [&progress, log, total, done = int64_t(0)](const std::string& line) mutable {
    log(line);
    ++done;
    int64_t pct = 30 + done * 62 / total;
    if (pct > 92) pct = 92;
    progress.step(static_cast<int>(pct), "필요한 파일을 설치하고 있습니다", line);
  };
  hooks.transfer = transferFnOf(progress);
  hooks.before = [&m, &place, &progress, log, &serverAdded](PlaceStage stage) {
    switch (stage) {
      case PlaceStage::Cleanup:
        if (auto st = mergeOptionsFile(m, place.optionsFile, log); !st)
          log(textf("  경고     키 설정 덧붙이기 실패: %v", st.error()));
        progress.step(94, "서버 목록에 톨바나를 추가하는 중입니다", "");
        if (m.server) serverAdded = ensureServerEntry(place.gameDir, m.server->name, m.server->address, log);
        progress.step(95, "마무리 정리 중입니다", "");
        break;
      case PlaceStage::Check:
        progress.step(97, "설치된 파일을 확인하고 있습니다", "");
        break;
    }
  };
  return hooks;
}

// Everything after the choice: the place, its pipeline, then the extra mods folders.
Result<Installed> installTarget(const Manifest& m, const Target& target, ProgressUI& progress, const LogFn& log) {
  auto place = preparePlace(m, target, progress, log);
  if (!place) return fail(place.error());
  Installed out;
  auto counts = installInto(m, *place, mainPlaceHooks(m, *place, progress, log, out.serverAdded), log);
  if (!counts) return fail(counts.error());
  out.counts = std::move(*counts);

  for (const auto& dir : target.mirrorModsDirs)
    if (auto st = applyMirrorModsDir(m, *place, dir, log); !st) return fail(st.error());
  progress.step(100, "끝났습니다", "");
  return out;
}

std::string summaryOf(const Manifest& m, const std::vector<Target>& targets, const Target& target,
                      const Installed& done) {
  const std::string& profileName = !target.profileName.empty() ? target.profileName
                                   : !target.label.empty()     ? target.label
                                                               : m.profileName;
  const std::string serverName = done.serverAdded ? m.server->name : "";
  return installPlaceLine(profileName, targets, target) + "\n\n" +
         installSummary(m, done.counts, target.launcherName, profileName, serverName);
}

}  // namespace

RunOutcome run(const std::string& manifestURL, bool batch, UI& ui, Logger& lg) {
  LogFn log = lg.fn();
  auto m = loadPack(manifestURL, log);
  if (!m) return failed(m.error());

  std::vector<Target> targets = detectAll(*m);
  for (const auto& note : detectNotes()) log(textf("  참고: %s", note));
  auto target = chooseTarget(targets, *m, batch, ui);
  if (!target) return failed(target.error());
  log(textf("대상: %s (%s)", target->launcherName, target->root));

  std::unique_ptr<ProgressUI> progress = newProgress();
  auto done = installTarget(*m, *target, *progress, log);
  if (!done) return failed(done.error(), std::move(progress));

  RunOutcome out;
  out.summary = summaryOf(*m, targets, *target, *done);
  const ApplyResult& files = done->counts.files;
  log(textf("완료. 설치 %d / 갱신 %d / 유지 %d / 제거 %d / 서버목록 %v", files.installed, files.updated,
            files.kept + files.merged, files.removed, done->serverAdded));
  out.progress = std::move(progress);
  return out;
}

}  // namespace tolvana
