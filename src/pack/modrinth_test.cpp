/*
 * Runs resolve, resolveEach and modrinthVersionsURL against a loopback HTTP server, so that
 * requests, JSON decoding and file choice are checked together. The fixture points the API's
 * environment variable at that server; a test then registers an answer per project, resolves a
 * manifest, and compares the resulting entries, log lines or error texts, and in places the
 * requests that arrived. Answers have to be registered before the resolving call, because that
 * call sends its questions at once. Handlers can run while others are still being served, so the
 * request record is shared under a mutex. Most table-driven cases start from one recorded
 * two-version answer and change only the fields they are about.
 */
#include "pack/modrinth.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "base/json.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

// The decoded values are ["1.21.1"] and ["fabric"]: %5B and %5D are the brackets, %22 the
// quotation mark. The manifests here spell the loader "Fabric", so a match also shows that
// resolveEach lowers its case.
const char* kQuery1211 = "game_versions=%5B%221.21.1%22%5D&loaders=%5B%22fabric%22%5D";

// A loopback server standing in for the Modrinth API; TOLVANA_MODRINTH_API points at it.
class ModrinthResolve : public ::testing::Test {
 protected:
  // modrinthVersionsURL puts its own "/" before "project", and the expected targets hold a single
  // slash there, so the trailing slash added here checks that the setting is read without it.
  void SetUp() override { api_.emplace("TOLVANA_MODRINTH_API", srv_.url("/v2") + "/"); }
  void TearDown() override { api_.reset(); }
  // Routes record their requests themselves: the handler runs before the answer is sent.
  void answer(const std::string& project, int status, const std::string& body) {
    // Status and body are captured by value because the handler runs after this method has
    // returned. The captured this ties each route to the fixture's lifetime.
    srv_.handle("/v2/project/" + project + "/version",
                [this, status, body](const httplib::Request& req, httplib::Response& res) {
                  {
                    // Two questions may be served at the same time, so the record needs the lock.
                    // The inner block releases it before the answer is filled in.
                    std::lock_guard<std::mutex> lock(mu_);
                    seen_.push_back({req.method, req.path, req.target, req.get_header_value("User-Agent"), ""});
                  }
                  res.status = status;
                  res.set_content(body, "application/json");
                });
  }
  void versions(const std::string& project, const std::string& body) { answer(project, 200, body); }
  std::vector<test::SeenRequest> seen() {
    // The copy is made under the lock, so a test can walk through it while a late handler still
    // appends to the original.
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }
  // Registers the "P" route anew on each call, so loops over cases depend on the latest
  // registration being the one that answers. The name hides the free function inside the fixture,
  // which is why tests of that one write tolvana::resolve.
  Result<File> resolve(const std::string& body, const std::string& dir = "", const std::string& overwrite = "") {
    versions("P", body);
    return resolveOne("P", dir, overwrite);
  }
  // One project of a pack for 1.21.1 with Fabric, resolved on its own.
  static Result<File> resolveOne(const std::string& project, const std::string& dir = "",
                                 const std::string& overwrite = "") {
    Manifest m;
    m.minecraft = "1.21.1";
    m.loader = {"Fabric", "0.16.10"};
    m.modrinth = {{project, dir, overwrite}};
    // Result needs a starting value; a failure with this text is what a test would see if the
    // callback were never called.
    Result<File> out = fail("not asked");
    resolveEach(m, [&](size_t, Result<File> f) {
      out = std::move(f);
      return true;
    });
    return out;
  }
  // The pack's own file is already in the list, so resolved files start at index 1 and a test can
  // see that they are appended rather than put in front.
  static Manifest manifest() {
    Manifest m;
    m.minecraft = "1.21.1";
    m.loader = {"Fabric", "0.16.10"};
    File own;
    own.path = "config/a.txt";
    own.url = "http://x/a";
    m.files.push_back(own);
    return m;
  }

  // The server is declared last, so that it stops (and no handler runs) before what the
  // handlers write to goes away.
  std::mutex mu_;
  std::vector<test::SeenRequest> seen_;
  test::HttpServer srv_;
  std::optional<test::ScopedEnv> api_;
};

// The first entry leaves dir and overwrite empty and must get "mods" and "always"; the second sets
// both and must keep them.
TEST_F(ModrinthResolve, ManifestEntriesBecomeFilesInOrder) {
  versions("P7dR8mSH", test::fixture("modrinth-versions.json"));
  versions("fALzjamp", test::fixture("modrinth-versions-chunky.json"));
  Manifest m = manifest();
  m.modrinth = {{"P7dR8mSH", "", ""}, {"fALzjamp", "resourcepacks", "once"}};
  std::vector<std::string> lines;
  ASSERT_TRUE(tolvana::resolve(m, [&](const std::string& l) { lines.push_back(l); }));

  // Both questions are in flight at once, so they may arrive in either order.
  auto reqs = seen();
  ASSERT_EQ(reqs.size(), 2u);
  // A set makes the comparison independent of arrival order, while the size check above still
  // catches a repeated request.
  std::set<std::string> targets{reqs[0].target, reqs[1].target};
  EXPECT_EQ(targets, (std::set<std::string>{std::string("/v2/project/P7dR8mSH/version?") + kQuery1211,
                                            std::string("/v2/project/fALzjamp/version?") + kQuery1211}));
  EXPECT_EQ(reqs[0].userAgent, "TolvanaInstaller/1.0");

  ASSERT_EQ(m.files.size(), 3u);
  EXPECT_EQ(m.files[0].path, "config/a.txt");
  const File& api = m.files[1];
  EXPECT_EQ(api.path, "mods/fabric-api-0.141.6+1.21.11.jar");  // the later of two releases
  EXPECT_EQ(api.url, "https://cdn.modrinth.com/data/P7dR8mSH/versions/6qAuTtLR/fabric-api-0.141.6%2B1.21.11.jar");
  EXPECT_EQ(api.size, 2426039);
  EXPECT_EQ(api.overwrite, "always");
  EXPECT_EQ(api.sha512.substr(0, 16), "852d3682c4f353fd");
  // fileFromAnswer fills sha1 only when there is no non-empty sha512, so a file with the stronger
  // digest leaves this empty.
  EXPECT_EQ(api.sha1, "");
  // The joined text is empty only if all four fields are, so one check covers the fields that the
  // resolver leaves alone.
  EXPECT_EQ(api.sha256 + api.loader + api.modID + api.key, "");
  EXPECT_EQ(m.files[2].path, "resourcepacks/Chunky-Fabric-1.4.55.jar");
  EXPECT_EQ(m.files[2].overwrite, "once");
  EXPECT_EQ(lines, (std::vector<std::string>{"  자동 해석 P7dR8mSH -> mods/fabric-api-0.141.6+1.21.11.jar",
                                             "  자동 해석 fALzjamp -> resourcepacks/Chunky-Fabric-1.4.55.jar"}));
}

// With no entries neither loop in resolveEach runs, so the default Status reports success and the
// manifest keeps just its own file.
TEST_F(ModrinthResolve, EmptyListMakesNoRequest) {
  Manifest m = manifest();
  int calls = 0;
  ASSERT_TRUE(tolvana::resolve(m, [&](const std::string&) { ++calls; }));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(m.files.size(), 1u);
  EXPECT_TRUE(seen().empty());
}

TEST_F(ModrinthResolve, ProjectIsOnePathSegment) {
  // The route is registered with the decoded path, while the target compared below keeps the bytes
  // as sent: "/" as %2F and the space as %20, not the "+" used in a query.
  versions("team/my mod", test::fixture("modrinth-versions-chunky.json"));
  auto f = resolveOne("team/my mod");
  ASSERT_TRUE(f) << f.error().message();
  auto reqs = seen();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, std::string("/v2/project/team%2Fmy%20mod/version?") + kQuery1211);
}

// The rows cover two escapers with different rules. In the query a space becomes "+", so "1 2"
// gives 1+2, and the loader a"b\c is first escaped as JSON text and then percent-encoded, so its
// quotation mark ends up as %5C%22 and its backslash as %5C%5C. In the path "+", ":", "@", "=",
// "$" and "&" stay, but "/", "?", ";", "," and "#" do not. The Korean syllable is three UTF-8
// bytes and so three %XX groups.
TEST(ModrinthVersionsURL, Encoding) {
  struct Case {
    std::string project, mc, loader, want;
  } cases[] = {
      {"AANobbMI", "1.21.1", "fabric", std::string("B/project/AANobbMI/version?") + kQuery1211},
      {"a/b", "1.20", "fabric", "B/project/a%2Fb/version?game_versions=%5B%221.20%22%5D&loaders=%5B%22fabric%22%5D"},
      {"x?y;z,w#", "1 2", "a\"b\\c",
       "B/project/x%3Fy%3Bz%2Cw%23/version?game_versions=%5B%221+2%22%5D"
       "&loaders=%5B%22a%5C%22b%5C%5Cc%22%5D"},
      {"a+b:c@d=e$&", "1.0-pre~1_x", "fabric",
       "B/project/a+b:c@d=e$&/version?game_versions=%5B%221.0-pre~1_x%22%5D&loaders=%5B%22fabric%22%5D"},
      {"한", "1", "f", "B/project/%ED%95%9C/version?game_versions=%5B%221%22%5D&loaders=%5B%22f%22%5D"},
  };
  for (const auto& c : cases) EXPECT_EQ(modrinthVersionsURL("B", c.project, c.mc, c.loader), c.want) << c.project;
}

// The real two-version answer with its fields changed per case.
std::string variant(const std::function<void(Json&)>& change) {
  // Parsed afresh on every call, so a change made for one case can't leak into the next.
  Json j = *parseJson(test::fixture("modrinth-versions.json"));
  change(j);
  return writeJson(j, 0);
}

Json fileRecord(const std::string& name, bool primary, Json hashes) {
  return Json{{"hashes", std::move(hashes)},
              {"url", "https://cdn/" + name},
              {"filename", name},
              {"primary", primary},
              {"size", 7}};
}

// In the recorded answer entry 0 is 0.141.6 and entry 1 is 0.141.5, both releases, with entry 0
// the later. Each wanted path therefore tells which entry, or which file of entry 0, was picked.
TEST_F(ModrinthResolve, RankingAndFileChoice) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string wantPath;
  } cases[] = {
      {"beta after release",
       [](Json& j) {
         // Entry 0 drops to rank 1 while entry 1 stays at rank 0. Dates are compared only within a
         // rank, so the later date doesn't help it.
         j[0]["version_type"] = "beta";
         j[0]["date_published"] = "2026-08-01T00:00:00Z";
       },
       "mods/fabric-api-0.141.5+1.21.11.jar"},
      {"newest release wins whatever the order", [](Json& j) { std::swap(j[0], j[1]); },
       "mods/fabric-api-0.141.6+1.21.11.jar"},
      {"only alphas: newest alpha",
       [](Json& j) {
         // Both entries now have rank 2, so the date decides and entry 1 wins. Dates are compared
         // as text, which gives time order for this fixed-width form.
         j[0]["version_type"] = "alpha";
         j[1]["version_type"] = "alpha";
         j[1]["date_published"] = "2026-07-29T00:00:00Z";
       },
       "mods/fabric-api-0.141.5+1.21.11.jar"},
      {"beta beats other letter case and empty type",
       [](Json& j) {
         // The type is matched exactly, so "Release" falls to rank 2, as does the empty type of
         // the copy added below. The beta has rank 1 and wins although that copy has the latest
         // date.
         j[0]["version_type"] = "Release";
         j[1]["version_type"] = "beta";
         j.push_back(j[0]);
         j[2]["version_type"] = "";
         j[2]["date_published"] = "2027-01-01T00:00:00Z";
       },
       "mods/fabric-api-0.141.5+1.21.11.jar"},
      {"second file primary",
       [](Json& j) {
         // The added file stands second, so it is chosen only if pickFile looks for the primary
         // mark before it falls back to the first file.
         j[0]["files"][0]["primary"] = false;
         j[0]["files"].push_back(fileRecord("second.jar", true, {{"sha1", "ab"}}));
       },
       "mods/second.jar"},
      {"no file primary: the first",
       [](Json& j) {
         j[0]["files"][0]["primary"] = false;
         j[0]["files"].push_back(fileRecord("second.jar", false, {{"sha1", "ab"}}));
       },
       "mods/fabric-api-0.141.6+1.21.11.jar"},
  };
  for (const auto& c : cases) {
    auto f = resolve(variant(c.change));
    ASSERT_TRUE(f) << c.name << ": " << f.error().message();
    EXPECT_EQ(f->path, c.wantPath) << c.name;
  }
}

// An empty sha512 counts as absent, so sha1 is used in its place. A sha256 in the answer is not
// read, and an answer with neither of the other two still resolves, with its digest fields empty.
TEST_F(ModrinthResolve, DigestDirAndOverwrite) {
  struct Case {
    Json hashes;
    std::string sha512, sha1;
  } cases[] = {
      {{{"sha1", "s1"}, {"sha512", "s5"}}, "s5", ""},
      {{{"sha1", "s1"}}, "", "s1"},
      {{{"sha512", ""}, {"sha1", "s1"}}, "", "s1"},
      {{{"sha256", "s2"}}, "", ""},
      {Json::object(), "", ""},
  };
  for (const auto& c : cases) {
    auto f = resolve(variant([&](Json& j) { j[0]["files"][0]["hashes"] = c.hashes; }), "resourcepacks", "never");
    ASSERT_TRUE(f) << f.error().message();
    EXPECT_EQ(f->sha512, c.sha512) << c.hashes.dump();
    EXPECT_EQ(f->sha1, c.sha1) << c.hashes.dump();
    EXPECT_EQ(f->sha256, "");
    EXPECT_EQ(f->path, "resourcepacks/fabric-api-0.141.6+1.21.11.jar");
    EXPECT_EQ(f->overwrite, "never");
  }
  // The 2022-era answer, read as a list of one version: keys without fields are ignored.
  auto sodium = resolve("[" + test::fixture("modrinth-version-sodium-2022.json") + "]");
  ASSERT_TRUE(sodium) << sodium.error().message();
  EXPECT_EQ(sodium->path, "mods/sodium-fabric-mc1.19-0.4.2+build.16.jar");
  EXPECT_EQ(sodium->size, 1364166);
  EXPECT_EQ(sodium->sha512.substr(0, 8), "95589fcc");
}

TEST_F(ModrinthResolve, FailureMessages) {
  // Ends at the open parenthesis because the text of the underlying error follows there and
  // differs from case to case.
  const std::string badInfo = "필수 파일(P) 정보가 올바르지 않습니다. 관리자에게 알려 주세요. (";
  // A success becomes "ok", so an unexpected one shows up as a plain text mismatch and error() is
  // never called on it.
  auto msg = [](const Result<File>& f) { return f ? std::string("ok") : f.error().message(); };

  answer("P", 503, "down");
  auto net = resolveOne("P");
  std::string url = srv_.url("/v2/project/P/version?") + kQuery1211;
  EXPECT_EQ(msg(net), "필수 파일(P) 정보를 가져오지 못했습니다. 잠시 후 다시 시도해 주세요. (HTTP 503 (" + url + "))");
  ASSERT_FALSE(net);
  // The player-facing text wraps the transfer error instead of only quoting it, so the inner error
  // can still be found.
  EXPECT_TRUE(net.error().hasCause("HTTP 503 (" + url + ")"));

  // A single version object instead of a list, broken JSON, wrong field types.
  for (std::string body : {test::fixture("modrinth-version-sodium-2022.json"), std::string("[{"),
                           variant([](Json& j) { j[0]["files"][0]["size"] = "big"; }),
                           variant([](Json& j) { j[0]["files"][0]["hashes"]["sha1"] = 5; })}) {
    auto f = resolve(body);
    // A reverse search limited to position 0 returns 0 only when the message begins with the
    // prefix.
    EXPECT_EQ(msg(f).rfind(badInfo, 0), 0u) << msg(f);
    if (!f) {
      EXPECT_TRUE(f.error().cause);
    }
  }
  // decodeVersions reads null as an empty list, so both bodies end in the same message, which
  // names the loader in lower case.
  for (std::string body : {"[]", "null"})
    EXPECT_EQ(msg(resolve(body)),
              "필수 파일(P)의 마크 1.21.1 / fabric 용 버전이 아직 없습니다. 관리자에게 알려 주세요.");
  // Only the top-ranked version is considered: entry 1 still has its file, yet the result is an
  // error naming 0.141.6.
  EXPECT_EQ(msg(resolve(variant([](Json& j) { j[0]["files"] = Json::array(); }))),
            "필수 파일(P 0.141.6+1.21.11)을 받을 수 없습니다. 관리자에게 알려 주세요.");
}

// The path is dir, "/" and filename, brought to one spelling: "./mods/" with "a.jar" is joined as
// "./mods//a.jar" and becomes "mods/a.jar". With dir "." and an empty name nothing is left, so the
// name is refused. The NUL case gives its length, 11 + 1 + 4 = 16, because a plain literal would
// end at the NUL.
TEST_F(ModrinthResolve, FileNamesAndDirsBecomeOneSpelling) {
  struct Case {
    std::string dir, filename, want;  // want: the path, or the refusal message
  } cases[] = {
      {"", "a.jar", "mods/a.jar"},
      {"./mods/", "a.jar", "mods/a.jar"},
      {"/resourcepacks//", "b.zip", "resourcepacks/b.zip"},
      {".", "", "필수 파일(P)의 파일 이름 \"\" 을 쓸 수 없습니다. 관리자에게 알려 주세요."},
      {"", std::string("options.txt\0.jar", 16),
       "필수 파일(P)의 파일 이름 \"options.txt\\x00.jar\" 을 쓸 수 없습니다. 관리자에게 알려 주세요."},
      {"", "a\nb.jar", "필수 파일(P)의 파일 이름 \"a\\nb.jar\" 을 쓸 수 없습니다. 관리자에게 알려 주세요."},
      {"", "a\u0085.jar", "필수 파일(P)의 파일 이름 \"a\\u0085.jar\" 을 쓸 수 없습니다. 관리자에게 알려 주세요."},
  };
  for (const auto& c : cases) {
    auto f = resolve(variant([&](Json& j) { j[0]["files"][0]["filename"] = c.filename; }), c.dir);
    EXPECT_EQ(f ? f->path : f.error().message(), c.want) << c.dir << " " << c.filename;
  }
}

TEST_F(ModrinthResolve, FirstFailureStopsTheRest) {
  versions("good", test::fixture("modrinth-versions-chunky.json"));
  versions("empty", "[]");
  versions("later", test::fixture("modrinth-versions.json"));
  Manifest m = manifest();
  m.modrinth = {{"good", "", ""}, {"empty", "", ""}, {"later", "", ""}};
  std::vector<std::string> lines;
  auto st = tolvana::resolve(m, [&](const std::string& l) { lines.push_back(l); });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "필수 파일(empty)의 마크 1.21.1 / fabric 용 버전이 아직 없습니다. 관리자에게 알려 주세요.");
  // All are asked at once and the answers taken in order: the later request may or may not have
  // reached the server before the failure cancelled it.
  std::set<std::string> asked;
  for (const auto& r : seen()) asked.insert(r.path);
  // Both answers had to arrive before the loop could reach the failure, so these two requests are
  // certain; only the third is open.
  EXPECT_TRUE(asked.count("/v2/project/good/version") && asked.count("/v2/project/empty/version"));
  EXPECT_LE(seen().size(), 3u);
  ASSERT_EQ(m.files.size(), 2u);  // the file resolved before the failure stays
  EXPECT_EQ(m.files[1].path, "mods/Chunky-Fabric-1.4.55.jar");
  // resolve logs an entry only after it succeeded, so the failing one adds no line.
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace tolvana
