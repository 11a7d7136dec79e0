#include "check/verify.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/paths.h"
#include "pack/hash.h"
#include "serverlist/server_entry.h"
#include "support/builders.h"
#include "support/http_server.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

std::string jar(const std::string& id, const std::string& salt = "") {
  return test::zipBytes({{"fabric.mod.json", R"({"schemaVersion":1,"id":")" + id + R"(","version":"1"})"},
                         {"x.txt", salt}});
}

std::string sha512(const std::string& s) { return *Hash{"sha512", ""}.sum(s); }

struct FileOpts {
  std::string sha512, sha1;
  int64_t size = 0;
  std::string overwrite, loader;
};
File mkFile(const std::string& path, const std::string& url, const FileOpts& o = {}) {
  File f;
  f.Path = path;
  f.URL = url;
  f.SHA512 = o.sha512;
  f.SHA1 = o.sha1;
  f.Size = o.size;
  f.Overwrite = o.overwrite;
  f.Loader = o.loader;
  return f;
}

class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = home.file("game");
    mods = join(game, "mods");
    ASSERT_TRUE(mkdirAll(mods));
    alpha = jar("alpha");
    cfg = "setting=1\n";
    srv.serve("/alpha.jar", alpha);
    srv.serve("/cfg.txt", cfg);
    m.Minecraft = "1.21.1";
    m.Loader = {"fabric", "0.16.10"};
    m.Name = m.ProfileName = "Tolvana 1.21.1";
    m.Files = {
        mkFile("mods/alpha-1.0.jar", srv.url("/alpha.jar"), {.sha512 = sha512(alpha), .size = int64_t(alpha.size())}),
        mkFile("config/cfg.txt", srv.url("/cfg.txt"), {.size = int64_t(cfg.size())}),
        mkFile("mods/forge-only.jar", srv.url("/none"), {.loader = "forge"}),
    };
    m.Server = ServerEntry{"톨바나", "play.tolvana.example"};
  }
  std::vector<std::string> run(const DownloadedSet& dl = std::nullopt, const SkipTable* skip = nullptr,
                               Result<int64_t>* out = nullptr) {
    std::vector<std::string> lines;
    auto r = verifyInstall(m, game, "", dl, skip, [&](const std::string& l) { lines.push_back(l); });
    if (out) *out = r;
    return lines;
  }
  test::TempHome home;
  test::HttpServer srv;
  Manifest m;
  std::string game, mods, alpha, cfg;
};

TEST_F(VerifyTest, EveryKindFoundAndRepairedOnce) {
  // damaged jar, missing config, a foreign-loader file, a duplicate jar, no server entry
  const std::string damaged = jar("alpha", "tampered by something");
  ASSERT_TRUE(writeFile(join(mods, "alpha-1.0.jar"), damaged));
  ASSERT_TRUE(writeFile(join(mods, "forge-only.jar"), "forge"));
  ASSERT_TRUE(writeFile(join(mods, "alpha-0.9.jar"), jar("alpha", "old")));
  ASSERT_TRUE(writeFile(join(mods, "other.jar"), jar("other")));
  verifyReport first = Verify(m, game, "", std::nullopt, nullptr);
  std::vector<std::string> kinds;
  for (const auto& p : first.Problems) kinds.push_back(p.Kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"size", "missing", "loader", "duplicate", "server"}));
  EXPECT_EQ(first.Checked, 2);
  EXPECT_EQ(first.Lines[0], "  ✗ mods/alpha-1.0.jar — 크기 " + std::to_string(damaged.size()) + " (기대 " +
                                std::to_string(alpha.size()) + ")");
  EXPECT_EQ(first.Lines[1], "  ✗ config/cfg.txt — 없음 (" + join(game, "config/cfg.txt") + ")");
  EXPECT_EQ(first.Lines[2], "  ✗ mods/forge-only.jar — 다른 로더용 파일");
  EXPECT_EQ(first.Lines[3], "  ✗ mods/alpha-0.9.jar — 같은 모드 alpha 의 다른 판");
  EXPECT_EQ(first.Lines[4], "  ✗ servers.dat — play.tolvana.example 없음");
  EXPECT_EQ(first.Problems[3].Detail, "같은 모드(alpha)의 다른 판이 같이 있습니다");

  Result<int64_t> result = 0;
  auto lines = run(std::nullopt, nullptr, &result);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, 2);
  EXPECT_EQ(lines[0], "설치 확인: 파일 2개 확인 / 대상 아님 0개 / 문제 5개");
  auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("어긋난 파일을 한 번 더 맞추는 중..."));
  EXPECT_TRUE(has("  다시 받음 mods/alpha-1.0.jar"));
  EXPECT_TRUE(has("  지움 mods/alpha-0.9.jar (같은 모드(alpha)의 다른 판이 같이 있습니다)"));
  EXPECT_TRUE(has("다시 확인: 파일 2개 확인 / 문제 0개"));
  EXPECT_TRUE(has("  ✓ servers.dat — play.tolvana.example 있음 (리소스팩 enabled)"));
  EXPECT_EQ(test::slurp(join(mods, "alpha-1.0.jar")), alpha);
  EXPECT_FALSE(exists(join(mods, "forge-only.jar")));
  EXPECT_TRUE(exists(join(mods, "other.jar")));
  EXPECT_TRUE(Verify(m, game, "", std::nullopt, nullptr).ok());
}

TEST_F(VerifyTest, NotTargetAndPolicies) {
  m.Files.push_back(mkFile("mods/opt.jar", srv.url("/none"), {.overwrite = "optional"}));
  m.Files.push_back(mkFile("config/once.txt", srv.url("/none"), {.size = 5, .overwrite = "once"}));
  m.Files.push_back(mkFile("config/skipped.txt", srv.url("/none")));
  m.Server.reset();
  ASSERT_TRUE(writeFile(join(mods, "alpha-1.0.jar"), alpha));
  ASSERT_TRUE(mkdirAll(join(game, "config")));
  ASSERT_TRUE(writeFile(join(game, "config/cfg.txt"), cfg));
  ASSERT_TRUE(writeFile(join(game, "config/once.txt"), "changed by player"));
  SkipTable skip{{"config/skipped.txt", "이유"}};
  verifyReport r = Verify(m, game, "", std::nullopt, &skip);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.Checked, 3);
  EXPECT_EQ(r.NotTarget, 2);
  std::vector<std::string> want{"  ✓ mods/alpha-1.0.jar", "  ✓ config/cfg.txt",
                                                "  - mods/opt.jar — 대상 아님 (선택 모드, 이번에 내려받지 않음)",
                                                "  ✓ config/once.txt — 있음", "  - config/skipped.txt — 대상 아님 (이유)"};
  EXPECT_EQ(r.Lines, want);
  // An optional file that was downloaded this run but is gone now is a problem.
  verifyReport again = Verify(m, game, "", std::set<std::string>{"mods/opt.jar"}, &skip);
  ASSERT_EQ(again.Problems.size(), 1u);
  EXPECT_EQ(again.Problems[0].Kind, "missing");
}

TEST_F(VerifyTest, DigestMismatchLine) {
  m.Files = {mkFile("config/cfg.txt", srv.url("/cfg.txt"), {.sha1 = "ABCDEF"})};
  m.Server.reset();
  ASSERT_TRUE(mkdirAll(join(game, "config")));
  ASSERT_TRUE(writeFile(join(game, "config/cfg.txt"), cfg));
  verifyReport r = Verify(m, game, "", std::nullopt, nullptr);
  ASSERT_EQ(r.Problems.size(), 1u);
  EXPECT_EQ(r.Problems[0].Kind, "hash");
  const std::string got = *Hash{"sha1", ""}.sum(cfg);
  EXPECT_EQ(r.Lines[0], "  ✗ config/cfg.txt — sha1 다름 (" + got + " / 기대 ABCDEF)");
}

TEST_F(VerifyTest, SurvivingProblemsGiveTheReport) {
  m.Server.reset();
  m.Files.clear();
  for (int i = 0; i < 9; ++i)
    m.Files.push_back(mkFile("config/f" + std::to_string(i) + ".txt", srv.url("/missing-on-server")));
  Result<int64_t> result = 0;
  run(std::nullopt, nullptr, &result);
  ASSERT_FALSE(result);
  const std::string& msg = result.error().message();
  EXPECT_EQ(msg.rfind("설치는 진행되었으나 확인 결과 일부 파일이 올바르지 않습니다.\n\n- config/f0.txt: 파일이 없습니다\n", 0), 0u);
  EXPECT_NE(msg.find("- config/f7.txt: 파일이 없습니다\n외 1개\n\n자동으로 한 번 더"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("f8.txt"), std::string::npos);
  EXPECT_NE(msg.find("\n\n자세한 내용: 설치 프로그램이 있는 폴더의 TolvanaInstaller.log"), std::string::npos);
}

TEST(VerifyFailMessage, EightAndEmptyHint) {
  std::vector<verifyProblem> eight(8, verifyProblem{"missing", "p", "d", nullptr, ""});
  std::string s = verifyFailMessage(eight, "");
  EXPECT_EQ(s.find("외 "), std::string::npos);
  EXPECT_TRUE(s.size() > 10 && s.substr(s.size() - std::string("부족할 수 있습니다\n").size()) == "부족할 수 있습니다\n");
}

}  // namespace
}  // namespace tolvana
