/*
 * Compares the closing messages with complete expected strings. The expected bodies are built
 * separately from the code under test, by constants and small helpers, so a change to the wording
 * in summary.cpp has to be made here too. The launcher and profile names are fixed, which leaves
 * the counters and the server name as the inputs that vary.
 */
#include "core/summary.h"

#include <gtest/gtest.h>

namespace tolvana {
namespace {

const std::string kFirst =
    "톨바나 팩 준비가 끝났습니다.\n\n공식 런처에 [Tolvana 1.21.1] 가 준비되었습니다.\n"
    "런처를 열고 [Tolvana 1.21.1] 를 선택하여 플레이하시면 됩니다.\n\n사용하던 다른 모드는 변경하지 않았습니다.";
const std::string kServer = "\n\n서버 목록에 [톨바나] 을 추가했습니다. 멀티플레이에서 바로 확인할 수 있습니다.";

// n stands for the kept count; the verified count has its own paragraph, which the rows append
// themselves.
std::string upToDate(int n) {
  return "이미 최신 상태입니다.\n\n파일 " + std::to_string(n) +
         "개를 확인했으며 모두 서버와 일치합니다.\n공식 런처에서 [Tolvana 1.21.1] 를 선택하여 바로 접속하시면 됩니다.";
}
std::string update(int i, int u, int k) {
  return "업데이트가 끝났습니다.\n\n새로 설치 " + std::to_string(i) + "개 / 갱신 " + std::to_string(u) +
         "개 / 이미 최신 " + std::to_string(k) + "개\n공식 런처에서 [Tolvana 1.21.1] 를 선택하여 접속해 주세요.";
}

TEST(InstallSummary, CounterCombinations) {
  Manifest m;
  m.name = "톨바나 팩";
  struct Case {
    int64_t installed, updated, kept, verified;
    std::string server, want;
  };
  // The rows cover each body and both optional paragraphs, alone and together. All-zero counters
  // give the up-to-date text with 0 files, and 1/1/0 shows that one updated file is enough to
  // leave the first-installation text.
  const Case cases[] = {
      {12, 0, 0, 0, "", kFirst},
      {12, 0, 0, 12, "톨바나", kFirst + kServer + "\n\n설치 확인: 파일 12개가 올바르게 설치되어 있습니다."},
      {0, 0, 40, 40, "", upToDate(40) + "\n\n설치 확인: 파일 40개가 올바르게 설치되어 있습니다."},
      {0, 0, 0, 0, "", upToDate(0)},
      {2, 0, 38, 0, "", update(2, 0, 38)},
      {0, 3, 37, 0, "톨바나", update(0, 3, 37) + kServer},
      {1, 1, 0, 0, "", update(1, 1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    PlaceResult counts;
    counts.files.installed = c.installed;
    counts.files.updated = c.updated;
    counts.files.kept = c.kept;
    counts.verified = c.verified;
    EXPECT_EQ(installSummary(m, counts, "공식 런처", "Tolvana 1.21.1", c.server), c.want);
  }
}

Target target(const std::string& launcher, bool notice) {
  Target t;
  t.launcherName = launcher;
  if (notice) t.kind = TargetKind::Notice;
  return t;
}

TEST(InstallPlaceLine, WithAndWithoutNotices) {
  const Target chosen = target("Prism Launcher", false);
  // CurseForge is a usable target that was not chosen, not a notice, so it goes unmentioned.
  EXPECT_EQ(installPlaceLine("Tolvana", {chosen, target("CurseForge", false)}, chosen),
            "설치 위치: Prism Launcher — [Tolvana]");
  // Two names survive from six targets: the second X is a duplicate, the Prism Launcher notice
  // matches the chosen launcher, and W is no notice. Order of first appearance gives "X · Y".
  const std::vector<Target> targets = {
      target("X", true), chosen, target("Y", true), target("X", true), target("Prism Launcher", true),
      target("W", false)};
  EXPECT_EQ(installPlaceLine("Tolvana", targets, chosen),
            "X · Y에는 설치하지 않았습니다.\nPrism Launcher의 [Tolvana]에 설치되었습니다.");
  // A notice of the chosen launcher alone gives the plain place line.
  EXPECT_EQ(installPlaceLine("Tolvana", {chosen, target("Prism Launcher", true)}, chosen),
            "설치 위치: Prism Launcher — [Tolvana]");
}

}  // namespace
}  // namespace tolvana
