/*
 * Checks where the log is created, what reaches it and how the executable's path is resolved. The
 * tests work on real files in a temporary home and block a folder by putting a directory where the
 * log file would go. Standard output is captured wherever its text matters.
 */
#include "core/logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/files.h"
#include "support/stdio_capture.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

TEST(Logger, WritesFileAndStandardOutput) {
  test::TempHome home;
  // Longer than the new log, so leftover text would show if the file were not truncated.
  home.write("app/TolvanaInstaller.log", "old run\nwith more text than the new one\n");
  std::string out;
  {
    test::StdioCapture io;
    Logger lg = Logger::open(home.file("app/TolvanaInstaller"));
    EXPECT_EQ(lg.path(), home.file("app/TolvanaInstaller.log"));
    lg.log("첫 줄");
    // The embedded line break and the spaces must pass through unchanged.
    lg.fn()("  설치     a\nb");
    out = io.out();
    // Unbuffered: the file holds every line before the logger is closed.
    EXPECT_EQ(home.read("app/TolvanaInstaller.log"), "첫 줄\n  설치     a\nb\n");
  }
  EXPECT_EQ(out, "첫 줄\n  설치     a\nb\n");
  EXPECT_FALSE(exists(home.file("tmp/TolvanaInstaller.log")));
}

TEST(Logger, FallsBackToTmpdirThenStandardOutputOnly) {
  test::TempHome home;
  // Opening a directory for writing fails, even for a user whom file permissions would not stop.
  ASSERT_TRUE(mkdirAll(home.file("app/TolvanaInstaller.log")));  // the folder cannot take the file
  {
    Logger lg = Logger::open(home.file("app/TolvanaInstaller"));
    EXPECT_EQ(lg.path(), home.tmp() + "/TolvanaInstaller.log");
    test::StdioCapture io;
    lg.log("x");
  }
  EXPECT_EQ(test::slurp(home.tmp() + "/TolvanaInstaller.log"), "x\n");
  struct stat st;
  ASSERT_EQ(::stat((home.tmp() + "/TolvanaInstaller.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  ASSERT_TRUE(removeFile(home.tmp() + "/TolvanaInstaller.log"));
  // Now both candidates are blocked, which leaves standard output only.
  ASSERT_TRUE(mkdirAll(home.tmp() + "/TolvanaInstaller.log"));
  std::string out;
  {
    test::StdioCapture io;
    Logger lg = Logger::open(home.file("app/TolvanaInstaller"));
    EXPECT_FALSE(lg.hasFile());
    EXPECT_EQ(lg.path(), "");
    lg.log("only here");
    out = io.out();
  }
  EXPECT_EQ(out, "only here\n");
}

TEST(Logger, CandidateFolders) {
  test::TempHome home;
  EXPECT_EQ(logFolderCandidates("/opt/app/TolvanaInstaller"), (std::vector<std::string>{"/opt/app", home.tmp()}));
  EXPECT_EQ(logFolderCandidates(""), (std::vector<std::string>{home.tmp()}));
  // An empty TMPDIR counts as unset, so the list falls back to "/tmp".
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(logFolderCandidates(""), (std::vector<std::string>{"/tmp"}));
}

// Gives the expected paths with links resolved, since the temporary home may itself lie behind
// one; "" when the path does not exist.
std::string realPath(const std::string& p) {
  char* r = ::realpath(p.c_str(), nullptr);
  std::string out = r ? r : "";
  std::free(r);
  return out;
}

// Reaches one binary through a link to the file and through a link to its folder, by absolute and
// relative names. The "./gone" case does not exist, so realpath fails and the absolute name must
// stand, without the "./".
TEST(Logger, ExePathThroughALinkIsTheBinarysOwn) {
  test::TempHome home;
  home.write("app/TolvanaInstaller", "binary");
  ASSERT_TRUE(mkdirAll(home.file("bin")));
  ASSERT_EQ(::symlink("../app/TolvanaInstaller", home.file("bin/TolvanaInstaller").c_str()), 0);
  ASSERT_EQ(::symlink("app", home.file("alias").c_str()), 0);
  const std::string real = realPath(home.file("app/TolvanaInstaller"));
  ASSERT_FALSE(real.empty());
  const std::string oldCwd = realPath(".");
  // The relative cases are resolved against the working folder; the old one is restored at the end
  // for the tests that follow.
  ASSERT_EQ(::chdir(home.path().c_str()), 0);
  struct Case {
    std::string name, want;
  } cases[] = {
      {home.file("bin/TolvanaInstaller"), real},
      {"./bin/TolvanaInstaller", real},
      {"alias/TolvanaInstaller", real},
      {home.file("app/TolvanaInstaller"), real},
      {"./gone/TolvanaInstaller", realPath(home.path()) + "/gone/TolvanaInstaller"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveExePath(c.name), c.want) << c.name;

  // Started through the link, the log lands beside the real binary.
  {
    Logger lg = Logger::open(resolveExePath(home.file("bin/TolvanaInstaller")));
    EXPECT_EQ(lg.path(), realPath(home.file("app")) + "/TolvanaInstaller.log");
  }
  EXPECT_FALSE(exists(home.file("bin/TolvanaInstaller.log")));
  ASSERT_EQ(::chdir(oldCwd.c_str()), 0);
}

// Asks the system about the running test program itself, so only the form of the path and its
// existence can be checked.
TEST(Logger, ExePathIsAbsolute) {
  std::string p = exePath();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front(), '/');
  EXPECT_TRUE(exists(p));
}

}  // namespace
}  // namespace tolvana
