#include "core/mirror.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "base/files.h"
#include "base/paths.h"
#include "gamedir/place.h"
#include "pack/digest.h"
#include "support/builders.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/unicode_names.h"

namespace tolvana {
namespace {

bool logged(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The extra folder lists the pack's jar decomposed as well (a Mac finds one file under both
// spellings; a hard link stands for that here): the old version goes, the pack's jar stays,
// and the check finds no second version of the mod.
TEST(MirrorModsDir, PackJarListedDecomposedStays) {
  test::TempHome home;
  test::HttpServer srv;
  const std::string jar = test::zipBytes({{"fabric.mod.json", R"({"schemaVersion":1,"id":"tolvana"})"}});
  srv.serve("/mod.jar", jar);
  srv.serve("/cfg.txt", "x=1\n");
  const std::string nfc = test::kNameNfc + "-2.0.jar", nfd = test::kNameNfd + "-2.0.jar";
  Manifest m;
  File mod, cfg;
  mod.path = "mods/" + nfc;
  mod.url = srv.url("/mod.jar");
  mod.sha512 = *Hash{"sha512", ""}.sum(jar);
  cfg.path = "config/cfg.txt";
  cfg.url = srv.url("/cfg.txt");
  m.files = {mod, cfg};

  const std::string game = home.file("game"), extra = home.file("extra");
  ASSERT_TRUE(mkdirAll(game));
  home.write("extra/" + nfc, jar);
  ASSERT_EQ(::link(join(extra, nfc).c_str(), join(extra, nfd).c_str()), 0);
  home.write("extra/tolvana-1.0.jar", jar);

  std::vector<std::string> lines;
  Status st = applyMirrorModsDir(m, installPlace(game), extra, [&](const std::string& l) { lines.push_back(l); });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_TRUE(logged(lines, "  옛 버전 정리: tolvana-1.0.jar (tolvana)"));
  EXPECT_TRUE(logged(lines, "다른 모드 폴더 옛 버전 1개 정리"));
  EXPECT_TRUE(logged(lines, "설치 확인: 파일 1개 확인 / 대상 아님 1개 / 문제 0개"));
  EXPECT_TRUE(exists(join(extra, nfd)));
  EXPECT_FALSE(exists(join(extra, "tolvana-1.0.jar")));
}

}  // namespace
}  // namespace tolvana
