// The installer closes a running game through the real pgrep. Runs alone (no other test may
// start an installer meanwhile, since each one would signal the dummy game too).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "core/run.h"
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

// Another run of the installer looking for the game at the same moment: its pgrep's command line
// holds the pattern. That process is no game; it stays untouched and nothing is reported closed.
TEST(CloseGameE2E, AnotherRunsSearchIsNoGame) {
  const std::string pattern = gameProcessPattern();
  const std::regex re(pattern, std::regex::extended);
  for (const char* game :
       {"java -cp x net.minecraft.client.main.Main --accessToken t", "java org.prismlauncher.EntryPoint",
        "java org.multimc.EntryPoint", "java org.polymc.EntryPoint", "java -jar game.jar --accessToken abc"})
    EXPECT_TRUE(std::regex_search(game, re)) << game;
  EXPECT_FALSE(std::regex_search("pgrep -f -- " + pattern, re));

  E2E t;
  t.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha", "1")}};
  t.pack.publish();
  // A shell waiting on its standard input, with pgrep's arguments on its command line.
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    execl("/bin/sh", "sh", "-c", "read line", "pgrep", "-f", "--", pattern.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  BinaryRun r = t.installBatch();
  int status = 0;
  EXPECT_EQ(waitpid(other, &status, WNOHANG), 0);  // still running
  kill(other, SIGKILL);
  close(in[1]);
  waitpid(other, &status, 0);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(t.log().find("종료했습니다"), std::string::npos) << t.log();
}

}  // namespace
}  // namespace tolvana::test
