// A hostile pack against a player's existing profile: paths that would reach the player's files by
// another spelling, a NUL byte or the game folder itself are refused or read as the one name they
// spell, and the player's files are compared byte for byte before and after.
#include <gtest/gtest.h>

#include "base/files.h"
#include "support/e2e.h"
#include "support/snapshot.h"

namespace tolvana::test {
namespace {

const char kPlayerOptions[] = "key_key.jump:key.keyboard.space\n";
const char kPackOptions[] = "key_key.jump:key.keyboard.j\nkey_key.tolvana.map:key.keyboard.m\n";

class HostilePackE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = t_.existingFabricProfile();
    t_.home.write("games/mine/options.txt", kPlayerOptions);
    t_.home.write("games/mine/saves/World/level.dat", std::string("\x0a\x00\x00\x00", 4));
    t_.home.write("games/mine/mods/player-mod.jar", fabricJar("playermod"));
    // A file of the player's beside the game folder, where "<game folder>.part" would go.
    t_.home.write("games/mine.part", "the player's own file");
  }
  E2E t_;
  std::string game_;
};

TEST_F(HostilePackE2E, EverySpellingOfTheOptionsFileIsMergedNotReplaced) {
  for (const char* spelling : {"./options.txt", "//options.txt", "options.txt/", "/options.txt"}) {
    SCOPED_TRACE(spelling);
    t_.home.write("games/mine/options.txt", kPlayerOptions);
    t_.pack.files = {{spelling, kPackOptions, "", "", "", true, true, "options.txt"}};
    t_.pack.publish();
    BinaryRun r = t_.installBatch();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(slurp(game_ + "/options.txt"), std::string(kPlayerOptions) + "key_key.tolvana.map:key.keyboard.m\n");
    EXPECT_NE(r.out.find("  건너뜀   options.txt (키 설정은 없는 키만 덧붙임"), std::string::npos) << r.out;
  }
}

TEST_F(HostilePackE2E, PathsThatReachOtherFilesAreRefusedBeforeAnythingIsWritten) {
  const Snapshot before = snapshot(t_.home.file("games"));
  const Snapshot launcherBefore = snapshot(t_.mcDir());
  struct Case {
    std::string path, remove, message;
  } cases[] = {
      {".", "", R"(files[0]: path 가 게임 폴더 자체를 가리킵니다 ("."))"},
      {"./", "", R"(files[0]: path 가 게임 폴더 자체를 가리킵니다 ("./"))"},
      {std::string("options.txt\0.pack", 17), "",
       R"(files[0]: path 에 제어 문자를 쓸 수 없습니다 ("options.txt\x00.pack"))"},
      {std::string("saves/World/level.dat\0x", 23), "",
       R"(files[0]: path 에 제어 문자를 쓸 수 없습니다 ("saves/World/level.dat\x00x"))"},
      {"config/new.txt", std::string("options.txt\0.old", 16),
       R"(remove[0]: 제어 문자를 쓸 수 없습니다 ("options.txt\x00.old"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    t_.pack.files = {{c.path, "the pack's bytes", "", "", "", true, true, "hostile"}};
    t_.pack.remove = c.remove.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.remove};
    t_.pack.publish();
    BinaryRun r = t_.installBatch();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(t_.home.file("games")), before);
    EXPECT_EQ(snapshot(t_.mcDir()), launcherBefore);
  }
}

}  // namespace
}  // namespace tolvana::test
