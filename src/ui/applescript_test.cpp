/*
 * Drives MacUI through a fake osascript placed first on PATH. It records the arguments and script
 * of each call and replies from files numbered by call, so a test prepares its answers first and
 * then makes the calls in the same order. StdioCapture supplies terminal input and collects
 * terminal output, which shows whether a call went to the fallback. The expected scripts are
 * compared as whole texts, so a change of wording in the dialogs has to be made here too.
 */
#include "ui/applescript.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/files.h"
#include "support/fake_osascript.h"
#include "support/stdio_capture.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

class FakeOsascript : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = home_.file("bin");
    ASSERT_TRUE(mkdirAll(bin_));
    ASSERT_TRUE(test::writeFakeOsascript(bin_));  // answers from out.n, err.n, status.n
    // PATH is copied into a string before setenv, which may make the pointer from getenv invalid.
    // TearDown needs the old value, since the environment is shared by all tests in the process.
    const char* p = std::getenv("PATH");
    oldPath_ = p ? p : "";
    setenv("PATH", (bin_ + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  // The answer of call n.
  void answer(int n, const std::string& out, int status = 0, const std::string& err = "") {
    // Calls are numbered from 1. The status and error files are written only when they differ from
    // success; a call without any prepared answer ends with status 0.
    home_.write("bin/out." + std::to_string(n), out);
    if (status) home_.write("bin/status." + std::to_string(n), std::to_string(status));
    if (!err.empty()) home_.write("bin/err." + std::to_string(n), err);
  }
  std::string script(int n) { return home_.read("bin/script." + std::to_string(n)); }
  // The count file does not exist before the first call, which stands for 0.
  int calls() { return exists(bin_ + "/count") ? std::atoi(home_.read("bin/count").c_str()) : 0; }
  std::unique_ptr<UI> ui() { return platformUI(false); }

  test::TempHome home_;
  std::string bin_, oldPath_;
};

const char* kCancelled = "0:201: execution error: User canceled. (-128)\n";

// The rows show plainOverride; the title "x" is filler and would appear in the script if the
// override were ignored.
std::vector<ChoiceItem> rows(std::initializer_list<const char*> plains) {
  std::vector<ChoiceItem> out;
  for (const char* p : plains) {
    ChoiceItem it;
    it.title = "x";
    it.plainOverride = p;
    out.push_back(it);
  }
  return out;
}

TEST(OsaEscape, Replacements) {
  // CR LF turns into a backslash and an n, while the single CR between d and e simply vanishes and
  // joins them.
  EXPECT_EQ(osaEscape("a\"b\\c\r\nd\re"), "a\\\"b\\\\c\\nde");
  EXPECT_EQ(osaEscape("톨바나"), "톨바나");
}

TEST_F(FakeOsascript, PlatformUIChoice) {
  EXPECT_NE(dynamic_cast<MacUI*>(platformUI(false).get()), nullptr);
  EXPECT_EQ(dynamic_cast<MacUI*>(platformUI(true).get()), nullptr);
  // TearDown puts the old PATH back. The count of 0 at the end shows that choosing the
  // implementation only looks for osascript and never runs it.
  setenv("PATH", home_.tmp().c_str(), 1);  // no osascript there
  EXPECT_EQ(dynamic_cast<MacUI*>(platformUI(false).get()), nullptr);
  EXPECT_EQ(calls(), 0);
}

TEST_F(FakeOsascript, MessageDialogsEscapeTheirTexts) {
  {
    test::StdioCapture io;
    auto u = ui();
    u->info("설치 \"완료\"", "say \"hi\" C:\\x\r\nnext");
    u->error("설치 실패", "오류\n\n자세한 내용: TolvanaInstaller.log");
    EXPECT_EQ(io.out(), "");  // no terminal fall-back
  }
  // Two arguments, "-e" and the script; the program name is not counted.
  EXPECT_EQ(home_.read("bin/argc.1"), "2\n");
  EXPECT_EQ(home_.read("bin/arg1.1"), "-e");
  EXPECT_EQ(script(1),
            "display dialog \"say \\\"hi\\\" C:\\\\x\\nnext\" with title \"설치 \\\"완료\\\"\" buttons {\"확인\"} "
            "default button \"확인\" with icon note");
  EXPECT_EQ(script(2),
            "display dialog \"오류\\n\\n자세한 내용: TolvanaInstaller.log\" with title \"설치 실패\" buttons "
            "{\"확인\"} default button \"확인\" with icon stop");
}

TEST_F(FakeOsascript, FailedDialogFallsBackForThatCallOnly) {
  // Only call 1 is told to fail. Call 2 has no prepared answer and so succeeds, which leaves just
  // the first message in the terminal output.
  answer(1, "", 1);
  std::string out;
  {
    test::StdioCapture io;
    auto u = ui();
    u->error("설치 실패", "메시지");
    u->info("설치 완료", "요약");  // osascript works again
    out = io.out();
  }
  EXPECT_EQ(out, "[오류: 설치 실패]\n메시지\n");
  EXPECT_EQ(calls(), 2);
}

TEST_F(FakeOsascript, ChooseScriptAndAnswers) {
  answer(1, "2\n");
  auto u = ui();
  // The default 7 lies outside three rows and becomes item 1 in the script. The answer "2" counts
  // from 0 and so means the third row.
  ChoiceAnswer a = u->choose("톨바나 \"설치\"", "고르세요\n", rows({"같은 줄", "같은 줄", "a\\b"}), 7);
  EXPECT_TRUE(a.confirmed);
  EXPECT_EQ(a.index, 2);
  EXPECT_EQ(script(1),
            "set opts to {\"1. 같은 줄\",\"2. 같은 줄\",\"3. a\\\\b\"}\n"
            "set r to choose from list opts with title \"톨바나 \\\"설치\\\"\" with prompt \"고르세요\\n\" "
            "default items {item 1 of opts}\n"
            "if r is false then\n\treturn \"-1\"\nelse\n\trepeat with i from 1 to count of opts\n"
            "\t\tif (item i of opts) is (item 1 of r) then return (i - 1) as string\n\tend repeat\nend if\n"
            "return \"-1\"");

  struct Case {
    const char* out;
    bool confirmed;
    int index;
  } cases[] = {{" 0 \n", true, 0}, {"-1\n", false, 0}, {"3\n", false, 0}, {"abc\n", false, 0}, {"\n", false, 0}};
  // Call 1 was used above, so the answers of the loop start at 2.
  int n = 2;
  for (const auto& c : cases) {
    answer(n++, c.out);
    std::string out;
    ChoiceAnswer r;
    {
      test::StdioCapture io;
      r = u->choose("t", "m", rows({"a", "b", "c"}), 1);
      out = io.out();
    }
    EXPECT_EQ(r.confirmed, c.confirmed) << c.out;
    if (c.confirmed) {
      // The index means something only in a confirmed answer, so it is not compared for the
      // others.
      EXPECT_EQ(r.index, c.index) << c.out;
    }
    EXPECT_EQ(out, "") << c.out;  // the list's own cancel is not a failure
  }
  // Call 2 passed the valid default 1, which is item 2 in AppleScript's counting.
  EXPECT_NE(script(2).find("default items {item 2 of opts}"), std::string::npos);
}

TEST_F(FakeOsascript, ChooseFallsBackWithTheCorrectedDefault) {
  answer(1, "", 1);
  answer(2, "1\n");
  ChoiceAnswer first, second;
  std::string out;
  {
    // The single empty line is the player pressing Enter in the terminal list. The default -3 was
    // corrected to 0 before the fallback got it, so the prompt offers 엔터=1 and the answer is index
    // 0.
    test::StdioCapture io("\n");
    auto u = ui();
    first = u->choose("t", "m", rows({"a", "b"}), -3);
    second = u->choose("t", "m", rows({"a", "b"}), 0);
    out = io.out();
  }
  EXPECT_TRUE(first.confirmed);
  EXPECT_EQ(first.index, 0);
  EXPECT_EQ(out, "[t] m\n  1) a\n  2) b\n번호 입력 (1-2, 엔터=1, 0=취소): ");
  EXPECT_TRUE(second.confirmed);
  EXPECT_EQ(second.index, 1);
  EXPECT_EQ(calls(), 2);
}

TEST_F(FakeOsascript, AskFolder) {
  answer(1, "/Users/me/Library/Application Support/minecraft/\n");
  answer(2, "", 1, kCancelled);  // cancelled in the dialog or the folder chooser
  answer(3, "  \n");   // "확인" with an empty field
  answer(4, "", 134);  // osascript broke: the terminal asks
  FolderAnswer a1, a2, a3, a4;
  std::string out;
  {
    test::StdioCapture io("/srv/game\n");
    auto u = ui();
    a1 = u->askFolder("톨바나 설치", "게임 폴더를 \"알려\" 주세요.\n예)  /Users");
    a2 = u->askFolder("t", "m");
    a3 = u->askFolder("t", "m");
    // Checked before the fourth call: neither the chosen folder, the cancel nor the empty field
    // may open the terminal question.
    EXPECT_EQ(io.out(), "");
    a4 = u->askFolder("t", "m");
    out = io.out();
  }
  EXPECT_TRUE(a1.confirmed);
  EXPECT_EQ(a1.folder, "/Users/me/Library/Application Support/minecraft/");
  EXPECT_FALSE(a2.confirmed);
  EXPECT_FALSE(a3.confirmed);
  EXPECT_TRUE(a4.confirmed);
  EXPECT_EQ(a4.folder, "/srv/game");
  EXPECT_EQ(out, "[t]\nm\n게임 폴더 경로 (그냥 엔터 = 취소): ");
  EXPECT_EQ(script(1),
            "activate\nset r to display dialog \"게임 폴더를 \\\"알려\\\" 주세요.\\n예)  /Users\" with title "
            "\"톨바나 설치\" default answer \"\" buttons {\"취소\",\"폴더 찾기\",\"확인\"} default button \"확인\" "
            "cancel button \"취소\"\n"
            "if button returned of r is \"폴더 찾기\" then\n\tset f to choose folder with prompt \"게임 폴더를 "
            "선택해 주세요\"\n\treturn POSIX path of f\nend if\nreturn text returned of r");
}

// Exit status 1 is a cancel only with the cancel code; any other error of that status (no
// dialog may be shown in this session, a script error) hands the call to the terminal.
TEST_F(FakeOsascript, OnlyTheCancelCodeIsACancel) {
  struct Case {
    const char* err;
    bool cancelled;
  } cases[] = {
      {kCancelled, true},
      {"0:12: execution error: 사용자가 취소했습니다. (-128)\n", true},
      {"0:57: execution error: No user interaction allowed. (-1713)\n", false},
      {"0:88: syntax error: Expected end of line. (-2741)\n", false},
      {"", false},
  };
  // Each round makes two calls and the fake's counter runs on, so round one uses answers 1 and 2,
  // round two 3 and 4, up to 10.
  int n = 0;
  for (const auto& c : cases) {
    answer(++n, "", 1, c.err);  // the folder dialog
    answer(++n, "", 1, c.err);  // the yes/no dialog
    FolderAnswer folder;
    bool yes = false;
    std::string out;
    {
      // One input line for each of the two terminal questions. After a cancel both stay unread,
      // and the results are an unconfirmed folder and false.
      test::StdioCapture io("/srv/game\ny\n");
      auto u = ui();
      folder = u->askFolder("t", "m");
      yes = u->confirm("t", "m");
      out = io.out();
    }
    EXPECT_EQ(folder.confirmed, !c.cancelled) << c.err;
    EXPECT_EQ(folder.folder, c.cancelled ? "" : "/srv/game") << c.err;
    EXPECT_EQ(yes, !c.cancelled) << c.err;
    // Terminal output must be empty exactly when the call was cancelled.
    EXPECT_EQ(out.empty(), c.cancelled) << c.err << out;
  }
}

TEST_F(FakeOsascript, OsascriptGoneAfterStartFallsBack) {
  // The object is created while osascript is still on PATH, so it is a MacUI; removing the program
  // afterwards makes the start itself fail, not the script.
  auto u = ui();
  ASSERT_TRUE(removeFile(bin_ + "/osascript"));
  std::string out;
  FolderAnswer a;
  {
    // The input is at its end at once, which the terminal question takes as no answer, so the
    // folder stays unconfirmed.
    test::StdioCapture io("");
    u->info("설치 완료", "요약");
    a = u->askFolder("t", "m");
    out = io.out();
  }
  EXPECT_EQ(out, "[설치 완료]\n요약\n[t]\nm\n게임 폴더 경로 (그냥 엔터 = 취소): ");
  EXPECT_FALSE(a.confirmed);
}

}  // namespace
}  // namespace tolvana
