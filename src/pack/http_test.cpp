/*
 * Exercises httpGet, the checked curl options and the manifest fallback. Tests that make requests
 * start their own local server, register the paths they need, then compare the body or the error
 * text. The time limit is process-wide state, so the test that shortens it also puts it back.
 */
#include "pack/http.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/format.h"
#include "pack/http_options.h"
#include "pack/manifest.h"
#include "support/http_server.h"

namespace tolvana {
namespace {

// 204 and 206 are success codes in HTTP but errors here, since a 200 is required. A redirect
// counts by the status of its target, so /moved yields the body of /ok.
TEST(HttpGet, StatusesAndTransport) {
  test::HttpServer srv;
  srv.serve("/ok", "hello");
  srv.status("/missing", 404, "nope");
  srv.status("/empty", 204);
  srv.status("/partial", 206, "part");
  srv.redirect("/moved", srv.url("/ok"));
  auto ok = httpGet(srv.url("/ok"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "hello");
  EXPECT_EQ(*httpGet(srv.url("/moved")), "hello");
  for (const char* path : {"/missing", "/empty", "/partial"}) {
    auto r = httpGet(srv.url(path));
    ASSERT_FALSE(r) << path;
    int code = std::string(path) == "/missing" ? 404 : std::string(path) == "/empty" ? 204 : 206;
    EXPECT_EQ(r.error().message(), "HTTP " + std::to_string(code) + " (" + srv.url(path) + ")");
  }
  auto reqs = srv.requests();
  ASSERT_FALSE(reqs.empty());
  for (const auto& r : reqs) EXPECT_EQ(r.userAgent, "TolvanaInstaller/1.0");
}

// Each httpGet builds and destroys its own Transfers, so an equal client port shows that the
// connection outlives that object.
TEST(HttpGet, ConnectionReusedBetweenRequests) {
  test::HttpServer srv;
  srv.serve("/a", "1");
  srv.serve("/b", "2");
  ASSERT_TRUE(httpGet(srv.url("/a")));
  ASSERT_TRUE(httpGet(srv.url("/b")));
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].remote, reqs[1].remote);  // same client port: one connection
}

TEST(HttpGet, FailuresLeaveNoBody) {
  int port;
  {
    test::HttpServer gone;
    port = gone.port();
  }
  auto refused = httpGet("http://127.0.0.1:" + std::to_string(port) + "/x");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("Get \"http://127.0.0.1:"), std::string::npos);

  test::HttpServer srv;
  srv.dropAfter("/cut", std::string(100000, 'x'), 1000);
  EXPECT_FALSE(httpGet(srv.url("/cut")));

  srv.slow("/slow", "late", 2000);
  setHttpTimeout(600);
  auto slow = httpGet(srv.url("/slow"));
  // Reset before the assertions: ASSERT_FALSE returns from the test on failure and would leave the
  // 600 ms limit in force for later tests.
  setHttpTimeout(0);
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error().message().find("timed out"), std::string::npos) << slow.error().message();
}

TEST(HttpGet, OnlyHttpAndHttpsAlsoAfterRedirects) {
  test::HttpServer srv;
  srv.redirect("/to-file", "file:///etc/hostname");
  srv.redirect("/to-ftp", "ftp://127.0.0.1:1/x");
  struct Case {
    std::string url;
    std::string scheme;
  } cases[] = {
      {"file:///etc/hostname", "file"},
      {"ftp://127.0.0.1:1/x", "ftp"},
      {srv.url("/to-file"), "file"},
      {srv.url("/to-ftp"), "ftp"},
  };
  // The first two URLs are refused at once, the other two after a redirect. In both cases the
  // message starts with the URL the caller asked for, while the protocol named is the one that was
  // refused.
  for (const auto& k : cases) {
    auto r = httpGet(k.url);
    ASSERT_FALSE(r) << k.url;
    EXPECT_TRUE(r.error().message().starts_with("Get " + quote(k.url) + ": ")) << r.error().message();
    EXPECT_NE(r.error().message().find("Protocol \"" + k.scheme + "\""), std::string::npos) << r.error().message();
  }
}

TEST(HttpGet, RefusedSafetyOptionFailsWithItsName) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
  ASSERT_TRUE(c);
  EXPECT_TRUE(applySafetyOptions(c.get()));
  const std::string version = curl_version_info(CURLVERSION_NOW)->version;
  // Each case spoils a single option, because applySafetyOptions reports just the first refusal.
  // One unknown name spoils the whole protocol list, and -2 is used because libcurl takes -1 as no
  // redirect limit.
  struct Case {
    SafetyOptions options;
    std::string message;
  } cases[] = {
      {{.protocols = "http,no-such-scheme"},
       "libcurl " + version + " refused CURLOPT_PROTOCOLS_STR: " + curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)},
      {{.maxRedirects = -2},
       "libcurl " + version + " refused CURLOPT_MAXREDIRS: " + curl_easy_strerror(CURLE_BAD_FUNCTION_ARGUMENT)},
  };
  for (const auto& k : cases) {
    Status st = applySafetyOptions(c.get(), k.options);
    ASSERT_FALSE(st) << k.message;
    EXPECT_EQ(st.error().message(), k.message);
  }
}

TEST(FetchManifest, FallbackOrder) {
  EXPECT_EQ(manifestURLs("u1", " , u2 ,u2,, u3"), (std::vector<std::string>{"u1", "u2", "u3"}));
  EXPECT_EQ(manifestURLs("", "u1"), (std::vector<std::string>{"", "u1"}));
  test::HttpServer srv;
  srv.status("/m1", 404);
  srv.serve("/m2", "{}");
  std::vector<std::string> lines;
  // Relies on manifestKeys() holding no key; otherwise the body would need a signature, which this
  // server does not offer.
  auto body = fetchManifestFrom(srv.url("/m1"), " " + srv.url("/m2") + " ," + srv.url("/m2"),
                                [&](const std::string& l) { lines.push_back(l); });
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "{}");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "설치 정보 받는 중: " + srv.url("/m1"));
  EXPECT_EQ(lines[1], "설치 정보를 받지 못했습니다(" + srv.url("/m1") + "): HTTP 404 (" + srv.url("/m1") + ")");
  EXPECT_EQ(lines[2], "설치 정보 받는 중: " + srv.url("/m2"));

  srv.status("/m3", 500);
  auto all = fetchManifestFrom(srv.url("/m1"), srv.url("/m3"), [](const std::string&) {});
  ASSERT_FALSE(all);
  // When both URLs fail, the last error wins: the fallback's 500, not the primary's 404.
  EXPECT_EQ(all.error().message(), "HTTP 500 (" + srv.url("/m3") + ")");
}

}  // namespace
}  // namespace tolvana
