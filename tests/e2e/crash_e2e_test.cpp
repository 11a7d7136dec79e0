// The installer killed with SIGKILL after each of its output lines in turn: the launcher profile
// list, servers.dat and options.txt are each either the old or the new whole file, and a later
// run completes and passes its check.
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "support/e2e.h"

namespace tolvana::test {
namespace {

// servers.dat with one server: root compound "", list "servers" of one compound {name, ip}.
std::string oneServer() {
  auto str = [](const std::string& v) { return std::string{char(0), char(v.size())} + v; };
  std::string s;
  s += '\x0a' + str("");
  s += '\x09' + str("servers") + '\x0a' + std::string{char(0), char(0), char(0), char(1)};
  s += '\x08' + str("name") + str("Home");
  s += '\x08' + str("ip") + str("localhost");
  s += std::string{char(0), char(0)};  // end of the server compound, end of the root
  return s;
}

TEST(CrashE2E, KilledAtEveryLine) {
  E2E t;
  t.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha", "1")},
                  {"mods/beta-1.0.jar", fabricJar("beta", std::string(300000, 'z'))},
                  {"config/c.txt", "c"},
                  {"options.txt", "key_key.tolvana.map:key.keyboard.m\n"}};
  t.pack.publish();
  const std::string profilesPath = t.mcDir() + "/launcher_profiles.json";
  const std::string oldProfiles = R"({"profiles":{"x":{"name":"Old","lastVersionId":"1.20.1"}},"version":3})";
  const std::string game = t.gameDir();
  const std::string oldOptions = "key_key.jump:key.keyboard.space\r\nfov:0.5\r\n";

  auto reset = [&] {
    ASSERT_TRUE(removeAll(t.mcDir()));
    ASSERT_TRUE(mkdirAll(game));
    ASSERT_TRUE(writeFile(profilesPath, oldProfiles));
    ASSERT_TRUE(writeFile(game + "/servers.dat", oneServer()));
    ASSERT_TRUE(writeFile(game + "/options.txt", oldOptions));
  };

  // A complete run gives the new files.
  reset();
  BinaryRun full = t.installBatch();
  ASSERT_EQ(full.status, 0) << full.out;
  const std::string newServers = slurp(game + "/servers.dat");
  const std::string newOptions = slurp(game + "/options.txt");
  ASSERT_NE(newServers, oneServer());
  ASSERT_NE(newOptions, oldOptions);
  long lines = 0;
  for (char c : full.out) lines += c == '\n';
  ASSERT_GT(lines, 10);

  for (long k = 1; k <= lines; ++k) {
    SCOPED_TRACE("killed after line " + std::to_string(k));
    reset();
    RunOptions o;
    o.killAfterLines = static_cast<int>(k);
    BinaryRun r = t.install({"-batch"}, o);
    std::string profiles = slurp(profilesPath);
    if (profiles != oldProfiles) {
      auto doc = parseJson(profiles);
      ASSERT_TRUE(doc) << profiles;
      EXPECT_EQ((*doc)["profiles"]["x"]["name"], "Old");
      EXPECT_TRUE((*doc)["profiles"].contains("tolvana-Tolvana 1.21.1"));
    }
    std::string servers = slurp(game + "/servers.dat");
    EXPECT_TRUE(servers == oneServer() || servers == newServers);
    std::string options = slurp(game + "/options.txt");
    EXPECT_TRUE(options == oldOptions || options == newOptions) << options;
    if (!r.killed) break;  // the run finished before this line count
  }
  // A second run after the last kill completes and passes its check.
  BinaryRun after = t.installBatch();
  ASSERT_EQ(after.status, 0) << after.out;
  EXPECT_NE(t.log().find("설치 확인: "), std::string::npos);
  EXPECT_EQ(slurp(game + "/servers.dat"), newServers);
  EXPECT_EQ(slurp(game + "/options.txt"), newOptions);
}

}  // namespace
}  // namespace tolvana::test
