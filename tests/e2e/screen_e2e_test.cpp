// A whole install on a real terminal (a tmux pane) and through a pipe: on the terminal every
// row of the screen is a log line or the progress bar, never both, and a large download that
// arrives slowly shows its bytes in the bar; through a pipe the output is the plain steps.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "base/files.h"
#include "support/e2e.h"
#include "support/tmux_screen.h"

namespace tolvana::test {
namespace {

const std::string kDone = "████████████████████████ 100%  완료";
const char* const kStages[] = {"설치를 준비하고 있습니다",
                               "실행 중이던 게임을 닫았습니다",
                               "게임 실행 환경을 준비하고 있습니다",
                               "필요한 파일을 설치하고 있습니다",
                               "서버 목록에 톨바나를 추가하는 중입니다",
                               "마무리 정리 중입니다",
                               "설치된 파일을 확인하고 있습니다",
                               "끝났습니다"};
const std::regex kBarHead("^(?:█|░){24} [ 0-9]{2}[0-9]%  ");
// The first file in flight names the row, with how many more are in flight beside it.
const std::regex kBytes(R"(^mods/[a-z0-9.-]+\.jar( 외 [0-9]+개)? [0-9]+\.[0-9] / 3\.[0-9] MB( · [0-9.]+ (MB|kB)/s)?$)");

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t k = text.find('\n', i);
    if (k == std::string::npos) k = text.size();
    out.push_back(text.substr(i, k - i));
    i = k + 1;
  }
  return out;
}

// A bar row: the cells, the percentage, one stage, and nothing or " · " and a detail that is a
// whole log line or the byte progress of the large file.
bool isBar(const std::string& row, const std::set<std::string>& logLines, bool* bytes) {
  std::smatch m;
  if (!std::regex_search(row, m, kBarHead)) return false;
  std::string rest = row.substr(static_cast<size_t>(m.length(0)));
  for (const char* stage : kStages) {
    if (!rest.starts_with(stage)) continue;
    std::string tail = rest.substr(std::string(stage).size());
    if (tail.empty()) return true;
    if (!tail.starts_with(" · ")) continue;
    std::string detail = tail.substr(std::string(" · ").size());
    *bytes = std::regex_match(detail, kBytes);
    return *bytes || logLines.count(detail) > 0;
  }
  return false;
}

class ScreenE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha", "1")},
                     {"mods/big.jar", fabricJar("big", noise(3'100'000))},
                     {"config/a.txt", "a"},
                     {"config/b.txt", "b"}};
    t_.pack.publish();
    big_ = t_.pack.files[1].content;
  }
  std::map<std::string, std::string> env() const {
    return {{"TOLVANA_FABRIC_META", t_.pack.base()},
            {"TOLVANA_MODRINTH_API", t_.pack.base() + "/modrinth"},
            {"HOME", t_.home.path()},
            {"TMPDIR", t_.home.tmp()},
            {"PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
            {"LANG", "C.UTF-8"}};
  }
  std::vector<std::string> args() const { return {"-manifest", t_.pack.manifestURL(), "-batch"}; }
  E2E t_;
  std::string big_;
};

TEST_F(ScreenE2E, TerminalRowsAreLogLinesOrTheBar) {
  // About 4 s for the large file: pieces of 80 KiB every 100 ms.
  t_.pack.http().trickle("/files/mods/big.jar", big_, 80 * 1024, 100);
  TmuxScreen screen(t_.home.file(""), 300, 60);
  screen.start(t_.exe, args(), env());

  std::set<std::string> byteRows;
  std::vector<std::vector<std::string>> shots;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !screen.exitStatus() && std::chrono::steady_clock::now() < end;) {
    shots.push_back(screen.lines());
    if (!shots.back().empty() && shots.back().back().find("mods/big.jar ") != std::string::npos)
      byteRows.insert(shots.back().back());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(screen.wait(5), 0);
  const std::vector<std::string> log = splitLines(t_.log());
  const std::set<std::string> logLines(log.begin(), log.end());

  // While the run goes on: every row above the last is a log line; the last is one or the bar.
  // The outcome after the green line is not the run's.
  for (auto rows : shots) {
    if (auto done = std::find(rows.begin(), rows.end(), kDone); done != rows.end()) rows.erase(done, rows.end());
    for (size_t i = 0; i < rows.size(); ++i) {
      bool bytes = false;
      bool last = i + 1 == rows.size();
      EXPECT_TRUE(logLines.count(rows[i]) || (last && isBar(rows[i], logLines, &bytes)))
          << "row " << i << ": " << rows[i];
    }
  }
  // The byte progress of the large file showed at least twice, and only there.
  int withBytes = 0;
  for (const auto& row : byteRows) {
    bool bytes = false;
    EXPECT_TRUE(isBar(row, logLines, &bytes)) << row;
    withBytes += bytes;
  }
  EXPECT_GE(withBytes, 2);
  EXPECT_EQ(t_.log().find(" MB"), std::string::npos);

  // At the end: the log lines in order, the green line in the bar's place, then the summary.
  std::vector<std::string> rows = screen.lines();
  ASSERT_GT(rows.size(), log.size());
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + static_cast<long>(log.size())), log);
  EXPECT_EQ(rows[log.size()], kDone);
  EXPECT_EQ(rows[log.size() + 1], "[설치 완료]");
  EXPECT_EQ(slurp(t_.gameDir() + "/mods/big.jar"), big_);
}

// On a terminal narrower than the bar the bar is cut at the edge instead of wrapping: no row of
// an earlier bar is left behind, only wrapped log lines take more than one row.
TEST_F(ScreenE2E, NarrowTerminalCutsTheBar) {
  t_.pack.http().trickle("/files/mods/big.jar", big_, 256 * 1024, 100);
  TmuxScreen screen(t_.home.file(""), 80, 40);
  screen.start(t_.exe, args(), env());
  std::vector<std::vector<std::string>> shots;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !screen.exitStatus() && std::chrono::steady_clock::now() < end;) {
    shots.push_back(screen.lines(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(screen.wait(5), 0);
  const std::vector<std::string> log = splitLines(t_.log());
  const std::set<std::string> logLines(log.begin(), log.end());
  int bars = 0;
  for (auto rows : shots) {
    if (auto done = std::find(rows.begin(), rows.end(), kDone); done != rows.end()) rows.erase(done, rows.end());
    for (size_t i = 0; i < rows.size(); ++i) {
      const bool bar = std::regex_search(rows[i], kBarHead);
      bars += bar;
      EXPECT_TRUE(logLines.count(rows[i]) || (i + 1 == rows.size() && bar)) << "row " << i << ": " << rows[i];
    }
  }
  EXPECT_GT(bars, 0);
  std::vector<std::string> rows = screen.lines(true);
  ASSERT_GT(rows.size(), log.size());
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + static_cast<long>(log.size())), log);
  EXPECT_EQ(rows[log.size()], kDone);
}

// A fatal signal while the bar shows a download: the bar row stays, the crash line and the crash
// dialog start on the rows below it.
TEST_F(ScreenE2E, CrashBelowTheBar) {
  t_.pack.http().trickle("/files/mods/big.jar", big_, 64 * 1024, 100);
  TmuxScreen screen(t_.home.file(""), 300, 60);
  screen.start(t_.exe, args(), env());
  std::string barRow;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       barRow.empty() && !screen.exitStatus() && std::chrono::steady_clock::now() < end;) {
    auto rows = screen.lines();
    bool bytes = false;
    // The large file alone in flight: the lines of the files before it are out already.
    if (!rows.empty() && isBar(rows.back(), {}, &bytes) && bytes &&
        rows.back().find("mods/big.jar ") != std::string::npos)
      barRow = rows.back();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(barRow.empty());
  ASSERT_GT(screen.pid(), 0);
  ASSERT_EQ(kill(screen.pid(), SIGSEGV), 0);
  ASSERT_EQ(screen.wait(30), 2);
  std::vector<std::string> rows = screen.lines();
  auto crash = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("[충돌] "); });
  ASSERT_NE(crash, rows.end());
  EXPECT_EQ(*crash, "[충돌] signal SIGSEGV: segmentation violation");
  ASSERT_NE(crash, rows.begin());
  bool bytes = false;
  EXPECT_TRUE(isBar(*(crash - 1), {}, &bytes) && bytes) << *(crash - 1);
  EXPECT_NE(std::find(crash, rows.end(), "[오류: 설치 프로그램 오류]"), rows.end());
}

// Through a pipe every output line is a log line in order, preceded only by bars as drawn by
// the plain steps (no erasing, no byte progress), and the run ends with the green line.
TEST_F(ScreenE2E, PipeKeepsThePlainSteps) {
  t_.pack.http().trickle("/files/mods/big.jar", big_, 512 * 1024, 50);
  BinaryRun r = runBinary(t_.exe, args(), [&] {
    RunOptions o;
    o.env = env();
    return o;
  }());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("\x1b[2K"), std::string::npos);
  EXPECT_EQ(r.out.find(" MB"), std::string::npos);
  const std::vector<std::string> log = splitLines(t_.log());
  const std::vector<std::string> out = splitLines(r.out);
  ASSERT_GT(out.size(), log.size());
  const std::regex bars(R"(^(\r\x1b\[36m(?:█|░){24}\x1b\[0m [ 0-9]{2}[0-9]%  [^\r]*)*$)");
  int barred = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    ASSERT_TRUE(out[i].ends_with(log[i])) << i << ": " << out[i];
    std::string before = out[i].substr(0, out[i].size() - log[i].size());
    EXPECT_TRUE(std::regex_match(before, bars)) << i << ": " << before;
    barred += !before.empty();
  }
  EXPECT_GE(barred, 5);  // the file stage's lines each follow a bar
  EXPECT_TRUE(out[log.size()].ends_with("\r\x1b[32m" + kDone + "\x1b[0m")) << out[log.size()];
  EXPECT_EQ(out[log.size() + 1], "[설치 완료]");
}

}  // namespace
}  // namespace tolvana::test
