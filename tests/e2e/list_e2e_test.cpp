// List mode of the real binary: the candidates on standard output, failures with "[실패]".
#include <gtest/gtest.h>

#include "base/files.h"
#include "support/e2e.h"

namespace tolvana::test {
namespace {

// Runs the installer with -list and checks what the player reads, first for a home with no
// launcher, where only the manual row remains, then for an unreachable server and an unsupported
// loader.
TEST(ListE2E, NoLauncherGivesTheManualRowAlone) {
  E2E t;
  ASSERT_TRUE(removeAll(t.home.file("Library")));  // no launcher at all
  t.pack.publish();
  BinaryRun r = t.install({"-list"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string listing =
      "마크 1.21.1 / Fabric 0.16.10 기준\n\n후보 1개\n  1) 직접 지정 — 내 게임 폴더를 직접 알려주기\n     목록에 내 "
      "런처가 없을 때\n     \n";
  EXPECT_NE(r.out.find(listing), std::string::npos) << r.out;
  // The listing must also end the output. The size test comes first because the subtraction would
  // wrap on shorter output and make substr throw.
  EXPECT_TRUE(r.out.size() >= listing.size() && r.out.substr(r.out.size() - listing.size()) == listing) << r.out;
}

TEST(ListE2E, Failures) {
  E2E t;
  int port;
  {
    // The server lives just long enough to obtain a port; once it is destroyed, connecting there
    // is refused.
    HttpServer gone;
    port = gone.port();
  }
  BinaryRun refused = t.install({"-list", "-manifest", "http://127.0.0.1:" + std::to_string(port) + "/manifest.json"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("\n[실패] 서버에 연결하지 못했습니다: "), std::string::npos) << refused.out;

  // This manifest is valid JSON and arrives normally, so the failure comes from its loader type,
  // not from the connection.
  t.pack.http().serve("/manifest.json", R"({"minecraft":"1.21.1","loader":{"type":"forge","version":"1"}})");
  BinaryRun invalid = t.install({"-list"});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_NE(invalid.out.find("\n[실패] 설치 정보가 잘못되었습니다(지원하지 않는 방식 \"forge\"). 관리자에게 알려 주세요.\n"),
            std::string::npos)
      << invalid.out;
}

}  // namespace
}  // namespace tolvana::test
