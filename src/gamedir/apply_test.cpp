#include "gamedir/apply.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/paths.h"
#include "pack/digest.h"
#include "support/http_server.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

using test::HttpServer;
using test::TempHome;
using Lines = std::vector<std::string>;

std::string sha256(const std::string& s) { return *Hash{"sha256", ""}.sum(s); }

// One small pack on a loopback server, applied to a game folder inside a temporary home. A
// table of cases shares one server (every file gets a URL of its own).
struct Pack {
  explicit Pack(std::shared_ptr<HttpServer> s = std::make_shared<HttpServer>()) : server(std::move(s)) {}
  TempHome home;
  std::shared_ptr<HttpServer> server;
  HttpServer& srv = *server;
  Manifest m;
  std::string game = home.file("game");
  Lines lines;

  File& add(const std::string& path, const std::string& body, const std::string& overwrite = "", bool digest = true) {
    static int next = 0;
    std::string url = "/f" + std::to_string(next++);
    srv.serve(url, body);
    File f;
    f.path = path;
    f.url = srv.url(url);
    f.overwrite = overwrite;
    if (digest) f.sha256 = sha256(body);
    m.files.push_back(f);
    return m.files.back();
  }
  void put(const std::string& rel, const std::string& body) const { home.write("game/" + rel, body); }
  std::string get(const std::string& rel) const { return test::slurp(join(game, rel)); }
  bool has(const std::string& rel) const { return exists(join(game, rel)); }

  ApplyResult apply(const std::string& mods = "", const SkipTable* skip = nullptr,
                    std::optional<Error>* err = nullptr) {
    lines.clear();
    resetDigestMemo();
    if (err) err->reset();
    auto r = applyWith(m, installPlace(game, mods, "", skip ? *skip : SkipTable{}),
                       [this](const std::string& l) { lines.push_back(l); });
    if (r) return *r;
    if (err)
      *err = r.error();
    else
      ADD_FAILURE() << r.error().message();
    return {};
  }
};

struct Counts {
  int64_t installed, updated, kept, removed;
};
void expectCounts(const ApplyResult& r, Counts c) {
  EXPECT_EQ(r.installed, c.installed);
  EXPECT_EQ(r.updated, c.updated);
  EXPECT_EQ(r.kept, c.kept);
  EXPECT_EQ(r.removed, c.removed);
}

// One file under one policy, with or without a file already on disk.
struct PolicyCase {
  const char* name;
  const char* policy;
  const char* present;  // content on disk before the call, nullptr for none
  bool digest;
  const char* line;
  Counts counts;
  const char* after;  // content after the call
};

TEST(ApplyWith, PoliciesOverOneFile) {
  const PolicyCase cases[] = {
      {"always absent", "", nullptr, true, "  설치     mods/a.jar", {1, 0, 0, 0}, "new"},
      {"always matching", "always", "new", true, "  최신     mods/a.jar", {0, 0, 1, 0}, "new"},
      {"always other content", "always", "old", true, "  갱신     mods/a.jar", {0, 1, 0, 0}, "new"},
      {"always without digest", "always", "new", false, "  갱신     mods/a.jar", {0, 1, 0, 0}, "new"},
      {"once present", "once", "old", true, "  건너뜀   mods/a.jar (이미 있음)", {0, 0, 1, 0}, "old"},
      {"once absent", "once", nullptr, true, "  설치     mods/a.jar", {1, 0, 0, 0}, "new"},
      {"never present", "never", "old", true, "  건너뜀   mods/a.jar (이미 있음)", {0, 0, 1, 0}, "old"},
      {"unknown policy matching", "ALWAYS", "new", true, "  갱신     mods/a.jar", {0, 1, 0, 0}, "new"},
      {"optional matching unrecorded", "optional", "new", true, "  최신     mods/a.jar", {0, 0, 1, 0}, "new"},
      {"optional other content", "optional", "old", true, "  갱신     mods/a.jar", {0, 1, 0, 0}, "new"},
  };
  auto srv = std::make_shared<HttpServer>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pack p(srv);
    p.add("mods/a.jar", "new", c.policy, c.digest);
    if (c.present) p.put("mods/a.jar", c.present);
    auto r = p.apply();
    EXPECT_EQ(p.lines, Lines{c.line});
    expectCounts(r, c.counts);
    EXPECT_EQ(p.get("mods/a.jar"), c.after);
    EXPECT_EQ(r.downloaded.has_value(), c.counts.installed + c.counts.updated > 0);
    EXPECT_FALSE(p.has("mods/a.jar.part"));
  }
}

// The transfer callable follows each download's bytes up to its size and hears that nothing is
// in flight once it is done; a file that is kept is never fetched and never reported.
TEST(ApplyWith, TransferFollowsEachDownload) {
  Pack p;
  const std::string big(3 << 20, 'b');
  p.add("mods/big.jar", big);
  p.add("config/kept.txt", "same", "once");
  p.put("config/kept.txt", "old");
  std::vector<TransferProgress> seen;
  auto r = applyWith(
      p.m, installPlace(p.game, "", "", {}), [](const std::string&) {},
      [&](const TransferProgress& t) { seen.push_back(t); });
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.back().inFlight, 0);
  int64_t last = 0;
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].label, "mods/big.jar");
    EXPECT_EQ(seen[i].inFlight, 1);
    EXPECT_GE(seen[i].done, last);
    last = seen[i].done;
    if (seen[i].total) {
      EXPECT_EQ(seen[i].total, static_cast<int64_t>(big.size()));
    }
  }
  EXPECT_EQ(last, static_cast<int64_t>(big.size()));
}

TEST(ApplyWith, LoaderFilterSkipTableAndPlaces) {
  Pack p;
  File& forge = p.add("mods/forge.jar", "f");
  forge.loader = "forge";
  File& fab = p.add("mods/fab.jar", "F");
  fab.loader = "FABRIC";
  p.add("mods/skipped.jar", "s");
  p.add("config\\x.json", "{}");
  p.add("/etc/x", "e");
  SkipTable skip{{"mods/skipped.jar", "런처가 이미 제공"}};
  const std::string mods = p.home.file("elsewhere/mods");
  auto r = p.apply(mods, &skip);
  EXPECT_EQ(p.lines, (Lines{"  설치     mods/fab.jar", "  건너뜀   mods/skipped.jar (런처가 이미 제공)",
                            "  설치     config\\x.json", "  설치     /etc/x"}));
  expectCounts(r, {3, 0, 1, 0});
  EXPECT_EQ(test::slurp(mods + "/fab.jar"), "F");  // mods/ goes into the separate mods folder
  EXPECT_FALSE(exists(mods + "/forge.jar"));
  EXPECT_FALSE(exists(mods + "/skipped.jar"));
  EXPECT_FALSE(p.has("mods"));
  EXPECT_EQ(p.get("config\\x.json"), "{}");  // the backslash stays in the file name
  EXPECT_EQ(p.get("etc/x"), "e");            // an absolute path stays inside the game folder
  EXPECT_EQ(*r.downloaded, (std::set<std::string>{"mods/fab.jar", "config\\x.json", "/etc/x"}));
}

TEST(ApplyWith, SkippedOptionsFileCountsAsMergedNotKept) {
  Pack p;
  p.add("options.txt", "key_key.jump:key.keyboard.space\n");
  p.add("mods/a.jar", "a");
  SkipTable skip{{"options.txt", "합침"}};
  auto r = p.apply("", &skip);
  EXPECT_EQ(p.lines, (Lines{"  건너뜀   options.txt (합침)", "  설치     mods/a.jar"}));
  expectCounts(r, {1, 0, 0, 0});  // a first installation still reads as one
  EXPECT_EQ(r.merged, 1);
  EXPECT_FALSE(p.has("options.txt"));
}

TEST(InstallPlace, DefaultsAndExtraModsFolder) {
  Manifest m;
  for (const char* path : {"mods/a.jar", "mods\\b.jar", "config/c.json", "options.txt"}) {
    File f;
    f.path = path;
    m.files.push_back(f);
  }
  const InstallPlace main = installPlace("/g", "", "", SkipTable{{"mods/a.jar", "런처가 제공"}});
  EXPECT_EQ(main.modsDir, "/g/mods");
  EXPECT_EQ(main.optionsFile, "/g/options.txt");
  EXPECT_EQ(installPlace("/g", "/m", "/o/options.txt").optionsFile, "/o/options.txt");

  const InstallPlace extra = main.extraModsFolder("/x/mods", m);
  EXPECT_EQ(extra.gameDir, "/g");
  EXPECT_EQ(extra.modsDir, "/x/mods");
  EXPECT_EQ(extra.optionsFile, main.optionsFile);
  EXPECT_EQ(extra.skip, (SkipTable{{"mods/a.jar", "런처가 제공"},
                                   {"config/c.json", "다른 모드 폴더에는 모드만 넣음"},
                                   {"options.txt", "다른 모드 폴더에는 모드만 넣음"}}));
}

TEST(ApplyWith, PathsLeavingTheirBaseAreRefused) {
  auto srv = std::make_shared<HttpServer>();
  for (const std::string bad : {"mods/../../x", "config/../../x", "mods/../../../game/y"}) {
    SCOPED_TRACE(bad);
    srv->clearRequests();
    Pack p(srv);
    p.add(bad, "evil");
    p.add("mods/later.jar", "l");
    std::optional<Error> err;
    auto r = p.apply("", nullptr, &err);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "허용되지 않은 경로: " + bad);
    EXPECT_TRUE(p.lines.empty());
    expectCounts(r, {0, 0, 0, 0});
    EXPECT_FALSE(r.downloaded);
    EXPECT_FALSE(exists(p.home.file("x")));
    EXPECT_FALSE(exists(p.home.path() + "/../x"));
    EXPECT_FALSE(p.has("mods/later.jar"));
    EXPECT_TRUE(p.srv.requests().empty());
  }
}

TEST(ApplyWith, ThirdFileFailingStopsTheCall) {
  Pack p;
  p.add("mods/a.jar", "a", "optional");
  p.add("mods/b.jar", "b", "once");
  p.put("mods/b.jar", "mine");
  File& c = p.add("mods/c.jar", "c");
  c.url = p.srv.url("/missing");
  p.add("mods/d.jar", "d");
  p.m.remove = {"mods/b.jar"};
  std::optional<Error> err;
  auto r = p.apply("", nullptr, &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message(), "mods/c.jar: HTTP 404 (" + p.srv.url("/missing") + ")");
  EXPECT_TRUE(err->hasCause("HTTP 404 (" + p.srv.url("/missing") + ")"));
  expectCounts(r, {0, 0, 0, 0});  // a failed call returns its error, not counts
  EXPECT_EQ(p.lines, (Lines{"  설치     mods/a.jar", "  건너뜀   mods/b.jar (이미 있음)"}));
  EXPECT_EQ(p.get("mods/a.jar"), "a");
  EXPECT_FALSE(p.has("config/tolvana-optional.json"));  // not saved
  EXPECT_EQ(p.get("mods/b.jar"), "mine");               // remove entries not handled
  EXPECT_FALSE(p.has("mods/d.jar"));
}

TEST(ApplyWith, OptionalDeliveredOncePerVersion) {
  Pack p;
  File& f = p.add("mods/extra-1.jar", "v1", "optional");
  f.key = "extra";
  auto r = p.apply();
  expectCounts(r, {1, 0, 0, 0});
  EXPECT_EQ(p.get("config/tolvana-optional.json"), "{\n  \"extra\": \"extra-1.jar\"\n}");

  // The player deletes it: it stays away.
  ASSERT_EQ(unlink(join(p.game, "mods/extra-1.jar").c_str()), 0);
  r = p.apply();
  EXPECT_EQ(p.lines, Lines{"  건너뜀   mods/extra-1.jar (선택 모드 — 이 판은 이미 받음)"});
  expectCounts(r, {0, 0, 1, 0});
  EXPECT_FALSE(p.has("mods/extra-1.jar"));

  // A new version under the same key arrives.
  p.m.files.clear();
  File& g = p.add("mods/extra-2.jar", "v2", "optional");
  g.key = "extra";
  r = p.apply();
  EXPECT_EQ(p.lines, Lines{"  설치     mods/extra-2.jar"});
  EXPECT_EQ(p.get("config/tolvana-optional.json"), "{\n  \"extra\": \"extra-2.jar\"\n}");
}

TEST(ApplyWith, OptionalRecordWrittenOnlyWhenChanged) {
  Pack p;
  p.add("config/plain.txt", "p", "once");
  const std::string mods = p.home.file("shared/mods");
  const std::string gameRecord = R"({"k":"a.jar"})";
  p.put("config/tolvana-optional.json", gameRecord);
  p.home.write("shared/mods/a.jar", "a");

  // Nothing optional changes in the game folder's own record: it stays as it was.
  auto before = statPath(join(p.game, "config/tolvana-optional.json"));
  p.apply();
  auto after = statPath(join(p.game, "config/tolvana-optional.json"));
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->ctimeNs, after->ctimeNs);
  EXPECT_EQ(p.get("config/tolvana-optional.json"), gameRecord);

  // A separate mods folder gets the carried-over record at the end of the call, although no
  // optional file is in the pack.
  p.apply(mods);
  EXPECT_EQ(test::slurp(mods + "/.tolvana-optional.json"), "{\n  \"k\": \"a.jar\"\n}");
  EXPECT_EQ(p.get("config/tolvana-optional.json"), gameRecord);
}

TEST(ApplyWith, OptionalRecordSaveFailureIsAWarning) {
  Pack p;
  p.add("mods/o.jar", "o", "optional");
  p.put("config", "a file where the folder should be");
  auto r = p.apply();
  ASSERT_EQ(p.lines.size(), 2u);
  EXPECT_EQ(p.lines[0], "  설치     mods/o.jar");
  EXPECT_EQ(p.lines[1].rfind("  경고     선택 모드 기록 실패: mkdir " + p.game + "/config: ", 0), 0u) << p.lines[1];
  expectCounts(r, {1, 0, 0, 0});
}

TEST(ApplyWith, RemoveEntries) {
  Pack p;  // no files at all
  const std::string mods = p.home.file("elsewhere/mods");
  p.put("mods/old.jar", "x");
  p.home.write("elsewhere/mods/old.jar", "y");
  p.put("mods/a..b.jar", "z");
  p.put("full/inner.txt", "keep");
  p.put("emptydir/.keep", "");
  ASSERT_EQ(unlink(join(p.game, "emptydir/.keep").c_str()), 0);
  p.m.remove = {"mods/old.jar", "mods/a..b.jar", "full", "emptydir", "mods/none.jar"};
  auto r = p.apply(mods);
  ASSERT_EQ(p.lines.size(), 4u);
  EXPECT_EQ(p.lines[0], "  제거     " + p.game + "/mods/old.jar");
  EXPECT_EQ(p.lines[1], "  제거     " + mods + "/old.jar");
  EXPECT_EQ(p.lines[2], "  경고     full 제거 실패: remove " + p.game + "/full: Directory not empty");
  EXPECT_EQ(p.lines[3], "  제거     " + p.game + "/emptydir");
  expectCounts(r, {0, 0, 0, 3});
  EXPECT_FALSE(r.downloaded);
  EXPECT_TRUE(p.has("mods/a..b.jar"));
  EXPECT_EQ(p.get("full/inner.txt"), "keep");
}

TEST(RemovePaths, Candidates) {
  EXPECT_EQ(removePaths("mods/x.jar", "/g", "/g/mods"), Lines{"/g/mods/x.jar"});
  EXPECT_EQ(removePaths("mods/x.jar", "/g", "/m"), (Lines{"/g/mods/x.jar", "/m/x.jar"}));
  EXPECT_EQ(removePaths("mods\\x.jar", "/g", "/m"), (Lines{"/g/mods\\x.jar", "/m/x.jar"}));
  EXPECT_EQ(removePaths("config/x", "/g", "/m"), Lines{"/g/config/x"});
  EXPECT_EQ(removePaths("mods/x.jar", "/g", ""), Lines{"/g/mods/x.jar"});
}

TEST(FileDest, Rule) {
  auto d = [](const std::string& path) {
    File f;
    f.path = path;
    return fileDest("/g", "/m", f);
  };
  EXPECT_EQ(d("mods/a.jar").dest, "/m/a.jar");
  EXPECT_EQ(d("mods/a.jar").base, "/m");
  EXPECT_EQ(d("mods\\sub\\a.jar").dest, "/m/sub/a.jar");
  EXPECT_EQ(d("config/x.json").base, "/g");
  EXPECT_EQ(d("/etc/x").dest, "/g/etc/x");
  EXPECT_TRUE(destContained(d("/etc/x")));
  EXPECT_FALSE(destContained(d("mods/../../x")));
  EXPECT_FALSE(destContained(d("mods/..")));
  for (const char* self : {".", "mods/.", "mods\\.", "mods/"}) EXPECT_FALSE(destContained(d(self))) << self;
  EXPECT_TRUE(destContained(d("mods/a/../b.jar")));
  EXPECT_FALSE(destContained(d("config/../../x")));
}

}  // namespace
}  // namespace tolvana
