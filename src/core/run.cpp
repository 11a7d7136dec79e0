#include "core/run.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "base/format.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/strings.h"
#include "check/verify.h"
#include "core/mirror.h"
#include "core/summary.h"
#include "gamedir/apply.h"
#include "gamedir/cleanup.h"
#include "gamedir/options_merge.h"
#include "pack/modrinth.h"
#include "serverlist/server_entry.h"
#include "ui/chooser.h"

namespace tolvana {

namespace {

const char kConnectFailed[] = "서버에 연결하지 못했습니다.\n인터넷 연결을 확인한 뒤 잠시 후 다시 실행해 주세요.";
const char kNoLauncher[] =
    "설치된 런처를 찾지 못했습니다.\n공식 런처를 쓰신다면 마인크래프트를 한 번 실행한 뒤 다시 시도해 주세요.";
const char kCancelled[] = "설치가 취소되었습니다.";
const char kOptionsReason[] = "키 설정은 없는 키만 덧붙임 (있는 값은 그대로)";
const char kGamePattern[] =
    "accessToken|prismlauncher.EntryPoint|multimc.EntryPoint|polymc.EntryPoint|net.minecraft.client.main.Main";

RunOutcome failed(Error e, std::unique_ptr<ProgressUI> progress = nullptr) {
  RunOutcome out;
  out.progress = std::move(progress);
  out.error = std::move(e);
  return out;
}

}  // namespace

const Target& firstEnabled(const std::vector<Target>& targets) {
  for (const auto& t : targets)
    if (!t.disabled) return t;
  return targets.front();
}

int killMinecraft() {
  auto r = runProcess({"pgrep", "-f", "--", kGamePattern});
  if (!r || r->status != 0) return 0;
  const pid_t self = getpid();
  int count = 0;
  std::string out(trimSpace(r->out));
  size_t i = 0;
  while (i <= out.size()) {
    size_t k = out.find('\n', i);
    if (k == std::string::npos) k = out.size();
    std::string line(trimSpace(std::string_view(out).substr(i, k - i)));
    i = k + 1;
    if (line.empty()) continue;
    char* end = nullptr;
    long pid = std::strtol(line.c_str(), &end, 10);
    if (!end || *end != '\0' || pid <= 0 || pid == self) continue;
    if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0) ++count;
  }
  return count;
}

RunOutcome run(const std::string& manifestURL, bool batch, UI& ui, Logger& lg) {
  LogFn log = lg.fn();

  auto body = fetchManifest(manifestURL, log);
  if (!body) {
    log(textf("연결 실패 상세: %v", body.error()));
    return failed(Error(kConnectFailed));
  }
  auto parsed = parseManifest(*body);
  if (!parsed) return failed(parsed.error());
  Manifest m = std::move(*parsed);
  log(textf("서버: %s / 마크 %s / Fabric %s", m.name, m.minecraft, m.loader.version));

  if (!m.modrinth.empty()) {
    log("최신 버전 확인 중...");
    if (auto st = resolve(m, log); !st) return failed(st.error());
  }
  log(textf("파일 %d개", m.files.size()));

  std::vector<Target> targets = detectAll(m);
  for (const auto& note : detectNotes()) log(textf("  참고: %s", note));
  if (targets.empty()) return failed(Error(kNoLauncher));

  Target target;
  if (batch) {
    target = firstEnabled(targets);
    if (target.disabled) return failed(Error(disabledGuide(&targets, m, target)));
  } else {
    TargetChoice choice = chooseTargetUI(ui, targets, m);
    if (!choice.chosen) return failed(Error(kCancelled));
    target = std::move(choice.target);
  }
  log(textf("대상: %s (%s)", target.launcherName, target.root));

  std::unique_ptr<ProgressUI> progress = newProgress();
  progress->step(10, "설치를 준비하고 있습니다", "");

  if (int n = killMinecraft(); n > 0) {
    log(textf("실행 중이던 마인크래프트 %d개를 종료했습니다", n));
    progress->step(15, "실행 중이던 게임을 닫았습니다", "");
  }

  progress->step(20, "게임 실행 환경을 준비하고 있습니다", "");
  log("Fabric 로더와 프로파일 준비 중...");
  if (!target.setup) return failed(Error("설치 대상을 준비할 수 없습니다."), std::move(progress));
  auto gameDirResult = target.setup(m);
  if (!gameDirResult) return failed(gameDirResult.error(), std::move(progress));
  const std::string gameDir = *gameDirResult;
  log(textf("게임 폴더: %s", gameDir));

  const int64_t total = m.files.empty() ? 1 : static_cast<int64_t>(m.files.size());
  int64_t done = 0;
  SkipTable skip;
  if (target.skipFiles)
    if (auto table = target.skipFiles(m)) skip = std::move(*table);
  const std::string optionsFile = target.optionsFile.empty() ? join(gameDir, "options.txt") : target.optionsFile;
  skip["options.txt"] = kOptionsReason;
  ProgressUI* bar = progress.get();
  LogFn fileLog = [&](const std::string& line) {
    log(line);
    ++done;
    int64_t pct = 30 + done * 62 / total;
    if (pct > 92) pct = 92;
    bar->step(static_cast<int>(pct), "필요한 파일을 설치하고 있습니다", line);
  };

  std::optional<Error> applyErr;
  ApplyResult res = applyWith(m, gameDir, target.modsDir, &skip, fileLog, &applyErr, transferFnOf(*bar));
  if (applyErr) return failed(*applyErr, std::move(progress));

  if (auto st = mergeOptionsFile(m, optionsFile, log); !st)
    log(textf("  경고     키 설정 덧붙이기 실패: %v", st.error()));

  progress->step(94, "서버 목록에 톨바나를 추가하는 중입니다", "");
  bool serverAdded = false;
  if (m.server) serverAdded = ensureServerEntry(gameDir, m.server->name, m.server->address, log);

  progress->step(95, "마무리 정리 중입니다", "");
  if (int64_t removed = cleanupObsolete(m, gameDir, target.modsDir, log); removed > 0)
    log(textf("옛 버전 %d개 정리", removed));

  progress->step(97, "설치된 파일을 확인하고 있습니다", "");
  auto verified = verifyInstall(m, gameDir, target.modsDir, res.downloaded, &skip, log);
  if (!verified) return failed(verified.error(), std::move(progress));

  for (const auto& mirror : target.mirrorModsDirs)
    if (auto st = applyMirrorModsDir(m, gameDir, mirror, &skip, log); !st) return failed(st.error(), std::move(progress));

  progress->step(100, "끝났습니다", "");

  std::string profileName = target.label;
  if (profileName.empty() || profileName.rfind("새로 만들기", 0) == 0) profileName = m.profileName;
  std::string serverName = serverAdded ? m.server->name : "";
  // The options file is merged rather than copied; the file stage counts it among the kept files,
  // which would make a first installation read as an update. The summary leaves it out.
  int64_t kept = res.kept;
  for (const auto& f : m.files)
    if (f.path == "options.txt" && f.forThisLoader() && kept > 0) --kept;
  std::string summary =
      installSummary(m, res.installed, res.updated, kept, target.launcherName, profileName, *verified, serverName);
  RunOutcome out;
  out.summary = installPlaceLine(profileName, targets, target) + "\n\n" + summary;
  log(textf("완료. 설치 %d / 갱신 %d / 유지 %d / 제거 %d / 서버목록 %v", res.installed, res.updated, res.kept,
             res.removed, serverAdded));
  out.progress = std::move(progress);
  return out;
}

}  // namespace tolvana
