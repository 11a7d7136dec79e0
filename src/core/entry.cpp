/*
 * Carries the process from its arguments to its exit status. Help, a bad option and preview mode
 * return before the UI and the log exist, so they leave no log file behind. Otherwise entryMain
 * creates both and passes them to guardedRun, which lists the targets or installs and reports the
 * outcome. Both outlive the try block, so the crash guard can still use them after an exception.
 */
#include "core/entry.h"

#include <cstdio>
#include <vector>

#include "base/format.h"
#include "base/paths.h"
#include "base/settings.h"
#include "core/crash_guard.h"
#include "core/options.h"
#include "ui/console.h"

namespace tolvana {

namespace {

// Only shown in the failure dialog; it has to match the name that Logger::open gives the file.
constexpr const char* kLogName = "TolvanaInstaller.log";

void writeStderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

OptionSet defineOptions(const std::string& program) {
  OptionSet o(program);
  o.addText("manifest", defaultManifestURL(), "매니페스트 URL");
  o.addSwitch("batch", "확인창 없이 콘솔로 진행 (자동화/테스트용)");
  o.addSwitch("list", "설치 가능한 후보만 보여주고 종료 (문제 확인용)");
  o.addText("preview", "", "창 미리보기 그림을 저장할 폴더 (개발용)");
  return o;
}

// Steps from the start line on; every unexpected failure in here reaches the crash guard.
int guardedRun(const OptionSet& opts, const std::string& exe, const EntryDeps& deps, UI& ui, Logger& lg) {
  // Armed for this function only. When an exception leaves it, unwinding restores the previous
  // handlers before entryMain's catch block runs.
  FatalSignalGuard signals(lg, ui);
  lg.log(textf("톨바나 설치 프로그램 시작 (%s/%s) %s", buildOS(), buildArch(), exe));
  const std::string manifestURL = opts.text("manifest");

  if (opts.on("list")) {
    if (auto st = deps.listTargets(manifestURL, lg); !st) {
      // Goes to standard output only; the log keeps just the lines written through lg.
      writeStdout("[실패] " + st.error().message() + "\n");
      return 1;
    }
    return 0;
  }

  RunOutcome out = deps.run(manifestURL, opts.on("batch"), ui, lg);
  if (out.error) {
    const std::string& msg = out.error->message();
    lg.log(textf("[실패] %v", *out.error));
    // The progress display gets the first chance to show the outcome. The dialog appears only when
    // there is no display or it returns false, so the player sees the message once. Success below
    // works the same way.
    if (!out.progress || !out.progress->fail(msg)) ui.error("설치 실패", msg + "\n\n자세한 내용: " + kLogName);
    return 1;
  }
  if (!out.progress || !out.progress->done(out.summary)) ui.info("설치 완료", out.summary);
  return 0;
}

}  // namespace

const char* buildOS() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

const char* buildArch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "unknown";
#endif
}

Status savePreviews(const std::string&) { return fail("창 미리보기는 윈도우에서만 만들 수 있습니다"); }

int entryMain(int argc, char** argv, const EntryDeps& deps) {
  const std::string exe = deps.exePath ? *deps.exePath : exePath();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  OptionSet opts = defineOptions(argc > 0 && argv[0] ? baseName(argv[0]) : "TolvanaInstaller");
  switch (opts.parse(args)) {
    case OptionSet::Outcome::Help:
      writeStdout(opts.usage());
      return 0;
    case OptionSet::Outcome::Bad:
      writeStderr(opts.error() + "\n" + opts.usage());
      return 2;
    case OptionSet::Outcome::Ok:
      break;
  }

  if (const std::string folder = opts.text("preview"); !folder.empty()) {
    if (auto st = savePreviews(folder); !st) {
      writeStdout("[실패] " + st.error().message() + "\n");
      return 1;
    }
    return 0;
  }

  std::unique_ptr<UI> ui = deps.platformUI(opts.on("batch"));
  Logger lg = Logger::open(exe);
  try {
    return guardedRun(opts, exe, deps, *ui, lg);
  } catch (...) {
    // Must stay inside the catch block, because currentFailureText rethrows the exception being
    // handled.
    std::string failure = currentFailureText();
    return crashGuard(*ui, lg, failure, stackTrace());
  }
}

}  // namespace tolvana
