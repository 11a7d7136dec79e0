// The installer killed with SIGKILL after each of its output lines in turn: the launcher profile
// list, servers.dat and options.txt are each either the old or the new whole file, and a later
// run completes and passes its check.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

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

// Bytes sent in pieces with a pause between them, so that a run is still fetching them when it is
// killed.
void serveSlowly(HttpServer& http, const std::string& path, const std::string& body) {
  http.handle(path, [body](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [body](size_t offset, size_t, httplib::DataSink& sink) {
                               size_t n = std::min<size_t>(16 << 10, body.size() - offset);
                               bool ok = sink.write(body.data() + offset, n);
                               std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               return ok;
                             });
  });
}

TEST(CrashE2E, KilledDuringParallelTransfersThenResumed) {
  E2E t;
  t.pack.files = {{"mods/first-1.0.jar", fabricJar("first")}};
  for (int i = 0; i < 5; ++i) {
    std::string bulk(1 << 20, '\0');  // incompressible, so that the jar is as large
    uint32_t x = 2463534242u + static_cast<uint32_t>(i);
    for (auto& c : bulk) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    t.pack.files.push_back({"mods/big-" + std::to_string(i) + ".jar", fabricJar("big" + std::to_string(i), bulk)});
  }
  t.pack.publish();
  const std::string game = t.gameDir();

  // Killed right after the first file's line (whatever else the run printed before it), while the
  // big files arrive slowly: the first file comes late enough that each of them has sent some of
  // its bytes by then.
  for (size_t i = 1; i < t.pack.files.size(); ++i)
    serveSlowly(t.pack.http(), "/files/" + t.pack.files[i].path, t.pack.files[i].content);
  t.pack.http().slow("/files/" + t.pack.files[0].path, t.pack.files[0].content, 500);
  RunOptions o;
  o.killWhen = "  설치     mods/first-1.0.jar\n";
  BinaryRun killed = t.install({"-batch"}, o);
  ASSERT_TRUE(killed.killed) << killed.out;
  Snapshot mid = snapshot(game);
  EXPECT_GT(partialCount(mid), 0u) << killed.out;
  // Under load the kill may land a line late; some big file is still in flight in any case.
  size_t placed = 0;
  for (size_t i = 1; i < t.pack.files.size(); ++i) placed += exists(game + "/" + t.pack.files[i].path);
  EXPECT_LT(placed, t.pack.files.size() - 1);
  // Nothing but the finished file and the kept partial bytes (each a beginning of its file).
  Snapshot rest = withoutPartials(mid, t.pack.files);
  EXPECT_EQ(rest.count("mods/first-1.0.jar"), 1u);
  for (const auto& [path, bytes] : rest) EXPECT_EQ(path.find(".tolvana-partial"), std::string::npos) << path;
  for (const auto& [path, bytes] : rest) {  // a file in place is whole
    if (path == "mods/first-1.0.jar") continue;
    EXPECT_TRUE(std::any_of(t.pack.files.begin(), t.pack.files.end(), [&](const PackFile& f) {
      return f.path == path && f.content == bytes;
    })) << path;
  }

  // The next run continues the kept bytes with Range requests and completes.
  t.pack.publish();
  t.pack.http().clearRequests();
  BinaryRun after = t.installBatch();
  ASSERT_EQ(after.status, 0) << after.out;
  size_t ranged = 0;
  for (const auto& r : t.pack.http().requests()) ranged += !r.range.empty();
  EXPECT_GT(ranged, 0u);
  for (const auto& f : t.pack.files) EXPECT_EQ(slurp(game + "/" + f.path), f.content) << f.path;
  EXPECT_EQ(partialCount(snapshot(game)), 0u);
  EXPECT_FALSE(exists(game + "/mods/.tolvana-partial"));
}

}  // namespace
}  // namespace tolvana::test
