#include "pack_tool/check.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "pack/digest.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/snapshot.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

File served(test::HttpServer& http, const std::string& path, const std::string& body) {
  http.serve("/f/" + path, body);
  File f;
  f.path = path;
  f.url = http.url("/f/" + path);
  f.sha512 = *Hash{"sha512", ""}.sum(body);
  f.size = static_cast<int64_t>(body.size());
  return f;
}

TEST(CheckFiles, ResolvesProjectsSkipsOtherLoadersAndReportsEveryProblem) {
  test::TempHome home;
  test::HttpServer http;
  test::ScopedEnv api("TOLVANA_MODRINTH_API", http.url("/api"));
  const std::string jar = "resolved jar";
  http.serve("/api/project/good/version",
             R"([{"version_number":"1","version_type":"release","date_published":"2024","files":[{"url":")" +
                 http.url("/cdn/good.jar") +
                 R"(","filename":"good.jar","primary":true,"size":12,"hashes":{"sha512":")" +
                 *Hash{"sha512", ""}.sum(jar) + R"("}}]}])");
  http.serve("/cdn/good.jar", jar);
  http.serve("/api/project/empty/version", "[]");

  Manifest m;
  m.minecraft = "1.21.1";
  m.loader = {"Fabric", "0.16.10"};
  m.files.push_back(served(http, "mods/a.jar", "aaaa"));
  File sized = served(http, "mods/b.jar", "bbbb");
  sized.size = 5;
  m.files.push_back(sized);
  File digest = served(http, "config/c.txt", "cccc");
  digest.sha512.clear();
  digest.sha1 = "00";
  m.files.push_back(digest);
  File gone = served(http, "mods/d.jar", "d");
  gone.url = http.url("/f/missing");
  m.files.push_back(gone);
  File twice = m.files[0];
  twice.path = "mods//a.jar";
  m.files.push_back(twice);
  File forge = gone;
  forge.loader = "forge";  // passed over, as the installer does
  m.files.push_back(forge);
  m.modrinth = {{"good", "", ""}, {"empty", "", ""}};

  std::vector<std::string> lines;
  CheckResult r = checkFiles(m, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_EQ(r.files, 6u);
  EXPECT_EQ(r.problems, 5u);
  const std::vector<std::string> want = {
      "  자동 해석 good -> mods/good.jar",
      "  ✗ modrinth[1] empty: 필수 파일(empty)의 마크 1.21.1 / fabric 용 버전이 아직 없습니다. 관리자에게 알려 주세요.",
      "  ✗ mods/b.jar: 크기가 다름 (기대 5 / 실제 4 바이트)",
      "  ✗ config/c.txt: 검증값이 다름 (sha1 기대 00 / 실제 " + *Hash{"sha1", ""}.sum("cccc") + ")",
      "  ✗ mods/d.jar: 받을 수 없음: HTTP 404 (" + http.url("/f/missing") + ")",
      "  ✗ mods//a.jar: 경로가 중복됨 (files[0] 와 files[4])",
      "파일 6개 확인: 문제 5개",
  };
  EXPECT_EQ(lines, want);
  EXPECT_TRUE(test::snapshot(home.path()).empty());
  EXPECT_TRUE(test::snapshot(home.tmp()).empty());
}

TEST(ReadManifestSource, UrlOrFile) {
  test::TempHome home;
  test::HttpServer http;
  http.serve("/m.json", "{remote}");
  home.write("m.json", "{local}");
  EXPECT_EQ(*readManifestSource(http.url("/m.json")), "{remote}");
  EXPECT_EQ(*readManifestSource(home.file("m.json")), "{local}");
  EXPECT_FALSE(readManifestSource(http.url("/none")));
  EXPECT_FALSE(readManifestSource(home.file("none")));
}

}  // namespace
}  // namespace tolvana
