// A misbehaving pack server: every failure ends the run with the player's message and exit 1,
// and the player's folders hold what they held before plus the files that completed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/files.h"
#include "base/format.h"
#include "support/e2e.h"
#include "support/snapshot.h"

namespace tolvana::test {
namespace {

class FaultE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = t_.existingFabricProfile();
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
    // Bytes of an interrupted download may stay, under the name of its digest, for the next run.
    Snapshot after = withoutPartials(snapshot(game_), t_.pack.files);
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
      {"stall past the limit",
       [&] { t_.pack.http().slow(beta, content, 4000); },
       {{"TOLVANA_HTTP_TIMEOUT_MS", "1500"}}},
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

TEST_F(FaultE2E, BodiesWithoutEnd) {
  // A manifest that never ends fails at its cap; a pack file read past its declared size is a
  // size mismatch; a Content-Length of 16 GiB reserves nothing. The process never runs out of
  // memory, and the player's files stay as they were.
  const std::string beta = "/files/mods/beta-2.0.jar";
  t_.pack.http().endless("/manifest.json");
  expectIntact(t_.installBatch(), kConnect);
  EXPECT_NE(t_.log().find("the answer is larger than 32 MiB"), std::string::npos) << t_.log();
  t_.pack.http().lyingLength("/manifest.json", size_t(16) << 30, 4096);
  expectIntact(t_.installBatch(), kConnect);
  t_.pack.publish();
  const size_t declared = t_.pack.files[1].content.size();
  t_.pack.http().endless(beta);
  BinaryRun r = t_.installBatch();
  expectIntact(r, textf("mods/beta-2.0.jar: 크기가 다릅니다 (%d / 기대 %d)", declared + 1, declared));
  t_.pack.http().lyingLength(beta, size_t(16) << 30, declared + 4096);
  r = t_.installBatch();
  expectIntact(r, textf("mods/beta-2.0.jar: 크기가 다릅니다 (%d / 기대 %d)", declared + 1, declared));
  EXPECT_FALSE(exists(game_ + "/mods/.tolvana-partial"));  // nothing of such a body is kept
}

TEST_F(FaultE2E, FailureWhileOthersAreInFlight) {
  // Six files; the fourth fails only once the fifth and sixth are being fetched too.
  t_.pack.files.clear();
  for (int i = 0; i < 6; ++i)
    t_.pack.files.push_back(
        {"mods/f" + std::to_string(i) + ".jar", fabricJar("f" + std::to_string(i), std::string(50000 + i, 'f'))});
  t_.pack.publish();
  HttpServer& http = t_.pack.http();
  http.handle("/files/mods/f3.jar", [&http](const httplib::Request&, httplib::Response& res) {
    auto asked = [&http](const std::string& path) {
      for (const auto& r : http.requests())
        if (r.path == path) return true;
      return false;
    };
    for (int i = 0; i < 1000 && !(asked("/files/mods/f4.jar") && asked("/files/mods/f5.jar")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    res.status = 500;
  });
  BinaryRun r = t_.installBatch();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("[오류: 설치 실패]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mods/f3.jar: HTTP 500"), std::string::npos) << r.out;
  // The files before it are installed and logged in order; nothing after it is.
  Snapshot expected = beforeGame_;
  for (int i = 0; i < 3; ++i) expected["mods/f" + std::to_string(i) + ".jar"] = t_.pack.files[i].content;
  EXPECT_EQ(withoutPartials(snapshot(game_), t_.pack.files), expected);
  const std::string log = t_.log();
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    size_t k = log.find("  설치     mods/f" + std::to_string(i) + ".jar\n", at);
    ASSERT_NE(k, std::string::npos) << log;
    at = k;
  }
  EXPECT_EQ(log.find("mods/f4.jar"), std::string::npos) << log;
  EXPECT_EQ(log.find("mods/f5.jar"), std::string::npos) << log;
  EXPECT_EQ(snapshot(t_.mcDir()), beforeLauncher_);
}

}  // namespace
}  // namespace tolvana::test
