// The installer closes a running game through the real pgrep. Runs alone (no other test may
// start an installer meanwhile, since each one would signal the dummy game too).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/e2e.h"

namespace tolvana::test {
namespace {

TEST(CloseGameE2E, RunningGameIsClosed) {
  E2E t;
  t.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha", "1")}};
  t.pack.publish();
  // A dummy process whose command line looks like a running game.
  pid_t game = fork();
  ASSERT_GE(game, 0);
  if (game == 0) {
    execl("/bin/sleep", "net.minecraft.client.main.Main", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  BinaryRun r = t.installBatch();
  int status = 0;
  ASSERT_EQ(waitpid(game, &status, 0), game);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE((t.log().find("\n실행 중이던 마인크래프트 1개를 종료했습니다\n") != std::string::npos)) << t.log();
  EXPECT_NE(r.out.find(" 15%"), std::string::npos);
  EXPECT_NE(r.out.find("실행 중이던 게임을 닫았습니다"), std::string::npos);
}

}  // namespace
}  // namespace tolvana::test
