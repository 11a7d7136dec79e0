// Files that other programs read after the installer wrote them: servers.dat as the game's own
// reader takes it, and launcher_profiles.json as the launcher wrote it, every byte of the player's
// entries kept.
#include <gtest/gtest.h>

#include <regex>

#include "base/files.h"
#include "support/e2e.h"
#include "support/nbt_bytes.h"

namespace tolvana::test {
namespace {

TEST(SharedFilesE2E, ServerNameWithNulAndEmojiIsWrittenAsTheGameReadsIt) {
  E2E t;
  t.pack.serverName = std::string("톨바나\0 ", 11) + "🎮";
  t.pack.files = {{"config/a.txt", "a"}};
  t.pack.publish();
  const std::string pair = "\xED\xA0\xBC\xED\xBE\xAE";  // U+1F3AE as two three-byte surrogates
  auto file = [&](bool withNew) {
    NbtBytes b;
    b.root().tag(9, "servers").u8(10).be32(withNew ? 2 : 1);
    b.tag(8, "name").str("옛 서버 \xC0\x80" + pair).tag(8, "ip").str("old.example").tag(1, "hidden").u8(0).end();
    if (withNew) {
      b.tag(8, "name").str("톨바나\xC0\x80 " + pair).tag(8, "ip").str("play.tolvana.example");
      b.tag(8, "packStatus").str("enabled").tag(1, "acceptTextures").u8(1).end();
    }
    return b.end().bytes();
  };
  const std::string dat = t.gameDir() + "/servers.dat";
  t.home.write(dat.substr(t.home.path().size() + 1), file(false));

  BinaryRun r = t.installBatch();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(slurp(dat), file(true));
  EXPECT_EQ(javaReadUTF("톨바나\xC0\x80 " + pair), std::u16string(u"톨바나\0 🎮", 7));

  // The next run finds the entry it wrote and leaves the file as it is.
  r = t.installBatch();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(slurp(dat), file(true));
}

TEST(SharedFilesE2E, ProfileFileKeepsLoneSurrogatesAndGetsTheLaunchersNumbers) {
  E2E t;
  t.pack.files = {{"config/a.txt", "a"}};
  t.pack.publish();
  const std::string profiles = t.mcDir() + "/launcher_profiles.json";
  ASSERT_TRUE(writeFile(profiles, R"({
  "profiles": {"old": {"name": "Mine\ud800x", "type": "custom", "lastVersionId": "1.20.1", "icon": "Grass"}},
  "clientToken": "\udc00\ud83c\udfae",
  "settings": {"ratio": 1.5e3, "big": 1E2, "soundOn": 1.0, "huge": 1e23, "tiny": 1e-7, "tenth": 0.1,
               "id": 12345678901234567890, "neg": -0.0},
  "version": 3
})"));

  BinaryRun r = t.installBatch();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The player's profile was read (and noted as not taking the pack), not set aside as damaged.
  EXPECT_NE(t.log().find("공식 런처의 [Mine\xED\xA0\x80x] 는 1.20.1 라 설치 불가로 표시합니다"), std::string::npos)
      << t.log();
  auto entries = listDir(t.mcDir());
  ASSERT_TRUE(entries);
  for (const auto& e : *entries) EXPECT_EQ(e.name.find(".broken."), std::string::npos) << e.name;
  const std::string written =
      std::regex_replace(slurp(profiles), std::regex(R"("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")"), R"("T")");
  EXPECT_EQ(written, R"({
  "clientToken": "\udc00🎮",
  "profiles": {
    "old": {
      "icon": "Grass",
      "lastVersionId": "1.20.1",
      "name": "Mine\ud800x",
      "type": "custom"
    },
    "tolvana-Tolvana 1.21.1": {
      "created": "T",
      "gameDir": ")" + t.gameDir() +
                         R"(",
      "lastUsed": "T",
      "lastVersionId": "fabric-loader-0.16.10-1.21.1",
      "name": "Tolvana 1.21.1",
      "type": "custom"
    }
  },
  "settings": {
    "big": 100,
    "huge": 1e+23,
    "id": 12345678901234567890,
    "neg": 0,
    "ratio": 1500,
    "soundOn": 1,
    "tenth": 0.1,
    "tiny": 1e-7
  },
  "version": 3
})");
}

}  // namespace
}  // namespace tolvana::test
