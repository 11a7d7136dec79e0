#include "ui/progress.h"

#include <gtest/gtest.h>

#include "support/stdio_capture.h"

namespace tolvana {
namespace {

std::string cells(const char* c, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += c;
  return s;
}

std::string bar(int full, const std::string& pct, const std::string& rest) {
  return "\r\x1b[36m" + cells("█", full) + cells("░", 24 - full) + "\x1b[0m " + pct + "%  " + rest;
}

TEST(Progress, BarLines) {
  struct Case {
    int p;
    int full;
    const char* pct;
  } cases[] = {{0, 0, "  0"}, {5, 1, "  5"}, {10, 2, " 10"}, {92, 22, " 92"}, {100, 24, "100"}};
  for (const auto& c : cases) {
    std::string out;
    {
      test::StdioCapture io;
      newProgress()->step(c.p, "파일 설치", "");
      out = io.out();
    }
    EXPECT_EQ(out, bar(c.full, c.pct, "파일 설치")) << c.p;
  }
}

TEST(Progress, DetailAndPaddingOfShorterLines) {
  std::string out;
  {
    test::StdioCapture io;
    auto p = newProgress();
    p->step(30, "파일 설치", "  설치     mods/a.jar");
    p->step(40, "확인", "");
    p->step(50, "확인", "");  // still padded: the last line as written was the long one
    EXPECT_FALSE(p->done("요약"));
    out = io.out();
  }
  std::string first = bar(7, " 30", "파일 설치 ·   설치     mods/a.jar");
  // Code points: CR, ESC[36m (5), 24 cells, ESC[0m (4), " ", "%3d%", two spaces, the texts.
  const size_t firstLen = 1 + 5 + 24 + 4 + 1 + 4 + 2 + 5 + 3 + 19;
  const size_t secondLen = 1 + 5 + 24 + 4 + 1 + 4 + 2 + 2;
  std::string want = first + bar(9, " 40", "확인") + std::string(firstLen - secondLen, ' ') + bar(12, " 50", "확인") +
                     std::string(firstLen - secondLen, ' ') + "\r" + std::string(firstLen, ' ') + "\r" + "\x1b[32m" +
                     cells("█", 24) + " 100%  완료\x1b[0m\n";
  EXPECT_EQ(out, want);
}

TEST(Progress, FailWritesALineBreak) {
  std::string out;
  bool shown = true;
  {
    test::StdioCapture io;
    auto p = newProgress();
    p->step(10, "a", "");
    shown = p->fail("실패");
    out = io.out();
  }
  EXPECT_FALSE(shown);
  EXPECT_EQ(out, bar(2, " 10", "a") + "\n");
}

TEST(Progress, DoneWithoutSteps) {
  std::string out;
  {
    test::StdioCapture io;
    EXPECT_FALSE(newProgress()->done(""));
    out = io.out();
  }
  EXPECT_EQ(out, "\r\r\x1b[32m" + cells("█", 24) + " 100%  완료\x1b[0m\n");
}

}  // namespace
}  // namespace tolvana
