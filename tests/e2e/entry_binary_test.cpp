// The real binary, copied into the test's own folder, on the paths that end before any
// detection or download: preview mode, option errors, help, and where the run log lands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.h"
#include "base/process.h"
#include "support/http_server.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

struct Binary {
  test::TempHome home;
  std::string exe = home.file("app/TolvanaInstaller");
  Binary() {
    EXPECT_TRUE(mkdirAll(home.file("app")));
    EXPECT_TRUE(copyFile(TOLVANA_BINARY, exe));
    EXPECT_EQ(chmod(exe.c_str(), 0755), 0);
  }
  ProcessResult run(std::vector<std::string> args) {
    args.insert(args.begin(), exe);
    auto r = runProcess(args);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : ProcessResult{};
  }
  std::string appLog() const { return home.file("app/TolvanaInstaller.log"); }
  std::string tmpLog() const { return home.tmp() + "/TolvanaInstaller.log"; }
};

TEST(Binary, PreviewOptionsAndHelp) {
  Binary b;
  ProcessResult r = b.run({"-preview", "x", "-list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "[실패] 창 미리보기는 윈도우에서만 만들 수 있습니다\n");
  EXPECT_FALSE(exists(b.appLog()));
  EXPECT_FALSE(exists(b.tmpLog()));

  r = b.run({"-batch", "--nope"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("flag provided but not defined: -nope"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("  -manifest string\n    \t매니페스트 URL"), std::string::npos) << r.err;

  r = b.run({"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE((r.out + r.err).find("  -preview string"), std::string::npos);
  EXPECT_FALSE(exists(b.appLog()));
}

// The manifest cannot be had, so list mode ends with status 1 right after the start line.
TEST(Binary, LogFallsBackToTmpdir) {
  test::HttpServer srv;
  srv.status("/manifest.json", 404);
  Binary b;
  ASSERT_TRUE(mkdirAll(b.appLog()));  // the executable's folder cannot take the file
  ProcessResult r = b.run({"-batch", "-list", "-manifest", srv.url("/manifest.json")});
  EXPECT_EQ(r.status, 1) << r.out;
  std::string start = "톨바나 설치 프로그램 시작 (";
  std::string log = test::slurp(b.tmpLog());
  ASSERT_TRUE(log.starts_with(start)) << log;
  std::string first = log.substr(0, log.find('\n'));
  EXPECT_TRUE(first.ends_with(") " + b.exe)) << first;
  EXPECT_TRUE(r.out.starts_with(first + "\n")) << r.out;
  EXPECT_NE(r.out.find("\n[실패] "), std::string::npos) << r.out;
  EXPECT_TRUE(isDir(b.appLog()));

  // A second run replaces the log of the first.
  ASSERT_TRUE(writeFile(b.tmpLog(), std::string(100000, 'x')));
  r = b.run({"-list", "-manifest", srv.url("/manifest.json")});
  EXPECT_TRUE(test::slurp(b.tmpLog()).starts_with(start));
  EXPECT_EQ(test::slurp(b.tmpLog()).find(std::string(51, 'x')), std::string::npos);
}

// Started through a link in another folder, the binary writes its log beside its real file.
TEST(Binary, LogBesideTheFileALinkNames) {
  test::HttpServer srv;
  srv.status("/manifest.json", 404);
  Binary b;
  ASSERT_TRUE(mkdirAll(b.home.file("bin")));
  const std::string link = b.home.file("bin/TolvanaInstaller");
  ASSERT_EQ(::symlink(b.exe.c_str(), link.c_str()), 0);
  auto r = runProcess({link, "-batch", "-list", "-manifest", srv.url("/manifest.json")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 1) << r->out;
  std::string log = test::slurp(b.appLog());
  EXPECT_TRUE(log.starts_with("톨바나 설치 프로그램 시작 (")) << log;
  EXPECT_FALSE(exists(b.home.file("bin/TolvanaInstaller.log")));
  EXPECT_FALSE(exists(b.tmpLog()));
}

}  // namespace
}  // namespace tolvana
