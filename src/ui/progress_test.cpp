#include "ui/progress.h"

#include <gtest/gtest.h>

#include "support/stdio_capture.h"
#include "ui/console.h"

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

// A log line between two steps: on a terminal it goes on its own line above the bar, which is
// cleared first and redrawn under it; elsewhere the bytes stay those of the plain steps.
TEST(Progress, LogLinesBetweenSteps) {
  const std::string b1 = bar(7, " 30", "파일 설치"), b2 = bar(9, " 40", "파일 설치");
  const size_t len = 1 + 5 + 24 + 4 + 1 + 4 + 2 + 5;
  const std::string e = "\r\x1b[2K";  // erases the row
  auto nw = [](const std::string& line) { return "\x1b[?7l" + line + "\x1b[?7h"; };  // drawn without line wrap
  const std::string doneLine = "\r" + std::string(len, ' ') + "\r\x1b[32m" + cells("█", 24) + " 100%  완료\x1b[0m\n";
  struct Case {
    bool terminal;
    std::string want;
  } cases[] = {
      {false, "before\n" + b1 + "one\n" + b2 + "two\nthree\n" + doneLine + "after\n"},
      {true, "before\n" + e + nw(b1) + e + "one\n" + nw(b1) + e + nw(b2) + e + "two\nthree\n" + nw(b2) +
                 nw(e + doneLine) + "after\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    {
      test::StdioCapture io;
      ProgressOptions o;
      o.terminal = c.terminal;
      writeStdoutLines("before\n");
      auto p = newProgress(o);
      p->step(30, "파일 설치", "");
      writeStdoutLines("one\n");
      p->step(40, "파일 설치", "");
      writeStdoutLines("two\nthree\n");
      p->done("");
      writeStdoutLines("after\n");
      EXPECT_FALSE(liveLineShown());
      out = io.out();
    }
    EXPECT_EQ(out, c.want) << c.terminal;
  }
}

TEST(Progress, TransferDetail) {
  const int64_t mb = 1000000;
  struct Case {
    TransferProgress t;
    double rate;
    const char* want;
  } cases[] = {
      {{"mods/big.jar", 12'340'000, 36'700'000, 1}, 5.2 * mb, "mods/big.jar 12.3 / 36.7 MB · 5.2 MB/s"},
      {{"mods/big.jar", 0, 2 * mb, 1}, -1, "mods/big.jar 0.0 / 2.0 MB"},
      {{"mods/a.jar", 1'050'000, 0, 1}, 850'400, "mods/a.jar 1.1 MB · 850 kB/s"},
      {{"mods/a.jar", 3 * mb, 9'960'000, 3}, 12.04 * mb, "mods/a.jar 외 2개 3.0 / 10.0 MB · 12.0 MB/s"},
      {{"x", 1234 * mb, 2000 * mb, 2}, 0, "x 외 1개 1234.0 / 2000.0 MB · 0 kB/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(transferDetail(c.t, c.rate), c.want);
}

// Byte progress on a terminal: redrawn at most every 100 ms of the display's clock, the rate
// over the last two seconds, small transfers and the end of the transfers bring back the step.
TEST(Progress, TransferRedrawsOnATerminalOnly) {
  using Ms = std::chrono::milliseconds;
  const std::chrono::steady_clock::time_point t0{};
  auto clock = t0;
  const int64_t mib = 1 << 20;
  struct Call {
    int atMs;
    TransferProgress t;
  } calls[] = {
      {0, {"mods/small.jar", 1000, mib, 1}},          // not over 1 MiB: nothing
      {0, {"mods/big.jar", 0, 8'000'000, 1}},         // drawn, no rate yet
      {50, {"mods/big.jar", 500'000, 8'000'000, 1}},  // too soon
      {100, {"mods/big.jar", 1'000'000, 8'000'000, 1}},
      {150, {"mods/big.jar", 1'500'000, 8'000'000, 1}},  // too soon
      {1000, {"mods/big.jar", 4'000'000, 8'000'000, 1}},
      {3000, {"mods/big.jar", 8'000'000, 8'000'000, 1}},  // window from 1000 ms: 2 MB/s
      {3050, {"", 0, 0, 0}},                              // nothing in flight: the step again
  };
  const std::string step = bar(12, " 50", "파일 설치 ·   설치     mods/a.jar");
  auto bytes = [&](const std::string& d) { return bar(12, " 50", "파일 설치 · " + d); };
  std::vector<std::string> drawn = {
      step,
      bytes("mods/big.jar 0.0 / 8.0 MB"),
      bytes("mods/big.jar 1.0 / 8.0 MB · 10.0 MB/s"),
      bytes("mods/big.jar 4.0 / 8.0 MB · 4.0 MB/s"),
      bytes("mods/big.jar 8.0 / 8.0 MB · 2.0 MB/s"),
      step,
  };
  for (bool terminal : {false, true}) {
    std::string out;
    {
      test::StdioCapture io;
      ProgressOptions o;
      o.terminal = terminal;
      o.now = [&] { return clock; };
      auto p = newProgress(o);
      p->step(50, "파일 설치", "  설치     mods/a.jar");
      TransferFn fn = transferFnOf(*p);
      for (const auto& c : calls) {
        clock = t0 + Ms(c.atMs);
        fn(c.t);
      }
      out = io.out();
    }
    if (!terminal) {
      EXPECT_EQ(out, step);
      continue;
    }
    ASSERT_TRUE(out.starts_with("\r\x1b[2K\x1b[?7l")) << out;
    // Each line is padded to the longest before it; compare without the padding.
    std::vector<std::string> got;
    size_t i = 0;
    while ((i = out.find("\r\x1b[36m", i)) != std::string::npos) {
      size_t next = out.find("\r\x1b[36m", i + 1);
      std::string line = out.substr(i, next == std::string::npos ? std::string::npos : next - i);
      if (line.ends_with("\r\x1b[2K\x1b[?7l")) line.resize(line.size() - 10);  // the next draw's erase
      if (line.ends_with("\x1b[?7h")) line.resize(line.size() - 5);
      while (line.ends_with(' ')) line.pop_back();
      got.push_back(line);
      i = i + 1;
    }
    EXPECT_EQ(got, drawn);
  }
}

}  // namespace
}  // namespace tolvana
