/*
 * Runs the check and its repair against a real folder in a temporary home, with a local HTTP
 * server as the download source. The fixture prepares a manifest with a jar, a config file and a
 * file for another loader; tests change the manifest or the disk, then call verify for the bare
 * findings or run for the whole cycle with its log lines. Expected lines are compared literally,
 * so a change of wording in the checked code shows up here.
 */
#include "check/verify.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/files.h"
#include "base/paths.h"
#include "pack/digest.h"
#include "serverlist/server_entry.h"
#include "support/builders.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/unicode_names.h"

namespace tolvana {
namespace {

// Builds a jar with the given mod id. salt changes the bytes but not the id, which is how a
// damaged jar or another version of the same mod is made.
std::string jar(const std::string& id, const std::string& salt = "") {
  return test::zipBytes({{"fabric.mod.json", R"({"schemaVersion":1,"id":")" + id + R"(","version":"1"})"},
                         {"x.txt", salt}});
}

// The empty digest in Hash does no harm, as sum only needs the algorithm's name.
std::string sha512(const std::string& s) { return *Hash{"sha512", ""}.sum(s); }

struct FileOpts {
  std::string sha512, sha1;
  int64_t size = 0;
  std::string overwrite, loader;
};
// Options left out stay empty or 0, and verify then skips the matching size or digest check.
File mkFile(const std::string& path, const std::string& url, const FileOpts& o = {}) {
  File f;
  f.path = path;
  f.url = url;
  f.sha512 = o.sha512;
  f.sha1 = o.sha1;
  f.size = o.size;
  f.overwrite = o.overwrite;
  f.loader = o.loader;
  return f;
}

class VerifyTest : public ::testing::Test {
 protected:
  // Creates the mods folder but neither the config folder nor any pack file, so each test places
  // what it wants to be found. The URL of forge-only.jar is never served, because that file must
  // not be downloaded.
  void SetUp() override {
    game_ = home_.file("game");
    mods_ = join(game_, "mods");
    ASSERT_TRUE(mkdirAll(mods_));
    alpha_ = jar("alpha");
    cfg_ = "setting=1\n";
    srv_.serve("/alpha.jar", alpha_);
    srv_.serve("/cfg.txt", cfg_);
    m_.minecraft = "1.21.1";
    m_.loader = {"fabric", "0.16.10"};
    m_.name = m_.profileName = "Tolvana 1.21.1";
    m_.files = {
        mkFile("mods/alpha-1.0.jar", srv_.url("/alpha.jar"),
               {.sha512 = sha512(alpha_), .size = int64_t(alpha_.size())}),
        mkFile("config/cfg.txt", srv_.url("/cfg.txt"), {.size = int64_t(cfg_.size())}),
        mkFile("mods/forge-only.jar", srv_.url("/none"), {.loader = "forge"}),
    };
    m_.server = ServerEntry{"톨바나", "play.tolvana.example"};
  }
  // Returns the log lines in order; the result of verifyInstall goes to out when the caller passes
  // one.
  std::vector<std::string> run(const DownloadedSet& dl = std::nullopt, const SkipTable* skip = nullptr,
                               Result<int64_t>* out = nullptr) {
    std::vector<std::string> lines;
    auto r = verifyInstall(m_, place(skip), dl, [&](const std::string& l) { lines.push_back(l); });
    if (out) *out = r;
    return lines;
  }
  InstallPlace place(const SkipTable* skip = nullptr) const {
    // A null skip table stands for an empty one, so no file is exempt.
    return installPlace(game_, "", "", skip ? *skip : SkipTable{});
  }
  test::TempHome home_;
  test::HttpServer srv_;
  Manifest m_;
  std::string game_, mods_, alpha_, cfg_;
};

TEST_F(VerifyTest, EveryKindFoundAndRepairedOnce) {
  // damaged jar, missing config, a foreign-loader file, a duplicate jar, no server entry
  const std::string damaged = jar("alpha", "tampered by something");
  // The damaged jar keeps the id alpha but is longer than the manifest says, so it is reported by
  // size before any digest is computed. It still counts as the pack's jar in the duplicate check,
  // because its name is the expected one.
  ASSERT_TRUE(writeFile(join(mods_, "alpha-1.0.jar"), damaged));
  ASSERT_TRUE(writeFile(join(mods_, "forge-only.jar"), "forge"));
  ASSERT_TRUE(writeFile(join(mods_, "alpha-0.9.jar"), jar("alpha", "old")));
  // A mod the pack knows nothing about; it must be neither reported nor removed.
  ASSERT_TRUE(writeFile(join(mods_, "other.jar"), jar("other")));
  VerifyReport first = verify(m_, place(), std::nullopt);
  std::vector<ProblemKind> kinds;
  for (const auto& p : first.problems) kinds.push_back(p.kind);
  // The order follows verify: manifest files in their order, then duplicates, then the server.
  EXPECT_EQ(kinds, (std::vector<ProblemKind>{ProblemKind::Size, ProblemKind::Missing, ProblemKind::Loader,
                                             ProblemKind::Duplicate, ProblemKind::Server}));
  // Only the jar and the config file count; the file for the other loader is left before the
  // counter.
  EXPECT_EQ(first.checked, 2);
  EXPECT_EQ(first.lines[0], "  ✗ mods/alpha-1.0.jar — 크기 " + std::to_string(damaged.size()) + " (기대 " +
                                std::to_string(alpha_.size()) + ")");
  EXPECT_EQ(first.lines[1], "  ✗ config/cfg.txt — 없음 (" + join(game_, "config/cfg.txt") + ")");
  EXPECT_EQ(first.lines[2], "  ✗ mods/forge-only.jar — 다른 로더용 파일");
  EXPECT_EQ(first.lines[3], "  ✗ mods/alpha-0.9.jar — 같은 모드 alpha 의 다른 판");
  EXPECT_EQ(first.lines[4], "  ✗ servers.dat — play.tolvana.example 없음");
  EXPECT_EQ(first.problems[3].detail, "같은 모드(alpha)의 다른 판이 같이 있습니다");

  // verify changed nothing on disk, so this run meets the same five problems and repairs them.
  Result<int64_t> result = 0;
  auto lines = run(std::nullopt, nullptr, &result);
  ASSERT_TRUE(result) << result.error().message();
  // The result is the number of files checked in the second pass, not the number of repairs.
  EXPECT_EQ(*result, 2);
  EXPECT_EQ(lines[0], "설치 확인: 파일 2개 확인 / 대상 아님 0개 / 문제 5개");
  auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("어긋난 파일을 한 번 더 맞추는 중..."));
  EXPECT_TRUE(has("  다시 받음 mods/alpha-1.0.jar"));
  EXPECT_TRUE(has("  지움 mods/alpha-0.9.jar (같은 모드(alpha)의 다른 판이 같이 있습니다)"));
  EXPECT_TRUE(has("다시 확인: 파일 2개 확인 / 문제 0개"));
  EXPECT_TRUE(has("  ✓ servers.dat — play.tolvana.example 있음 (리소스팩 enabled)"));
  EXPECT_EQ(test::slurp(join(mods_, "alpha-1.0.jar")), alpha_);
  EXPECT_FALSE(exists(join(mods_, "forge-only.jar")));
  EXPECT_TRUE(exists(join(mods_, "other.jar")));
  // A fresh check confirms that the repairs are on disk and not just in the log.
  EXPECT_TRUE(verify(m_, place(), std::nullopt).ok());
}

// The pack's jar listed under a second spelling of its name (decomposed, or in another letter
// case, as a Mac may list it; a hard link stands for that here) is the pack's own, not another
// version of the same mod.
TEST_F(VerifyTest, PackJarListedUnderAnotherSpellingIsNoDuplicate) {
  struct Case {
    std::string packName, listedName;
  } cases[] = {
      {test::kNameNfc + "-1.0.jar", test::kNameNfd + "-1.0.jar"},
      {"\xc3\x89"
       "clair-1.0.jar",
       "\xc3\xa9"
       "clair-1.0.JAR"},
  };
  for (const auto& c : cases) {
    // No size is given, so the digest alone vouches for the content.
    m_.files = {mkFile("mods/" + c.packName, srv_.url("/alpha.jar"), {.sha512 = sha512(alpha_)})};
    m_.server.reset();
    // The folder is emptied between cases, so the first pair of names cannot affect the second.
    ASSERT_TRUE(removeAll(mods_));
    ASSERT_TRUE(mkdirAll(mods_));
    ASSERT_TRUE(writeFile(join(mods_, c.packName), alpha_));
    // Both names lead to the same jar and so to the same mod id, which makes a group of two. The
    // report stays clean only if both names give the expected key.
    ASSERT_EQ(::link(join(mods_, c.packName).c_str(), join(mods_, c.listedName).c_str()), 0);
    VerifyReport r = verify(m_, place(), std::nullopt);
    EXPECT_TRUE(r.ok()) << c.listedName << (r.ok() ? "" : r.problems[0].detail);
    EXPECT_EQ(r.lines, std::vector<std::string>{"  ✓ mods/" + c.packName}) << c.listedName;
  }
}

TEST_F(VerifyTest, NotTargetAndPolicies) {
  m_.files.push_back(mkFile("mods/opt.jar", srv_.url("/none"), {.overwrite = "optional"}));
  // The content written below is longer than 5 bytes, yet the file passes, because "once" asks
  // only that it exists.
  m_.files.push_back(mkFile("config/once.txt", srv_.url("/none"), {.size = 5, .overwrite = "once"}));
  m_.files.push_back(mkFile("config/skipped.txt", srv_.url("/none")));
  m_.server.reset();
  ASSERT_TRUE(writeFile(join(mods_, "alpha-1.0.jar"), alpha_));
  ASSERT_TRUE(mkdirAll(join(game_, "config")));
  ASSERT_TRUE(writeFile(join(game_, "config/cfg.txt"), cfg_));
  ASSERT_TRUE(writeFile(join(game_, "config/once.txt"), "changed by player"));
  SkipTable skip{{"config/skipped.txt", "이유"}};
  VerifyReport r = verify(m_, place(&skip), std::nullopt);
  EXPECT_TRUE(r.ok());
  // Checked are the jar, cfg.txt and once.txt. The optional and the skipped file are the two that
  // are not targets, and the forge file is in neither count.
  EXPECT_EQ(r.checked, 3);
  EXPECT_EQ(r.notTarget, 2);
  std::vector<std::string> want{"  ✓ mods/alpha-1.0.jar", "  ✓ config/cfg.txt",
                                                "  - mods/opt.jar — 대상 아님 (선택 모드, 이번에 내려받지 않음)",
                                                "  ✓ config/once.txt — 있음", "  - config/skipped.txt — 대상 아님 (이유)"};
  EXPECT_EQ(r.lines, want);
  // An optional file that was downloaded this run but is gone now is a problem.
  VerifyReport again = verify(m_, place(&skip), std::set<std::string>{"mods/opt.jar"});
  ASSERT_EQ(again.problems.size(), 1u);
  EXPECT_EQ(again.problems[0].kind, ProblemKind::Missing);
}

TEST_F(VerifyTest, DigestMismatchLine) {
  // With no size given, the check gets as far as the digest, which cannot match. The line must
  // show the expected value exactly as the manifest writes it.
  m_.files = {mkFile("config/cfg.txt", srv_.url("/cfg.txt"), {.sha1 = "ABCDEF"})};
  m_.server.reset();
  ASSERT_TRUE(mkdirAll(join(game_, "config")));
  ASSERT_TRUE(writeFile(join(game_, "config/cfg.txt"), cfg_));
  VerifyReport r = verify(m_, place(), std::nullopt);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].kind, ProblemKind::Hash);
  const std::string got = *Hash{"sha1", ""}.sum(cfg_);
  EXPECT_EQ(r.lines[0], "  ✗ config/cfg.txt — sha1 다름 (" + got + " / 기대 ABCDEF)");
}

TEST_F(VerifyTest, SurvivingProblemsGiveTheReport) {
  m_.server.reset();
  m_.files.clear();
  // Nine files, one more than the message lists, and their URL is never served, so every repair
  // fails and all nine problems survive.
  for (int i = 0; i < 9; ++i)
    m_.files.push_back(mkFile("config/f" + std::to_string(i) + ".txt", srv_.url("/missing-on-server")));
  Result<int64_t> result = 0;
  run(std::nullopt, nullptr, &result);
  ASSERT_FALSE(result);
  const std::string& msg = result.error().message();
  // Searching backwards from position 0 can match only there, so this tests the start of the
  // message.
  EXPECT_EQ(msg.rfind("설치는 진행되었으나 확인 결과 일부 파일이 올바르지 않습니다.\n\n- config/f0.txt: 파일이 없습니다\n", 0), 0u);
  // f0 to f7 fill the eight lines, and f8 appears only in the count of one more.
  EXPECT_NE(msg.find("- config/f7.txt: 파일이 없습니다\n외 1개\n\n자동으로 한 번 더"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("f8.txt"), std::string::npos);
  EXPECT_NE(msg.find("\n\n자세한 내용: 설치 프로그램이 있는 폴더의 TolvanaInstaller.log"), std::string::npos);
}

TEST(VerifyFailMessage, EightAndEmptyHint) {
  // Exactly eight problems fit, so no line about further ones may appear.
  std::vector<VerifyProblem> eight(8, VerifyProblem{ProblemKind::Missing, "p", "d", nullptr, ""});
  std::string s = verifyFailMessage(eight, "");
  EXPECT_EQ(s.find("외 "), std::string::npos);
  // With an empty hint the message ends on its last piece of advice, with no line pointing to a
  // log.
  EXPECT_TRUE(s.size() > 10 && s.substr(s.size() - std::string("부족할 수 있습니다\n").size()) == "부족할 수 있습니다\n");
}

}  // namespace
}  // namespace tolvana
