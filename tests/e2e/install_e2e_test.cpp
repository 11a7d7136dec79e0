// End-to-end runs of the real binary against a loopback pack server and a sandbox home.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/files.h"
#include "base/json.h"
#include "support/e2e.h"

namespace tolvana::test {
namespace {

// Runs the installer from start to finish against a pack that the fixture publishes before each
// test, then judges the run by exit status, printed messages, run log and files on disk. Tests
// needing a different pack change it after SetUp, either by publishing again or by replacing the
// answer for one path on the server. The success cases cover a fresh install, a repeat run over
// its result, and a profile picked at the prompt. The failure cases also check how far the run
// got: which files are in place and which must not exist.
class InstallE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.pack.files = {
        {"mods/alpha-1.0.jar", fabricJar("alpha", "1")},
        {"config/alpha.json", R"({"a":1})", "once"},
        {"options.txt", "key_key.tolvana.map:key.keyboard.m\n"},
    };
    t_.pack.publish();
  }
  E2E t_;
};

// Wrapping both sides in newlines makes this a whole-line match, so "유지 1" cannot pass on a line
// reading "유지 10". The first line is found too, but a last line without its newline is not.
bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(InstallE2E, FirstInstallThenUpToDate) {
  // The foreign profile, the settings and the token are there to be lost: the installer must add
  // its entry to this document and keep these keys, which the checks on the parsed file prove.
  const std::string before = R"({"profiles":{"abc":{"name":"Mine","type":"custom","lastVersionId":"1.20.1","icon":"Grass"}},"settings":{"keep":true},"clientToken":"x"})";
  ASSERT_TRUE(writeFile(t_.mcDir() + "/launcher_profiles.json", before));
  BinaryRun r = t_.installBatch();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string game = t_.gameDir();
  EXPECT_EQ(slurp(game + "/mods/alpha-1.0.jar"), t_.pack.files[0].content);
  EXPECT_EQ(slurp(game + "/config/alpha.json"), R"({"a":1})");
  EXPECT_EQ(slurp(game + "/options.txt"), "key_key.tolvana.map:key.keyboard.m\n");
  EXPECT_TRUE(exists(game + "/servers.dat"));
  // The id joins the loader version 0.16.10 and the game version 1.21.1; it names both the version
  // folder and the json inside it, and the new profile must refer to the same id.
  const std::string versionId = "fabric-loader-0.16.10-1.21.1";
  EXPECT_EQ(slurp(t_.mcDir() + "/versions/" + versionId + "/" + versionId + ".json"), t_.pack.fabricProfile());

  auto doc = parseJson(slurp(t_.mcDir() + "/launcher_profiles.json"));
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["settings"]["keep"], true);
  EXPECT_EQ((*doc)["clientToken"], "x");
  EXPECT_EQ((*doc)["profiles"]["abc"]["icon"], "Grass");
  const Json& entry = (*doc)["profiles"]["tolvana-Tolvana 1.21.1"];
  EXPECT_EQ(entry["lastVersionId"], versionId);
  EXPECT_EQ(entry["gameDir"], game);
  EXPECT_EQ(entry["type"], "custom");
  // The expected shape is UTC time with milliseconds: 10 characters of date, T at index 10, 8 of
  // time, the dot at index 19, 3 digits and Z, which makes 24. The size is asserted first because
  // the indexing below relies on it.
  for (const char* key : {"created", "lastUsed"}) {
    std::string v = entry[key].get<std::string>();
    ASSERT_EQ(v.size(), 24u) << v;
    EXPECT_EQ(v[10], 'T');
    EXPECT_EQ(v[19], '.');
    EXPECT_EQ(v.back(), 'Z');
  }
  const std::string log = t_.log();
  EXPECT_TRUE(hasLine(log, "대상: 마인크래프트 공식 런처 (" + t_.mcDir() + ")")) << log;
  EXPECT_TRUE(hasLine(log, "게임 폴더: " + game)) << log;
  // options.txt is merged, not copied: the file stage counts it as kept.
  EXPECT_TRUE(hasLine(log, "완료. 설치 2 / 갱신 0 / 유지 1 / 제거 0 / 서버목록 true")) << log;
  EXPECT_NE(r.out.find("[설치 완료]\n설치 위치: 마인크래프트 공식 런처 — [Tolvana 1.21.1]\n\n톨바나 준비가 끝났습니다."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("서버 목록에 [톨바나] 을 추가했습니다."), std::string::npos);

  // Forget the first run's downloads, or the loop below would count them against the second run.
  t_.pack.http().clearRequests();
  BinaryRun again = t_.installBatch();
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("이미 최신 상태입니다.\n\n파일 2개를 확인했으며 모두 서버와 일치합니다."), std::string::npos)
      << again.out;
  for (const auto& req : t_.pack.http().requests()) {  // only the options file is fetched again, for the merge
    if (req.path != "/files/options.txt") {
      // rfind with position 0 matches only at the start, so npos means the request was not for a
      // pack file. Requests for the manifest are still allowed.
      EXPECT_EQ(req.path.rfind("/files/", 0), std::string::npos) << req.path;
    }
  }
  // The profile from the first run is now listed as an existing profile; batch mode takes it.
  EXPECT_TRUE(hasLine(t_.log(), "완료. 설치 0 / 갱신 0 / 유지 3 / 제거 0 / 서버목록 false")) << t_.log();
}

TEST_F(InstallE2E, ExistingProfileChosenOnTheTerminal) {
  // The loader here is 0.16.9 while the pack names 0.16.10, so the profile must be offered
  // although its loader version is not the pack's.
  const std::string fabricId = "fabric-loader-0.16.9-1.21.1";
  ASSERT_TRUE(mkdirAll(t_.mcDir() + "/versions/" + fabricId));
  ASSERT_TRUE(writeFile(t_.mcDir() + "/versions/" + fabricId + "/" + fabricId + ".json", "{}"));
  // This folder is only named in the profile and not created here; the installer has to make it.
  const std::string own = t_.home.file("games/mine");
  ASSERT_TRUE(writeFile(t_.mcDir() + "/launcher_profiles.json",
                        R"({"profiles":{"p1":{"name":"My Fabric","type":"custom","lastVersionId":")" + fabricId +
                            R"(","gameDir":")" + own + R"("}}})"));
  RunOptions o;
  // Without -batch the installer asks, and this line answers with row 1, the profile seeded above.
  o.input = "1\n";
  BinaryRun r = t_.install({}, o);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  1) 마인크래프트 공식 런처 — My Fabric"), std::string::npos) << r.out;
  EXPECT_EQ(slurp(own + "/mods/alpha-1.0.jar"), t_.pack.files[0].content);
  // The pack went to the chosen profile's folder, so the default game folder must not have been
  // made as well.
  EXPECT_FALSE(exists(t_.gameDir()));
}

TEST_F(InstallE2E, CancelledChoice) {
  RunOptions o;
  // Row numbers start at 1; 0 is the prompt's answer for cancelling.
  o.input = "0\n";
  BinaryRun r = t_.install({}, o);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("[오류: 설치 실패]\n설치가 취소되었습니다.\n\n자세한 내용: TolvanaInstaller.log"), std::string::npos)
      << r.out;
  EXPECT_FALSE(exists(t_.gameDir()));
}

TEST_F(InstallE2E, DigestMismatchStopsAtTheFile) {
  // Beta goes in at index 1, between alpha and the config file, so files[0] is still alpha and one
  // file completes before the bad one is reached.
  t_.pack.files.insert(t_.pack.files.begin() + 1, PackFile{"mods/beta-2.0.jar", fabricJar("beta")});
  t_.pack.publish();
  // This must follow publish: the manifest then describes the real jar while the server hands out
  // other bytes for it.
  t_.pack.http().serve("/files/mods/beta-2.0.jar", "tampered bytes");
  BinaryRun r = t_.installBatch();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("내려받은 파일이 손상되어 설치하지 않았습니다."), std::string::npos) << r.out;
  // A file finished before the failure stays; there is no rollback. The rejected one leaves
  // neither its final name nor a .part file.
  EXPECT_EQ(slurp(t_.gameDir() + "/mods/alpha-1.0.jar"), t_.pack.files[0].content);
  EXPECT_FALSE(exists(t_.gameDir() + "/mods/beta-2.0.jar"));
  EXPECT_FALSE(exists(t_.gameDir() + "/mods/beta-2.0.jar.part"));
}

TEST_F(InstallE2E, FabricMetaFailure) {
  // Only the loader profile request fails; the manifest and the pack files are still served.
  t_.pack.http().status("/v2/versions/loader/1.21.1/0.16.10/profile/json", 500);
  BinaryRun r = t_.installBatch();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("게임 실행 환경 정보를 받지 못했습니다. 잠시 후 다시 시도해 주세요."), std::string::npos) << r.out;
  // The launcher's profile list must not be written when the game version it would point to could
  // not be fetched.
  EXPECT_FALSE(exists(t_.mcDir() + "/launcher_profiles.json"));
}

TEST_F(InstallE2E, WrongSizeFailsBothChecks) {
  // The right digest but a wrong size: the download passes, both checks fail, files stay.
  std::string manifest = t_.pack.manifestJson();
  // The text must match the manifest's own spelling, one space after the colon included. The
  // assertion guards the replace below, which would throw if given npos as its position.
  const std::string size = "\"size\": " + std::to_string(t_.pack.files[0].content.size());
  ASSERT_NE(manifest.find(size), std::string::npos);
  manifest.replace(manifest.find(size), size.size(), "\"size\": 12345");
  // Publishing again here would undo the edit, so the changed manifest is served directly.
  t_.pack.http().serve("/manifest.json", manifest);
  BinaryRun r = t_.installBatch();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.out.find(
          "설치는 진행되었으나 확인 결과 일부 파일이 올바르지 않습니다.\n\n- mods/alpha-1.0.jar: 크기가 다릅니다 (" +
          std::to_string(t_.pack.files[0].content.size()) + " / 기대 12345)\n"),
      std::string::npos)
      << r.out;
  const std::string log = t_.log();
  EXPECT_NE(log.find("어긋난 파일을 한 번 더 맞추는 중..."), std::string::npos);
  // Two files are checked, not three, because options.txt is merged and left out of the count. The
  // one problem is alpha, whose declared size no download can satisfy, so the second pass ends
  // like the first.
  EXPECT_NE(log.find("다시 확인: 파일 2개 확인 / 문제 1개"), std::string::npos) << log;
  EXPECT_EQ(slurp(t_.gameDir() + "/mods/alpha-1.0.jar"), t_.pack.files[0].content);
  EXPECT_EQ(slurp(t_.gameDir() + "/config/alpha.json"), R"({"a":1})");
}

}  // namespace
}  // namespace tolvana::test
