// A misbehaving pack server: every failure ends the run with the player's message and exit 1,
// and the player's folders hold what they held before plus the files that completed.
#include <gtest/gtest.h>

#include "base/files.h"
#include "support/e2e.h"
#include "support/snapshot.h"

namespace tolvana::test {
namespace {

class FaultE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string fabricId = "fabric-loader-0.16.9-1.21.1";
    game_ = t_.home.file("games/mine");
    ASSERT_TRUE(mkdirAll(t_.mcDir() + "/versions/" + fabricId));
    ASSERT_TRUE(writeFile(t_.mcDir() + "/versions/" + fabricId + "/" + fabricId + ".json", "{}"));
    ASSERT_TRUE(writeFile(t_.mcDir() + "/launcher_profiles.json",
                          R"({"profiles":{"p1":{"name":"Mine","type":"custom","lastVersionId":")" + fabricId +
                              R"(","gameDir":")" + game_ + R"("}}})"));
    t_.home.write("games/mine/mods/player-mod.jar", fabricJar("playermod"));
    t_.home.write("games/mine/options.txt", "key_key.jump:key.keyboard.space\n");
    t_.home.write("games/mine/mods/beta-2.0.jar", "the player's own older copy");
    t_.pack.files = {
        {"mods/alpha-1.0.jar", fabricJar("alpha", "1")},
        {"mods/beta-2.0.jar", fabricJar("beta", std::string(200000, 'b'))},
        {"config/gamma.txt", "gamma"},
    };
    t_.pack.publish();
    beforeGame_ = snapshot(game_);
    beforeLauncher_ = snapshot(t_.mcDir());
  }
  // After a failed run: the launcher files are untouched; the game folder holds what it held
  // before plus alpha (which completed before beta failed), and no temporary file.
  void expectIntact(const BinaryRun& r, const std::string& message) {
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(t_.mcDir()), beforeLauncher_);
    Snapshot after = snapshot(game_);
    Snapshot expected = beforeGame_;
    if (after.count("mods/alpha-1.0.jar")) expected["mods/alpha-1.0.jar"] = t_.pack.files[0].content;
    EXPECT_EQ(after, expected);
  }
  E2E t_;
  std::string game_;
  Snapshot beforeGame_, beforeLauncher_;
};

const char kConnect[] = "서버에 연결하지 못했습니다.\n인터넷 연결을 확인한 뒤 잠시 후 다시 실행해 주세요.";

TEST_F(FaultE2E, ManifestUnreachable) {
  int port;
  {
    HttpServer gone;
    port = gone.port();
  }
  BinaryRun r = t_.install({"-batch", "-manifest", "http://127.0.0.1:" + std::to_string(port) + "/manifest.json"});
  expectIntact(r, kConnect);
  EXPECT_NE(t_.log().find("연결 실패 상세: "), std::string::npos);
}

TEST_F(FaultE2E, ManifestStatuses) {
  for (int code : {404, 500, 204}) {
    SCOPED_TRACE(code);
    t_.pack.http().status("/manifest.json", code);
    expectIntact(t_.installBatch(), kConnect);
  }
  t_.pack.http().redirect("/manifest.json", t_.pack.http().url("/loop"));
  t_.pack.http().redirect("/loop", t_.pack.http().url("/manifest.json"));
  expectIntact(t_.installBatch(), kConnect);
}

TEST_F(FaultE2E, PackFileFailures) {
  const std::string beta = "/files/mods/beta-2.0.jar";
  const std::string& content = t_.pack.files[1].content;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"reset mid-body", [&] { t_.pack.http().dropAfter(beta, content, content.size() / 2); }, {}},
      {"404", [&] { t_.pack.http().status(beta, 404); }, {}},
      {"500", [&] { t_.pack.http().status(beta, 500); }, {}},
      {"204", [&] { t_.pack.http().status(beta, 204); }, {}},
      {"redirect loop", [&] { t_.pack.http().redirect(beta, t_.pack.http().url(beta)); }, {}},
      {"stall past the limit", [&] { t_.pack.http().slow(beta, content, 3000); }, {{"TOLVANA_HTTP_TIMEOUT_MS", "700"}}},
      {"wrong bytes", [&] { t_.pack.http().serve(beta, std::string(content.size(), 'x')); }, {}},
      {"short body", [&] { t_.pack.http().dropAfter(beta, content, content.size() - 10); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)removeFile(game_ + "/mods/alpha-1.0.jar");
    c.arrange();
    RunOptions o;
    o.env = c.env;
    BinaryRun r = t_.install({"-batch"}, o);
    expectIntact(r, "[오류: 설치 실패]");
    EXPECT_EQ(slurp(game_ + "/mods/alpha-1.0.jar"), t_.pack.files[0].content);
  }
}

}  // namespace
}  // namespace tolvana::test
