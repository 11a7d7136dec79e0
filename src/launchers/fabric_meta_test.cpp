/*
 * Runs the Fabric profile download against a local HTTP server, with the service address
 * redirected through an environment variable for the length of each test. Successful answers must
 * come back unchanged with the right id. Failures must show the message that fits their stage,
 * fetching or decoding, and keep the underlying cause.
 */
#include "launchers/fabric_meta.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <thread>

#include "base/json.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

// Both prefixes end with the opening bracket, so a test can append the cause and ")" to get the
// complete message.
const std::string kFetchFailed = "게임 실행 환경 정보를 받지 못했습니다. 잠시 후 다시 시도해 주세요. (";
const std::string kInvalid = "게임 실행 환경 정보가 올바르지 않습니다. 관리자에게 알려 주세요. (";

// The server records a request only after its answer went out, so the record may lag behind the
// client by a moment: wait until `count` requests are in (or give up after a while).
std::vector<test::SeenRequest> requestsAfter(const test::HttpServer& srv, size_t count) {
  // Waits at most 200 times 10 ms, about two seconds. After that it returns what has arrived, and
  // the caller's size check reports the shortage.
  for (int i = 0; i < 200 && srv.requests().size() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return srv.requests();
}

TEST(FabricMeta, RealAnswersComeBackByteForByte) {
  test::HttpServer srv;
  test::ScopedEnv env("TOLVANA_FABRIC_META", srv.url("/meta/"));  // a trailing slash on the setting is dropped
  struct Case {
    const char* fixture;
    const char* game;
    const char* loader;
  } cases[] = {
      {"fabric-profile.json", "1.19", "0.14.6"},
      {"fabric-profile-installer-0.14.19-1.19.4.json", "1.19.4", "0.14.19"},
      {"fabric-profile-installer-0.16.10-1.21.4.json", "1.21.4", "0.16.10"},
  };
  // The server keeps its requests across the cases, so the expected number grows by one each round
  // and the newest is the last.
  size_t asked = 0;
  for (const auto& c : cases) {
    std::string body = test::fixture(c.fixture);
    ASSERT_FALSE(body.empty()) << c.fixture;
    std::string path = std::string("/meta/v2/versions/loader/") + c.game + "/" + c.loader + "/profile/json";
    srv.serve(path, body, "application/json");

    auto p = fabricProfileJSON(c.game, c.loader);
    ASSERT_TRUE(p) << c.fixture << ": " << p.error().message();
    EXPECT_EQ(p->bytes, body) << c.fixture;
    // The fixtures carry their own id, which has the same form as the fallback; the fallback
    // itself is checked in the next test.
    EXPECT_EQ(p->id, std::string("fabric-loader-") + c.loader + "-" + c.game) << c.fixture;
    auto seen = requestsAfter(srv, ++asked);
    ASSERT_EQ(seen.size(), asked);
    EXPECT_EQ(seen.back().target, path);
    EXPECT_EQ(seen.back().userAgent, "TolvanaInstaller/1.0");
  }
}

TEST(FabricMeta, IdFallsBackToLoaderAndGameVersion) {
  test::HttpServer srv;
  test::ScopedEnv env("TOLVANA_FABRIC_META", srv.url(""));
  int n = 0;
  // No id, an empty id and a null id must all lead to the fallback. Each body gets its own game
  // version, from 1.21.0 to 1.21.2, and so its own path.
  for (const char* body : {R"({"inheritsFrom":"1.21"})", R"({"id":"","mainClass":"x"})", R"({"id":null})"}) {
    std::string game = "1.21." + std::to_string(n++);
    srv.serve("/v2/versions/loader/" + game + "/0.16.5/profile/json", body);
    auto p = fabricProfileJSON(game, "0.16.5");
    ASSERT_TRUE(p) << body << ": " << p.error().message();
    EXPECT_EQ(p->id, "fabric-loader-0.16.5-" + game) << body;
    EXPECT_EQ(p->bytes, body);
  }
  // The id of the answer is taken as it stands, with its key matched in any letter case.
  srv.serve("/v2/versions/loader/1.21.9/0.16.5/profile/json", R"({"ID":"my-fabric"})");
  auto p = fabricProfileJSON("1.21.9", "0.16.5");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, "my-fabric");
}

TEST(FabricMeta, FailuresGiveThePlayerMessageAndKeepTheCause) {
  test::HttpServer srv;
  test::ScopedEnv env("TOLVANA_FABRIC_META", srv.url(""));
  // Each case has a game version, and so a request path, of its own.
  auto path = [](const char* game) { return std::string("/v2/versions/loader/") + game + "/0.16.5/profile/json"; };
  struct Case {
    const char* game;
    // A reference to one of the two file-level strings, which outlive the table.
    const std::string& prefix;
  } cases[] = {
      {"404", kFetchFailed}, {"500", kFetchFailed}, {"drop", kFetchFailed}, {"html", kInvalid},
      {"array", kInvalid},   {"null", kInvalid},    {"numid", kInvalid},
  };
  srv.status(path("404"), 404, "no such version");
  srv.status(path("500"), 500);
  // The body would be valid if it arrived whole, so a cut connection must count as a failed fetch
  // and not as bad JSON.
  srv.dropAfter(path("drop"), R"({"id":"fabric-loader-0.16.5-1.21.1"})", 5);
  srv.serve(path("html"), "<html>maintenance</html>");
  // Valid JSON is not enough: an array, null and an object whose id is a number are refused with
  // the decoding message.
  srv.serve(path("array"), R"([{"id":"x"}])");
  srv.serve(path("null"), "null");
  srv.serve(path("numid"), R"({"id":17})");
  for (const auto& c : cases) {
    const char* what = c.game;
    auto p = fabricProfileJSON(c.game, "0.16.5");
    ASSERT_FALSE(p) << what;
    const Error& e = p.error();
    ASSERT_TRUE(e.cause) << what;
    // Compares the whole text, which proves that the cause is both kept in the error and shown in
    // the brackets.
    EXPECT_EQ(e.message(), c.prefix + e.cause->message() + ")") << what;
  }
}

TEST(FabricMeta, NoServerGivesTheFetchMessage) {
  int port;
  {
    // The server lives only in this block. Its port is kept after it has shut down, so the request
    // below finds nobody listening.
    test::HttpServer gone;
    port = gone.port();
  }
  test::ScopedEnv env("TOLVANA_FABRIC_META", "http://127.0.0.1:" + std::to_string(port));
  auto p = fabricProfileJSON("1.21.1", "0.16.5");
  ASSERT_FALSE(p);
  // Only the prefix is compared, because the rest is whatever the failed connection reports.
  EXPECT_TRUE(p.error().message().starts_with(kFetchFailed)) << p.error().message();
}

}  // namespace
}  // namespace tolvana
