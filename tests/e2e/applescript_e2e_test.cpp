// An install run without -batch where osascript is on PATH: the target list and the outcome are
// shown through AppleScript dialogs (a fake osascript that records its scripts and answers).
#include <gtest/gtest.h>

#include "base/files.h"
#include "support/e2e.h"
#include "support/fake_osascript.h"

namespace tolvana::test {
namespace {

TEST(AppleScriptE2E, ListPicksTargetAndOutcomeIsShown) {
  E2E t;
  t.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha", "1")}};
  t.pack.publish();
  const std::string fake = t.home.file("fakebin");
  ASSERT_TRUE(mkdirAll(fake));
  ASSERT_TRUE(writeFakeOsascript(fake));
  ASSERT_TRUE(writeFile(fake + "/out.1", "0\n"));  // the list: the first row, the new profile

  RunOptions o;
  o.env["PATH"] = fake + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
  BinaryRun r = t.install({}, o);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string list = slurp(fake + "/script.1");
  EXPECT_NE(list.find("choose from list"), std::string::npos) << list;
  EXPECT_NE(list.find("톨바나 설치"), std::string::npos);
  EXPECT_NE(list.find("새로 만들기"), std::string::npos);
  const std::string done = slurp(fake + "/script.2");
  EXPECT_NE(done.find("display dialog"), std::string::npos) << done;
  EXPECT_NE(done.find("with title \"설치 완료\""), std::string::npos) << done;
  EXPECT_NE(done.find("톨바나 준비가 끝났습니다."), std::string::npos) << done;
  EXPECT_FALSE(exists(fake + "/script.3"));
  EXPECT_EQ(slurp(t.gameDir() + "/mods/alpha-1.0.jar"), t.pack.files[0].content);
  // Nothing was asked on the terminal.
  EXPECT_EQ(r.out.find("번호 입력"), std::string::npos);
}

}  // namespace
}  // namespace tolvana::test
