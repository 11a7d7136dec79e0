/*
 * Checks the terminal dialogs and the line reader beneath them. Most tests feed text in through
 * StdioCapture, call a ConsoleUI and compare its answer or the captured output; the last one reads
 * from a pipe directly. The listing and prompt constants depend on threeRows and on a default
 * index of 1, so they have to change together.
 */
#include "ui/console.h"

#include <gtest/gtest.h>

#include "support/stdio_capture.h"
#include "ui/dialogs.h"

namespace tolvana {
namespace {

std::vector<ChoiceItem> threeRows() {
  std::vector<ChoiceItem> rows(3);
  rows[0].title = "공식 런처";
  rows[0].sub = "톨바나";
  rows[1].title = "Prism";  // empty Sub: "Prism — "
  rows[2].title = "막힌 런처";
  rows[2].disabled = true;
  // The override is printed in place of the text built from title and sub.
  rows[2].plainOverride = "막힌 런처 — 다른 마크 버전";
  return rows;
}

const char* kListing =
    "[톨바나 설치] 사용하는 런처를 선택해 주세요\n"
    "  1) 공식 런처 — 톨바나\n"
    "  2) Prism — \n"
    "  3) 막힌 런처 — 다른 마크 버전\n";
// Numbers on screen start at 1, so the default index 1 appears as 2.
const char* kPrompt = "번호 입력 (1-3, 엔터=2, 0=취소): ";
const char* kWrong = "  잘못 입력하셨습니다.\n";

TEST(ConsoleUI, ChooseAnswers) {
  // Index counts from 0, so the input 3 gives 2. A cancel also carries index 0, and only confirmed
  // tells it from the first row. The long row of nines does not fit a long long, so it counts as a
  // wrong answer.
  struct Case {
    const char* input;
    int index;
    bool confirmed;
    bool ended;
    int wrong;  // "잘못 입력하셨습니다." lines before the answer
  } cases[] = {
      {"\n", 1, true, false, 0},
      {"  \t\n", 1, true, false, 0},
      {"0\n", 0, false, false, 0},
      {"+0\n", 0, false, false, 0},
      {"4\n-1\nabc\n3\n", 2, true, false, 3},  // the disabled row can be chosen
      {" 1 \r\n", 0, true, false, 0},
      {"99999999999999999999999\n1\n", 0, true, false, 1},
      {"", 1, true, true, 0},    // closed input: the default
      {"3", 2, true, false, 0},  // text before the end of input counts as the line
      {"x", 1, true, true, 1},   // and the end of input after a wrong answer
  };
  for (const auto& c : cases) {
    ChoiceAnswer a;
    std::string out;
    {
      // The capture ends with this block, before the checks below, whose failure messages also go
      // to standard output.
      test::StdioCapture io(c.input);
      a = newConsoleUI()->choose("톨바나 설치", "사용하는 런처를 선택해 주세요", threeRows(), 1);
      out = io.out();
    }
    EXPECT_EQ(a.index, c.index) << c.input;
    EXPECT_EQ(a.confirmed, c.confirmed) << c.input;
    EXPECT_EQ(a.inputEnded, c.ended) << c.input;
    std::string want = std::string(kListing) + kPrompt;
    // A wrong answer repeats the prompt but not the listing.
    for (int i = 0; i < c.wrong; ++i) want += std::string(kWrong) + kPrompt;
    EXPECT_EQ(out, want) << c.input;
  }
}

TEST(ConsoleUI, DefaultIsReturnedUnchecked) {
  test::StdioCapture io("\n");
  // Index 7 lies outside the three rows and still comes back as confirmed, so the range check is
  // left to the caller, as in chooseTargetUI.
  ChoiceAnswer a = newConsoleUI()->choose("t", "m", threeRows(), 7);
  EXPECT_EQ(a.index, 7);
  EXPECT_TRUE(a.confirmed);
  EXPECT_NE(io.out().find("(1-3, 엔터=8, 0=취소)"), std::string::npos);
}

// Answers given ahead of the questions each reach their own question, in order.
TEST(ConsoleUI, TypedAheadAnswersKeepTheirOrder) {
  ChoiceAnswer first, second;
  FolderAnswer folder, none;
  std::string out;
  {
    // The second question consumes two lines, since "nope" is refused and 1 follows. The path goes
    // to the folder question, and the last question finds the input at its end.
    test::StdioCapture io("3\nnope\n1\n  /Users/me/game dir  \n");
    auto ui = newConsoleUI();
    first = ui->choose("t", "m", threeRows(), 0);
    second = ui->choose("t", "m", threeRows(), 0);
    folder = ui->askFolder("톨바나 설치", "게임 폴더를 알려 주세요.");
    none = ui->askFolder("톨바나 설치", "again");
    out = io.out();
  }
  EXPECT_EQ(first.index, 2);
  EXPECT_EQ(second.index, 0);
  EXPECT_TRUE(second.confirmed);
  EXPECT_FALSE(second.inputEnded);
  EXPECT_TRUE(folder.confirmed);
  EXPECT_EQ(folder.folder, "/Users/me/game dir");
  EXPECT_FALSE(none.confirmed);  // end of input
  EXPECT_EQ(none.folder, "");
  EXPECT_NE(out.find("[톨바나 설치]\n게임 폴더를 알려 주세요.\n게임 폴더 경로 (그냥 엔터 = 취소): "),
            std::string::npos);
}

TEST(ConsoleUI, AskFolderBlankIsCancelled) {
  for (const char* input : {"   \n", "\n"}) {
    test::StdioCapture io(input);
    FolderAnswer a = newConsoleUI()->askFolder("t", "m");
    EXPECT_FALSE(a.confirmed) << input;
    EXPECT_EQ(a.folder, "");
  }
}

TEST(ConsoleUI, MessagesOnStandardOutput) {
  std::string out;
  {
    test::StdioCapture io;
    auto ui = newConsoleUI();
    ui->error("설치 실패", "첫 줄\n둘째 줄");
    ui->info("설치 완료", "끝");
    out = io.out();
  }
  EXPECT_EQ(out, "[오류: 설치 실패]\n첫 줄\n둘째 줄\n[설치 완료]\n끝\n");
}

TEST(ConsoleUI, ReadInputLineTakesOneLine) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "a\nbc\nd", 6), 6);
  // Without this close, the reads for l3 and l4 would wait for more data instead of meeting the
  // end of input.
  close(p[1]);
  // The declarators are evaluated from left to right, so l1 to l4 receive successive lines.
  InputLine l1 = readInputLine(p[0]), l2 = readInputLine(p[0]), l3 = readInputLine(p[0]), l4 = readInputLine(p[0]);
  close(p[0]);
  EXPECT_EQ(l1.text, "a");
  EXPECT_FALSE(l1.ended);
  EXPECT_EQ(l2.text, "bc");
  EXPECT_EQ(l3.text, "d");
  EXPECT_TRUE(l3.ended);
  EXPECT_EQ(l4.text, "");
  EXPECT_TRUE(l4.ended);
}

}  // namespace
}  // namespace tolvana
