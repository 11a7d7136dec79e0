// A fatal signal reaching the installer while it waits for the player: the run log gets the
// crash line, standard output the crash dialog in the terminal's form, the AppleScript error
// dialog runs when osascript is on the search path (whether or not it succeeds), and the exit
// status is 2.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "base/files.h"
#include "support/e2e.h"
#include "support/fake_osascript.h"

namespace tolvana::test {
namespace {

// Fails the target list (so the terminal chooser takes over and waits) and answers every other
// dialog with the given status.
const char kAnswers[] = R"SH(case "$2" in *"choose from list"*) exit 1 ;; esac
exit STATUS)SH";

TEST(FatalSignalE2E, CrashDialogWhileWaitingAtThePrompt) {
  struct Case {
    const char* name;
    int signal;
    const char* osascriptStatus;  // nullptr: no osascript on the search path
  } cases[] = {
      {"terminal dialogs", SIGSEGV, nullptr},
      {"osascript shows it", SIGSEGV, "0"},
      {"osascript fails", SIGSEGV, "1"},
      {"abort", SIGABRT, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    E2E t;
    t.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha", "1")}};
    t.pack.publish();
    const std::string fake = t.home.file("fakebin");
    RunOptions o;
    if (c.osascriptStatus) {
      std::string answers = kAnswers;
      answers.replace(answers.find("STATUS"), 6, c.osascriptStatus);
      ASSERT_TRUE(mkdirAll(fake));
      ASSERT_TRUE(writeFakeOsascript(fake, answers));
      o.env["PATH"] = fake + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    }
    o.input = "";
    o.holdInput = true;
    o.signalWhen = "번호 입력 (";
    o.signalNumber = c.signal;
    o.timeoutSeconds = 60;
    BinaryRun r = t.install({}, o);
    EXPECT_EQ(r.status, 2) << r.out << r.err;

    const std::string logPath =
        std::filesystem::canonical(t.exe.substr(0, t.exe.rfind('/'))).string() + "/TolvanaInstaller.log";
    const std::string message =
        "예상하지 못한 문제로 설치 프로그램을 종료합니다.\n\n아래 파일을 운영진에게 보내 주시면 원인을 "
        "확인하겠습니다.\n" +
        logPath;
    EXPECT_TRUE(r.out.ends_with("[오류: 설치 프로그램 오류]\n" + message + "\n")) << r.out;
    const std::string crash = std::string("[충돌] signal ") + (c.signal == SIGSEGV ? "SIGSEGV" : "SIGABRT");
    EXPECT_NE(t.log().find("\n" + crash), std::string::npos) << t.log();
    EXPECT_NE(r.out.find("0=취소): " + crash), std::string::npos) << r.out;  // right after the prompt

    if (c.osascriptStatus) {
      EXPECT_NE(slurp(fake + "/script.1").find("choose from list"), std::string::npos);
      std::string escaped = message;
      for (size_t i = 0; (i = escaped.find('\n', i)) != std::string::npos; i += 2) escaped.replace(i, 1, "\\n");
      EXPECT_EQ(slurp(fake + "/script.2"), "display dialog \"" + escaped +
                                               "\" with title \"설치 프로그램 오류\" buttons {\"확인\"} default "
                                               "button \"확인\" with icon stop");
      EXPECT_FALSE(exists(fake + "/script.3"));
    }
  }
}

}  // namespace
}  // namespace tolvana::test
