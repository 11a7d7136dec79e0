// The pack's game folder on a small tmpfs: a file that does not fit ends the run with the
// player's message, the player's files there stay intact and no temporary file is left.
// Linux only (it mounts the tmpfs); elsewhere the test is skipped.
#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/mount.h>
#endif

#include "base/files.h"
#include "support/e2e.h"
#include "support/snapshot.h"

namespace tolvana::test {
namespace {

// A 256 KiB tmpfs on dir while it lives; mounted() is false where that cannot be had.
class SmallFs {
 public:
  explicit SmallFs(std::string dir) : dir_(std::move(dir)) {
#ifdef __linux__
    mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") == 0;
#endif
  }
  ~SmallFs() {
#ifdef __linux__
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
#endif
  }
  SmallFs(const SmallFs&) = delete;
  SmallFs& operator=(const SmallFs&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST(DiskFullE2E, PlayerFilesSurvive) {
  E2E t;
  const std::string game = t.home.file("games/small");
  ASSERT_TRUE(mkdirAll(game));
  SmallFs fs(game);
  if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (Linux only)";

  const std::string fabricId = "fabric-loader-0.16.9-1.21.1";
  ASSERT_TRUE(mkdirAll(t.mcDir() + "/versions/" + fabricId));
  ASSERT_TRUE(writeFile(t.mcDir() + "/versions/" + fabricId + "/" + fabricId + ".json", "{}"));
  ASSERT_TRUE(writeFile(
      t.mcDir() + "/launcher_profiles.json",
      R"({"profiles":{"p1":{"name":"Small","lastVersionId":")" + fabricId + R"(","gameDir":")" + game + R"("}}})"));
  ASSERT_TRUE(mkdirAll(game + "/mods"));
  ASSERT_TRUE(writeFile(game + "/options.txt", "key_key.jump:key.keyboard.space\n"));
  ASSERT_TRUE(writeFile(game + "/mods/big-1.0.jar", std::string(60000, 'o')));  // the player's older copy
  t.pack.files = {{"mods/small-1.0.jar", fabricJar("small")}, {"mods/big-1.0.jar", fabricJar("big", noise(400000))}};
  t.pack.publish();
  Snapshot before = snapshot(game);

  BinaryRun r = t.installBatch();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("[오류: 설치 실패]"), std::string::npos) << r.out;
  Snapshot after = snapshot(game);
  Snapshot expected = before;
  expected["mods/small-1.0.jar"] = t.pack.files[0].content;
  EXPECT_EQ(after, expected);
}

}  // namespace
}  // namespace tolvana::test
