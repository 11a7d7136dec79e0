// The terminal dialogs end to end: answers typed ahead on a pipe reach the questions in order,
// and the end of input never makes the chooser ask forever.
#include <gtest/gtest.h>

#include "base/files.h"
#include "launchers/launcher.h"
#include "support/e2e.h"

namespace tolvana::test {
namespace {

class TerminalE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha", "1")}};
    t_.pack.publish();
    const std::string fabricId = "fabric-loader-0.16.9-1.21.1";
    ASSERT_TRUE(mkdirAll(t_.mcDir() + "/versions/" + fabricId));
    ASSERT_TRUE(writeFile(t_.mcDir() + "/versions/" + fabricId + "/" + fabricId + ".json", "{}"));
    // One usable profile, the new-profile row, then four unusable profiles and the manual row.
    ASSERT_TRUE(writeFile(t_.mcDir() + "/launcher_profiles.json", R"({"profiles":{
      "a":{"name":"Forge","lastVersionId":"1.21.1-forge-52.0.1"},
      "b":{"name":"Old","lastVersionId":"fabric-loader-0.16.9-1.20.1"},
      "c":{"name":"Plain","lastVersionId":"1.21.1"},
      "d":{"name":"Lite","lastVersionId":"1.21.1-LiteLoader1.21.1"},
      "e":{"name":"Mine","lastVersionId":")" + fabricId + R"("}}})"));
  }
  std::string guideOfRow(int row) {
    // The same detection in this process gives the guide the binary shows.
    registerLaunchers();
    resetDetectNotes();
    auto m = parseManifest(t_.pack.manifestJson());
    auto targets = detectAll(*m);
    return disabledGuide(&targets, *m, targets.at(row - 1));
  }
  E2E t_;
};

TEST_F(TerminalE2E, TypedAheadAnswersArriveInOrder) {
  RunOptions o;
  o.input = "6\n0\n";
  BinaryRun r = t_.install({}, o);
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string guide = guideOfRow(6);
  size_t list1 = r.out.find("번호 입력 (1-7, 엔터=1, 0=취소): ");
  size_t info = r.out.find("[설치할 수 없는 프로필]\n" + guide + "\n");
  size_t list2 = r.out.find("번호 입력 (1-7, 엔터=6, 0=취소): ");
  size_t cancel = r.out.find("설치가 취소되었습니다.");
  ASSERT_NE(list1, std::string::npos) << r.out;
  ASSERT_NE(info, std::string::npos) << r.out;
  ASSERT_NE(list2, std::string::npos) << r.out;
  ASSERT_NE(cancel, std::string::npos) << r.out;
  EXPECT_LT(list1, info);
  EXPECT_LT(info, list2);
  EXPECT_LT(list2, cancel);
  EXPECT_FALSE(exists(t_.gameDir()));
}

TEST_F(TerminalE2E, EndOfInputAfterADisabledRowCancels) {
  RunOptions o;
  o.input = "6\n";
  o.timeoutSeconds = 30;
  BinaryRun r = t_.install({}, o);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("설치가 취소되었습니다."), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("killed after timeout"), std::string::npos);
}

TEST_F(TerminalE2E, ClosedInputTakesTheDefault) {
  RunOptions o;  // standard input closed from the start
  BinaryRun r = t_.install({}, o);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("설치 위치: 마인크래프트 공식 런처 — [Mine]"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tolvana::test
