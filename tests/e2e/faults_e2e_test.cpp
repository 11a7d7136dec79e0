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
    game = t.home.file("games/mine");
    ASSERT_TRUE(mkdirAll(t.mcDir() + "/versions/" + fabricId));
    ASSERT_TRUE(writeFile(t.mcDir() + "/versions/" + fabricId + "/" + fabricId + ".json", "{}"));
    ASSERT_TRUE(writeFile(t.mcDir() + "/launcher_profiles.json",
                          R"({"profiles":{"p1":{"name":"Mine","type":"custom","lastVersionId":")" + fabricId +
                              R"(","gameDir":")" + game + R"("}}})"));
    t.home.write("games/mine/mods/player-mod.jar", fabricJar("playermod"));
    t.home.write("games/mine/options.txt", "key_key.jump:key.keyboard.space\n");
    t.home.write("games/mine/mods/beta-2.0.jar", "the player's own older copy");
    t.pack.files = {
        {"mods/alpha-1.0.jar", fabricJar("alpha", "1")},
        {"mods/beta-2.0.jar", fabricJar("beta", std::string(200000, 'b'))},
        {"config/gamma.txt", "gamma"},
    };
    t.pack.publish();
    beforeGame = snapshot(game);
    beforeLauncher = snapshot(t.mcDir());
  }
  // After a failed run: the launcher files are untouched; the game folder holds what it held
  // before plus alpha (which completed before beta failed), and no temporary file.
  void expectIntact(const BinaryRun& r, const std::string& message) {
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(t.mcDir()), beforeLauncher);
    Snapshot after = snapshot(game);
    Snapshot expected = beforeGame;
    if (after.count("mods/alpha-1.0.jar")) expected["mods/alpha-1.0.jar"] = t.pack.files[0].content;
    EXPECT_EQ(after, expected);
  }
  E2E t;
  std::string game;
  Snapshot beforeGame, beforeLauncher;
};

const char kConnect[] = "서버에 연결하지 못했습니다.\n인터넷 연결을 확인한 뒤 잠시 후 다시 실행해 주세요.";

TEST_F(FaultE2E, ManifestUnreachable) {
  int port;
  {
    HttpServer gone;
    port = gone.port();
  }
  BinaryRun r = t.install({"-batch", "-manifest", "http://127.0.0.1:" + std::to_string(port) + "/manifest.json"});
  expectIntact(r, kConnect);
  EXPECT_NE(t.log().find("연결 실패 상세: "), std::string::npos);
}

TEST_F(FaultE2E, ManifestStatuses) {
  for (int code : {404, 500, 204}) {
    SCOPED_TRACE(code);
    t.pack.http().status("/manifest.json", code);
    expectIntact(t.installBatch(), kConnect);
  }
  t.pack.http().redirect("/manifest.json", t.pack.http().url("/loop"));
  t.pack.http().redirect("/loop", t.pack.http().url("/manifest.json"));
  expectIntact(t.installBatch(), kConnect);
}

TEST_F(FaultE2E, PackFileFailures) {
  const std::string beta = "/files/mods/beta-2.0.jar";
  const std::string& content = t.pack.files[1].content;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"reset mid-body", [&] { t.pack.http().dropAfter(beta, content, content.size() / 2); }, {}},
      {"404", [&] { t.pack.http().status(beta, 404); }, {}},
      {"500", [&] { t.pack.http().status(beta, 500); }, {}},
      {"204", [&] { t.pack.http().status(beta, 204); }, {}},
      {"redirect loop", [&] { t.pack.http().redirect(beta, t.pack.http().url(beta)); }, {}},
      {"stall past the limit", [&] { t.pack.http().slow(beta, content, 3000); }, {{"TOLVANA_HTTP_TIMEOUT_MS", "700"}}},
      {"wrong bytes", [&] { t.pack.http().serve(beta, std::string(content.size(), 'x')); }, {}},
      {"short body", [&] { t.pack.http().dropAfter(beta, content, content.size() - 10); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)removeFile(game + "/mods/alpha-1.0.jar");
    c.arrange();
    RunOptions o;
    o.env = c.env;
    BinaryRun r = t.install({"-batch"}, o);
    expectIntact(r, "[오류: 설치 실패]");
    EXPECT_EQ(slurp(game + "/mods/alpha-1.0.jar"), t.pack.files[0].content);
  }
}

}  // namespace
}  // namespace tolvana::test
