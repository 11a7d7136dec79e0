// End-to-end runs of the operator's tool: a pack is built from a folder and from an .mrpack,
// the output folder is served from a loopback server exactly as built, the real installer
// installs it into a sandbox home, and `check` judges the published folder.
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "base/paths.h"
#include "pack/digest.h"
#include "support/builders.h"
#include "support/e2e.h"

namespace tolvana::test {
namespace {

// Runs the pack tool and the installer as separate processes joined by one published folder. A
// test fills the source folder, has the tool build it into the output folder, and exposes that
// folder on the loopback server under /pub, the same address the build was given as its base. The
// installer or the tool's own check then reads manifest.json from there. Source files must
// therefore be written before the build, and the build must succeed before anything is served.
// Exit status 1 stands for work that failed and 2 for a command line that was not accepted.
BinaryRun runPack(const std::vector<std::string>& args) {
  RunOptions opts;
  // A loopback address keeps Modrinth lookups on this machine, so no result depends on the public
  // service.
  opts.env.emplace("TOLVANA_MODRINTH_API", "http://127.0.0.1:9/none");
  return runBinary(TOLVANA_PACK_BINARY, args, opts);
}

// Serves every file below dir under prefix, read afresh on each request (404 once it is gone),
// the way a web server serves an uploaded folder.
void serveFolder(HttpServer& http, const std::string& prefix, const std::string& dir, const std::string& rel = "") {
  // Walks the tree by recursion, with rel as the path so far: "" lists dir itself, "mods" lists
  // dir/mods, and a.jar in it is registered as prefix/mods/a.jar. Files added after this call have
  // no route.
  auto entries = listDir(rel.empty() ? dir : join(dir, rel));
  // ASSERT returns from this call alone; callers go on, with the test already marked as failed.
  ASSERT_TRUE(entries);
  for (const DirEntry& e : *entries) {
    const std::string path = rel.empty() ? e.name : rel + "/" + e.name;
    if (e.isDir) {
      serveFolder(http, prefix, dir, path);
      continue;
    }
    const std::string file = join(dir, path);
    // The handler captures the path by value because it runs long after the loop's variables are
    // gone. The route holds the plain name, while the manifest's address for it is
    // percent-encoded.
    http.handle(prefix + "/" + path, [file](const httplib::Request&, httplib::Response& res) {
      auto body = readFile(file);
      if (!body) {
        res.status = 404;
        return;
      }
      res.set_content(*body, "application/octet-stream");
    });
  }
}

// Holds one server, one source folder and one output folder per test. GoogleTest builds a new
// fixture for each test, so neither files nor routes carry over.
class PackToolE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.pack.publish();  // the Fabric meta answer for 1.21.1 / 0.16.10
    base_ = t_.pack.http().url("/pub");
    // These are paths only, nothing is created yet. Tests of failing builds rely on that: if out_
    // exists afterwards, the tool made it.
    src_ = t_.home.file("pack");
    out_ = t_.home.file("upload");
  }
  // Writes below the source folder, creating parent folders first because rel may be nested. A
  // failed ASSERT ends this helper, not the test that called it.
  void write(const std::string& rel, const std::string& content) {
    ASSERT_TRUE(mkdirAll(dirName(join(src_, rel))));
    ASSERT_TRUE(writeFile(join(src_, rel), content));
  }
  // Builds, then serves the result. The args must name out_ as the output, since that is the
  // folder served whatever they say. After a failed build nothing is served, as out_ may not
  // exist, and the caller sees the status in the returned run.
  BinaryRun publish(const std::vector<std::string>& args) {
    BinaryRun r = runPack(args);
    if (r.status == 0) serveFolder(t_.pack.http(), "/pub", out_);
    return r;
  }
  E2E t_;
  std::string base_, src_, out_;
};

TEST_F(PackToolE2E, FolderPackInstallsWithItsPolicies) {
  const std::string jar = fabricJar("alpha", "1");
  // The space and the plus sign are there to test address encoding: both must be escaped in the
  // manifest and come back unchanged in the installed name.
  write("mods/alpha 1.0+fabric.jar", jar);
  write("mods/optional/zoom.jar", fabricJar("zoom"));
  write("config/alpha.json", R"({"a":1})");
  write("resourcepacks/톨바나.zip", zipBytes({{"pack.mcmeta", "{}"}}));
  write(".DS_Store", "x");
  // The two rules cover the config and the optional mod. The alpha jar and the resource pack match
  // neither and so get the default policy, under which a damaged file is restored.
  write("tolvana-pack.json", R"({"name":"톨바나","minecraft":"1.21.1","loader":{"type":"fabric","version":"0.16.10"},
    "server":{"name":"톨바나","address":"play.tolvana.example"},
    "rules":[{"match":"config/**","overwrite":"once"},{"match":"mods/optional/*.jar","overwrite":"optional","key":"zoom"}]})");
  // The base address is passed with a trailing slash here; the address expected below has a single
  // slash, so the tool must not double it.
  BinaryRun b = publish({"build", src_, "-base-url", base_ + "/", "-out", out_});
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  EXPECT_FALSE(exists(join(out_, ".DS_Store")));
  EXPECT_FALSE(exists(join(out_, "tolvana-pack.json")));
  const std::string manifest = slurp(join(out_, "manifest.json"));
  EXPECT_NE(manifest.find("\"url\": \"" + base_ + "/mods/alpha%201.0%2Bfabric.jar\""), std::string::npos) << manifest;

  BinaryRun r = t_.install({"-batch", "-manifest", base_ + "/manifest.json"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string game = t_.gameDir();
  EXPECT_EQ(slurp(game + "/mods/alpha 1.0+fabric.jar"), jar);
  EXPECT_EQ(slurp(game + "/config/alpha.json"), R"({"a":1})");
  EXPECT_EQ(slurp(game + "/resourcepacks/톨바나.zip"), slurp(join(src_, "resourcepacks/톨바나.zip")));
  EXPECT_TRUE(exists(game + "/mods/optional/zoom.jar"));
  // The record maps the rule's key, not the file's path, to the installed file name.
  EXPECT_NE(slurp(game + "/config/tolvana-optional.json").find(R"("zoom": "zoom.jar")"), std::string::npos);
  EXPECT_TRUE(exists(game + "/servers.dat"));

  // The player edits the config ("once": kept), damages a mod ("always": restored) and deletes
  // the optional one ("optional": stays deleted).
  ASSERT_TRUE(writeFile(game + "/config/alpha.json", "mine"));
  ASSERT_TRUE(writeFile(game + "/mods/alpha 1.0+fabric.jar", "broken"));
  ASSERT_TRUE(removeFile(game + "/mods/optional/zoom.jar"));
  // Same manifest as before, so whatever changes now comes from the player's three edits and the
  // policy of each file.
  r = t_.install({"-batch", "-manifest", base_ + "/manifest.json"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(slurp(game + "/config/alpha.json"), "mine");
  EXPECT_EQ(slurp(game + "/mods/alpha 1.0+fabric.jar"), jar);
  EXPECT_FALSE(exists(game + "/mods/optional/zoom.jar"));
}

TEST_F(PackToolE2E, BuildingTwiceGivesTheSameBytesAndOptionsMayFollowTheSource) {
  write("mods/a.jar", fabricJar("a"));
  write("config/b.txt", "b");
  ASSERT_EQ(
      runPack({"build", src_, "-base-url", base_, "-out", out_, "-minecraft", "1.21.1", "-loader", "0.16.10"}).status,
      0);
  const std::string second = t_.home.file("upload2");
  // Same source and values as the first build, but the folder comes last and -loader uses the "="
  // form. A different output folder must leave no trace in the manifest, or the byte comparison
  // fails.
  BinaryRun r = runPack({"build", "-loader=0.16.10", "-out", second, "-minecraft", "1.21.1", "-base-url", base_, src_});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bytes = slurp(join(out_, "manifest.json"));
  EXPECT_EQ(bytes, slurp(join(second, "manifest.json")));
  EXPECT_EQ(bytes.back(), '\n');
  // Pins the two-space layout and the order: config/b.txt comes before mods/a.jar although it was
  // written later, so the order does not follow creation.
  EXPECT_NE(bytes.find("\n  \"files\": [\n    {\n      \"path\": \"config/b.txt\""), std::string::npos) << bytes;

  // A non-empty output folder is refused, and so is a second positional argument.
  r = runPack({"build", src_, "-base-url", base_, "-out", out_, "-minecraft", "1.21.1", "-loader", "0.16.10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("[실패] " + out_ + ": 비어 있지 않은 폴더"), std::string::npos) << r.err;
  r = runPack({"build", src_, "extra", "-base-url", base_, "-out", t_.home.file("o3")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Usage of tolvana-pack build"), std::string::npos) << r.err;
}

TEST_F(PackToolE2E, UsageAndStatusTwoOnBadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{}, "사용법"},
      {{"publish"}, "알 수 없는 명령: publish"},
      {{"build", src_, "-out"}, "flag needs an argument: -out"},
      {{"build", src_, "-bogus", "x"}, "flag provided but not defined: -bogus"},
      {{"build", "-base-url", base_, "-out", out_}, "인자가 없습니다"},
      {{"build", src_, "-out", out_}, "-base-url 이 필요합니다"},
      {{"check"}, "인자가 없습니다"},
  };
  // Each message must be on stderr. Several of these cases name a real source folder, so it is the
  // arguments that are refused, not the input.
  for (const Case& c : cases) {
    BinaryRun r = runPack(c.args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Checked after the whole loop: two of the cases name out_, and neither may have created it.
  EXPECT_FALSE(exists(out_));
  // Asking for help is not an error, unlike running with no arguments, which prints usage with
  // status 2.
  EXPECT_EQ(runPack({"build", "-h"}).status, 0);
}

TEST_F(PackToolE2E, MrpackPackInstallsWithOverridesAndOptionalEntries) {
  HttpServer& http = t_.pack.http();
  const std::string required = fabricJar("req"), optional = fabricJar("opt"), server = fabricJar("srv");
  http.serve("/cdn/req.jar", required);
  http.serve("/cdn/opt.jar", optional);
  http.serve("/cdn/srv.jar", server);
  // Writes one index entry, with size and hashes computed from the bytes actually served, so the
  // download passes verification. The client argument is the part of env that varies; server stays
  // "required" to show that it does not bring a file into a client pack.
  auto entry = [&](const std::string& path, const std::string& url, const std::string& bytes,
                   const std::string& client) {
    // Each raw string ends at the first )" so R"({"path":")" yields {"path":" and leaves the JSON
    // quote open for the value that follows.
    return R"({"path":")" + path + R"(","downloads":[")" + http.url(url) + R"("],"env":{"client":")" + client +
           R"(","server":"required"},"fileSize":)" + std::to_string(bytes.size()) + R"(,"hashes":{"sha1":")" +
           *Hash{"sha1", ""}.sum(bytes) + R"(","sha512":")" + *Hash{"sha512", ""}.sum(bytes) + R"("}})";
  };
  const std::string index = R"({"formatVersion":1,"game":"minecraft","versionId":"1","name":"톨바나 팩","files":[)" +
                            entry("mods/req.jar", "/cdn/req.jar", required, "required") + "," +
                            entry("mods/opt.jar", "/cdn/opt.jar", optional, "optional") + "," +
                            entry("mods/srv.jar", "/cdn/srv.jar", server, "unsupported") +
                            R"(],"dependencies":{"minecraft":"1.21.1","fabric-loader":"0.16.10"}})";
  const std::string mrpack = t_.home.file("pack.mrpack");
  // config/a.json exists in two layers with different text, which shows which one wins: the client
  // layer replaces the common one. The server layer must not reach the output at all.
  writeZip(mrpack, {{"modrinth.index.json", index},
                    {"overrides/config/a.json", "common"},
                    {"client-overrides/config/a.json", "client"},
                    {"overrides/config/b.txt", "b"},
                    {"server-overrides/server.properties", "motd=x"}});
  BinaryRun b = publish({"build", mrpack, "-base-url", base_, "-out", out_});
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  EXPECT_EQ(slurp(join(out_, "config/a.json")), "client");
  EXPECT_FALSE(exists(join(out_, "server.properties")));
  auto doc = parseJson(slurp(join(out_, "manifest.json")));
  ASSERT_TRUE(doc);
  std::vector<std::string> paths;
  for (const auto& f : (*doc)["files"]) paths.push_back(f["path"].get<std::string>());
  // Index entries come first in index order, so req precedes opt, and the override files follow.
  // srv.jar is missing because its client value is "unsupported".
  EXPECT_EQ(paths, (std::vector<std::string>{"mods/req.jar", "mods/opt.jar", "config/a.json", "config/b.txt"}));
  // A file listed in the index keeps its own download address; it is not rewritten to the base
  // address as files from the overrides are.
  EXPECT_EQ((*doc)["files"][0]["url"], http.url("/cdn/req.jar"));
  EXPECT_EQ((*doc)["files"][1]["overwrite"], "optional");

  BinaryRun r = t_.install({"-batch", "-manifest", base_ + "/manifest.json"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string game = t_.gameDir();
  EXPECT_EQ(slurp(game + "/mods/req.jar"), required);
  // An optional file is installed on a first run; the policy matters once the player has removed
  // it.
  EXPECT_EQ(slurp(game + "/mods/opt.jar"), optional);
  EXPECT_FALSE(exists(game + "/mods/srv.jar"));
  EXPECT_EQ(slurp(game + "/config/a.json"), "client");
  EXPECT_EQ(slurp(game + "/config/b.txt"), "b");
  EXPECT_NE(slurp(game + "/config/tolvana-optional.json").find("opt.jar"), std::string::npos);
}

TEST_F(PackToolE2E, HostileMrpackIsRefusedWhole) {
  const std::string index = R"({"files":[{"path":"mods/ok.jar","downloads":["http://127.0.0.1:9/ok.jar"]}],
    "dependencies":{"minecraft":"1.21.1","fabric-loader":"0.16.10"}})";
  const std::string mrpack = t_.home.file("evil.mrpack");
  // A valid override stands before the one that climbs out, so a tool that wrote entries as it
  // read them would leave an output folder behind.
  writeZip(mrpack, {{"modrinth.index.json", index},
                    {"overrides/config/fine.txt", "fine"},
                    {"overrides/../../../escaped.txt", "evil"}});
  BinaryRun r = runPack({"build", mrpack, "-base-url", base_, "-out", out_});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"overrides/../../../escaped.txt\": 상위 폴더(..)로 나가는 경로"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(out_));
  EXPECT_FALSE(exists(t_.home.file("escaped.txt")));
  // Joined whole onto the upload folder, the entry goes into overrides, then up to upload, to the
  // home and to the home's parent, which is the place looked at here.
  EXPECT_FALSE(exists(dirName(t_.home.path()) + "/escaped.txt"));
}

TEST_F(PackToolE2E, CheckPassesOnThePublishedFolderAndNamesEachBrokenFile) {
  write("mods/a.jar", fabricJar("a"));
  write("mods/b.jar", fabricJar("b"));
  write("config/c.txt", "config");
  ASSERT_EQ(
      publish({"build", src_, "-base-url", base_, "-out", out_, "-minecraft", "1.21.1", "-loader", "0.16.10"}).status,
      0);
  const std::string url = base_ + "/manifest.json";
  BinaryRun ok = runPack({"check", url});
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find("파일 3개 확인: 문제 0개"), std::string::npos) << ok.out;
  // The argument may also be a local path; the file addresses inside the manifest still lead to
  // the server.
  EXPECT_EQ(runPack({"check", join(out_, "manifest.json")}).status, 0);

  struct Case {
    const char* path;
    // Receives the full path of the published file and changes it on disk. The route reads the
    // file on each request, so the damage shows without registering it again.
    std::function<void(const std::string&)> damage;
    const char* says;
  } cases[] = {
      {"mods/a.jar", [](const std::string& p) { (void)writeFileVia(p, "changed, same size? no", ".x"); },
       "크기가 다름"},
      {"mods/b.jar", [](const std::string& p) { (void)writeFileVia(p, slurp(p).substr(0, 10), ".x"); }, "크기가 다름"},
      {"config/c.txt", [](const std::string& p) { (void)writeFileVia(p, "CONFIG", ".x"); }, "검증값이 다름"},
      {"mods/a.jar", [](const std::string& p) { (void)removeFile(p); }, "받을 수 없음: HTTP 404"},
  };
  // The cases run from size to hash to download. "CONFIG" has six bytes like "config", so the size
  // matches and only the hash can tell them apart, while the shortened and replaced jars already
  // fail on size.
  for (const Case& c : cases) {
    const std::string file = join(out_, c.path);
    // Must be read before the damage, as the last case deletes the file.
    const std::string before = slurp(file);
    c.damage(file);
    BinaryRun r = runPack({"check", url});
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_NE(r.out.find(std::string("  ✗ ") + c.path + ": " + c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("문제 1개"), std::string::npos) << r.out;
    // Restores the file so the next case starts from an intact folder. Without it the count of
    // exactly one problem would be wrong from the second case on, and mods/a.jar is used twice;
    // hence ASSERT, which stops the test.
    ASSERT_TRUE(writeFileVia(file, before, ".x"));
  }
}

}  // namespace
}  // namespace tolvana::test
