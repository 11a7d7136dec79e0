/*
 * Drives entryMain through its outcomes with recording collaborators and checks the exit status,
 * the output, the log and the dialogs. Harness supplies the collaborators: each call leaves a line
 * in calls, and FakeUI leaves one in dialogs for each error or info box. A test replaces the list
 * or run function to choose the outcome, calls Harness::main with the arguments after the program
 * name, and then compares what was recorded. The fatal-signal test calls entryMain directly, since
 * the process has to die there.
 */
#include "core/entry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "base/files.h"
#include "base/format.h"
#include "base/settings.h"
#include "core/crash_guard.h"
#include "support/stdio_capture.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

// Records error and info boxes as "Error|title|message" and "Info|title|message" in a vector owned
// by the harness, because entryMain destroys the UI before the test looks. The questions return
// empty or false answers.
class FakeUI : public UI {
 public:
  explicit FakeUI(std::vector<std::string>* seen) : seen_(seen) {}
  FolderAnswer askFolder(const std::string&, const std::string&) override { return {}; }
  ChoiceAnswer choose(const std::string&, const std::string&, const std::vector<ChoiceItem>&, int) override {
    return {};
  }
  bool confirm(const std::string&, const std::string&) override { return false; }
  void error(const std::string& t, const std::string& m) override { seen_->push_back("Error|" + t + "|" + m); }
  void info(const std::string& t, const std::string& m) override {
    seen_->push_back("Info|" + t + "|" + m);
    // Recorded first and thrown afterwards, so the box that broke still counts as shown before the
    // crash dialog.
    if (m == "throw") throw std::logic_error("dialog broke");
  }

 private:
  std::vector<std::string>* seen_;
};

// Stands for a progress display that either shows the outcome or declines to. The comma
// expressions store the call and then return shows_, and entryMain opens a dialog when that is
// false.
class FakeProgress : public ProgressUI {
 public:
  FakeProgress(bool shows, std::string* got) : shows_(shows), got_(got) {}
  bool done(const std::string& s) override { return *got_ = "Done|" + s, shows_; }
  bool fail(const std::string& m) override { return *got_ = "Fail|" + m, shows_; }
  void step(int, const std::string&, const std::string&) override {}

 private:
  bool shows_;
  std::string* got_;
};

// The entry point with recording collaborators, the executable placed in <home>/app.
struct Harness {
  test::TempHome home;
  // Initialized from home, so it must stay declared after it. The file itself is not created; only
  // its folder has to exist for the log.
  std::string exe = home.file("app/TolvanaInstaller");
  std::vector<std::string> dialogs;
  std::vector<std::string> calls;  // "ui|<batch>", "list|<url>", "run|<url>|<batch>"
  std::function<Status()> list = [] { return Status{}; };
  // By default the run succeeds with the summary "요약", no progress display and no error.
  std::function<RunOutcome(UI&, Logger&)> run = [](UI&, Logger&) { return RunOutcome{"요약", nullptr, {}}; };
  std::string out, err;

  Harness() { EXPECT_TRUE(mkdirAll(home.file("app"))); }

  // The lambdas keep a pointer to this harness, so it must outlive the result. They look up list
  // and run when called, so a test may replace those at any time before the run.
  EntryDeps deps() {
    EntryDeps d;
    d.platformUI = [this](bool batch) {
      calls.push_back(textf("ui|%v", batch));
      return std::make_unique<FakeUI>(&dialogs);
    };
    d.listTargets = [this](const std::string& url, Logger&) {
      calls.push_back("list|" + url);
      return list();
    };
    d.run = [this](const std::string& url, bool batch, UI& ui, Logger& lg) {
      calls.push_back(textf("run|%s|%v", url, batch));
      return run(ui, lg);
    };
    d.exePath = exe;
    return d;
  }

  // Puts the executable in front as argv[0] before taking pointers, since the insertion moves the
  // strings. The final null is not counted: main({"-list"}) passes argc 2 and three pointers. Both
  // out and err are replaced by each call, while calls and dialogs keep growing.
  int main(std::vector<std::string> args) {
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    test::StdioCapture io;
    int rc = entryMain(static_cast<int>(args.size()), argv.data(), deps());
    out = io.out();
    err = io.err();
    return rc;
  }

  std::string logPath() const { return home.file("app/TolvanaInstaller.log"); }
  std::string log() const { return test::slurp(logPath()); }
  std::string startLine() const { return textf("톨바나 설치 프로그램 시작 (%s/%s) %s\n", buildOS(), buildArch(), exe); }
};

// An outcome with an error and, optionally, the progress display that gets the first chance to
// show it.
RunOutcome failed(const std::string& msg, std::unique_ptr<ProgressUI> p = nullptr) {
  RunOutcome o;
  o.progress = std::move(p);
  o.error = Error(msg);
  return o;
}

TEST(Entry, BuildNames) {
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_STREQ(buildOS(), "linux");
  EXPECT_STREQ(buildArch(), "amd64");
#endif
}

// The valid -batch does not save the run: the unknown option after it ends parsing with status 2.
// Usage goes to standard error here but to standard output for -help, and neither case creates a
// UI or a log.
TEST(Entry, BadOptionAndHelp) {
  Harness h;
  EXPECT_EQ(h.main({"-batch", "-nope"}), 2);
  EXPECT_TRUE(h.err.starts_with("flag provided but not defined: -nope\nUsage of TolvanaInstaller:\n")) << h.err;
  EXPECT_EQ(h.out, "");
  EXPECT_EQ(h.main({"-help"}), 0);
  EXPECT_TRUE(h.out.starts_with("Usage of TolvanaInstaller:\n  -manifest string\n")) << h.out;
  EXPECT_TRUE(h.calls.empty());
  EXPECT_FALSE(exists(h.logPath()));
}

// Although -list is given too, no collaborator is called. Both folders that could take the log are
// checked, as is the preview folder, which must not be created.
TEST(Entry, PreviewWinsAndCreatesNoLog) {
  Harness h;
  EXPECT_EQ(h.main({"-preview", "pics", "-list"}), 1);
  EXPECT_EQ(h.out, "[실패] 창 미리보기는 윈도우에서만 만들 수 있습니다\n");
  EXPECT_TRUE(h.calls.empty());
  EXPECT_FALSE(exists(h.logPath()));
  EXPECT_FALSE(exists(h.home.tmp() + "/TolvanaInstaller.log"));
  EXPECT_FALSE(exists(h.home.file("app/pics")));
}

// Covers one and two dashes and the "=" form of a value. The UI is created even in list mode, but
// no dialog is shown.
TEST(Entry, ListMode) {
  Harness h;
  EXPECT_EQ(h.main({"-batch", "--list", "-manifest=http://x/m.json"}), 0);
  EXPECT_EQ(h.calls, (std::vector<std::string>{"ui|true", "list|http://x/m.json"}));
  EXPECT_EQ(h.log(), h.startLine());
  EXPECT_TRUE(h.dialogs.empty());

  Harness f;
  f.list = [] { return Status(fail("매니페스트를 받지 못했습니다")); };
  EXPECT_EQ(f.main({"-list"}), 1);
  // Standard output carries the logged start line and then the failure; the log comparison below
  // shows that the failure is not logged.
  EXPECT_EQ(f.out, f.startLine() + "[실패] 매니페스트를 받지 못했습니다\n");
  EXPECT_EQ(f.log(), f.startLine());
  EXPECT_TRUE(f.dialogs.empty());
}

// Crosses success and failure with no display, a display that declines and one that shows the
// outcome. The dialog is expected in the first two situations and absent in the third, while a
// failure is logged in all of them.
TEST(Entry, InstallOutcomes) {
  const std::string errDialog = "Error|설치 실패|다운로드 실패\n\n자세한 내용: TolvanaInstaller.log";
  struct Case {
    const char* name;
    bool fails;
    bool hasProgress;
    bool progressShows;
    int status;
    std::vector<std::string> dialogs;
    const char* progressCall;
  } cases[] = {
      {"error before a target", true, false, false, 1, {errDialog}, ""},
      {"error, bar does not show it", true, true, false, 1, {errDialog}, "Fail|다운로드 실패"},
      {"error shown by the display", true, true, true, 1, {}, "Fail|다운로드 실패"},
      {"success without display", false, false, false, 0, {"Info|설치 완료|요약"}, ""},
      {"success, bar does not show it", false, true, false, 0, {"Info|설치 완료|요약"}, "Done|요약"},
      {"success shown by the display", false, true, true, 0, {}, "Done|요약"},
  };
  for (const auto& c : cases) {
    Harness h;
    std::string progressCall;
    // Captures by reference, which holds because the case and progressCall both outlive the call
    // to h.main below.
    h.run = [&](UI&, Logger& lg) {
      lg.log("대상: 공식 런처 (/x)");
      std::unique_ptr<ProgressUI> p;
      if (c.hasProgress) p = std::make_unique<FakeProgress>(c.progressShows, &progressCall);
      if (c.fails) return failed("다운로드 실패", std::move(p));
      return RunOutcome{"요약", std::move(p), {}};
    };
    EXPECT_EQ(h.main({}), c.status) << c.name;
    EXPECT_EQ(h.dialogs, c.dialogs) << c.name;
    EXPECT_EQ(progressCall, c.progressCall) << c.name;
    EXPECT_EQ(h.log(), h.startLine() + "대상: 공식 런처 (/x)\n" + (c.fails ? "[실패] 다운로드 실패\n" : "")) << c.name;
  }
}

TEST(Entry, ArgumentsReachTheRun) {
  Harness h;
  EXPECT_EQ(h.main({}), 0);
  // Parsing stops at "extra", so -list is ignored and this is an ordinary batch run, as the
  // recorded calls show.
  EXPECT_EQ(h.main({"-batch", "extra", "-list"}), 0);  // options after a non-option are not seen
  EXPECT_EQ(h.main({"-manifest", "http://m/x.json", "-batch=false"}), 0);
  // Six entries from three runs of one harness: each run adds a "ui" line and then a "run" line.
  EXPECT_EQ(h.calls, (std::vector<std::string>{"ui|false", "run|" + defaultManifestURL() + "|false", "ui|true",
                                               "run|" + defaultManifestURL() + "|true", "ui|false",
                                               "run|http://m/x.json|false"}));
}

// Throws from the install run, from list mode and from the outcome dialog, plus a value that is no
// std::exception. Each must end with status 2, a crash line followed by a trace, and the crash
// dialog as the last one.
TEST(Entry, UnexpectedFailures) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void()> listThrows;
    std::function<RunOutcome()> run;
    const char* failure;
    size_t dialogsBefore;  // dialogs shown before the crash dialog
  } cases[] = {
      {"install run",
       {},
       nullptr,
       // A message of its own: each standard library words its exceptions differently.
       []() -> RunOutcome { throw std::out_of_range("position 5 is past the end"); },
       "position 5 is past the end",
       0},
      {"list mode", {"-list"}, [] { throw std::runtime_error("list boom"); }, nullptr, "list boom", 0},
      {"outcome dialog",
       {},
       nullptr,
       [] {
         // The summary "throw" makes FakeUI::info throw once the run itself has succeeded.
         return RunOutcome{"throw", nullptr, {}};
       },
       "dialog broke",
       1},
      {"not a std exception", {}, nullptr, []() -> RunOutcome { throw 42; }, "unknown exception of type int", 0},
  };
  for (const auto& c : cases) {
    Harness h;
    // The comma expression calls the throwing function; the Status after it only gives the lambda
    // its return type.
    if (c.listThrows) h.list = [&] { return c.listThrows(), Status{}; };
    if (c.run) h.run = [&](UI&, Logger&) { return c.run(); };
    EXPECT_EQ(h.main(c.args), 2) << c.name;
    std::string log = h.log();
    std::string head = h.startLine() + "[충돌] " + c.failure;
    ASSERT_TRUE(log.starts_with(head)) << c.name << "\n" << log;
    EXPECT_GT(log.size(), head.size() + 10) << c.name;  // the stack trace follows
    ASSERT_EQ(h.dialogs.size(), c.dialogsBefore + 1) << c.name;
    EXPECT_EQ(h.dialogs.back(), "Error|설치 프로그램 오류|" + crashMessage(h.logPath())) << c.name;
    EXPECT_TRUE(h.out.starts_with(head)) << c.name;
  }
}

TEST(Entry, CrashDialogWithoutLogFile) {
  EXPECT_EQ(crashMessage("/a/TolvanaInstaller.log"),
            "예상하지 못한 문제로 설치 프로그램을 종료합니다.\n\n아래 파일을 운영진에게 보내 주시면 원인을 "
            "확인하겠습니다.\n/a/TolvanaInstaller.log");
  Harness h;
  // A folder with the log's name cannot be opened for writing. Blocking both candidate places
  // leaves the logger without a file and with an empty path, so the dialog names the usual place
  // instead.
  ASSERT_TRUE(mkdirAll(h.logPath()));
  ASSERT_TRUE(mkdirAll(h.home.tmp() + "/TolvanaInstaller.log"));
  h.run = [](UI&, Logger&) -> RunOutcome { throw std::runtime_error("boom"); };
  EXPECT_EQ(h.main({}), 2);
  EXPECT_TRUE(h.out.starts_with(h.startLine() + "[충돌] boom\n")) << h.out;
  ASSERT_EQ(h.dialogs.size(), 1u);
  EXPECT_TRUE(h.dialogs[0].ends_with("원인을 확인하겠습니다.\n설치 프로그램이 있는 폴더의 TolvanaInstaller.log"));
}

TEST(EntryDeathTest, FatalSignalWritesTheCrashLine) {
  Harness h;
  h.run = [](UI&, Logger&) -> RunOutcome {
    std::raise(SIGSEGV);
    return {};
  };
  EntryDeps d = h.deps();
  std::string exe = h.exe;
  char* argv[] = {exe.data(), nullptr};
  // The statement runs in a child process, which the handler ends with status 2. The log is a file
  // on disk, so the parent can read it afterwards.
  EXPECT_EXIT(entryMain(1, argv, d), ::testing::ExitedWithCode(2), "");
  std::string log = h.log();
  EXPECT_TRUE(log.starts_with(h.startLine() + "[충돌] signal SIGSEGV: segmentation violation\n")) << log;
  // The crash line takes 48 bytes with its line break, so more than 60 beyond the start line means
  // that stack frames were written as well.
  EXPECT_GT(log.size(), h.startLine().size() + 60);
}

}  // namespace
}  // namespace tolvana
