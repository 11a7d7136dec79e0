/*
 * These tests run the planning and writing stages on real files in a temporary home and look at
 * the resulting plan, error message or output folder. Folder sources are covered first, then the
 * state of the output after a refusal or failed write, then .mrpack archives. Tests that inspect a
 * manifest call the plan functions directly, while refusal tests go through buildPack so they can
 * also show that no output appeared. Expected messages are matched as fragments, which ties the
 * tests to the wording of the errors.
 */
#include "pack_tool/build.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.h"
#include "base/paths.h"
#include "support/builders.h"
#include "support/snapshot.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

const LogFn kQuiet = [](const std::string&) {};

// Each test gets a fresh fixture, with src created and out deliberately absent. The Minecraft and
// loader versions are set as overrides, so a folder without those fields in its description still
// validates. Nothing listens at baseURL; it only supplies the text for the published URLs.
class BuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    opts_.source = home_.file("src");
    opts_.baseURL = "http://127.0.0.1:1/p";
    opts_.out = home_.file("out");
    opts_.minecraft = "1.21.1";
    opts_.loader = "0.16.10";
    ASSERT_TRUE(mkdirAll(opts_.source));
  }
  void write(const std::string& rel, const std::string& content) { home_.write("src/" + rel, content); }
  // Keeps manifest order, so a comparison checks the sorting as well as the set of files.
  std::vector<std::string> paths(const PackPlan& p) {
    std::vector<std::string> out;
    for (const File& f : p.manifest.files) out.push_back(f.path);
    return out;
  }
  test::TempHome home_;
  BuildOptions opts_;
};

TEST_F(BuildTest, FolderFilesInByteOrderOfPathDotNamesLeftOut) {
  // Each file's content is its own relative path, which is why "Z" is expected to have size 1
  // below.
  for (const char* rel : {"a/b", "a-c", "a/.git/x", ".hidden", "Z", "mods/é.jar", "mods/e.jar"}) write(rel, rel);
  write("tolvana-pack.json", R"({"rules":[{"match":"a/*","overwrite":"never"}]})");
  write("sub/tolvana-pack.json", "only the top one is the description");
  auto plan = planFolder(opts_);
  ASSERT_TRUE(plan) << plan.error().message();
  // Byte order puts "Z" (0x5A) before "a", "a-c" before "a/b" because '-' (0x2D) is below '/'
  // (0x2F), and "e" before "é", whose UTF-8 form starts with 0xC3.
  EXPECT_EQ(paths(*plan),
            (std::vector<std::string>{"Z", "a-c", "a/b", "mods/e.jar", "mods/é.jar", "sub/tolvana-pack.json"}));
  EXPECT_EQ(plan->manifest.files[2].overwrite, "never");
  EXPECT_EQ(plan->manifest.files[1].overwrite, "");
  EXPECT_EQ(plan->manifest.files[0].size, 1);
  EXPECT_EQ(plan->manifest.files[0].url, "http://127.0.0.1:1/p/Z");
}

// The cases stop at different stages: the link and the pipe in collectFiles, the reserved name and
// the backslash in finishPlan's path checks, and the rest in parseManifest. In the last case
// "mods/a..b.jar" sorts before "mods/a.jar", since '.' is below 'j', hence files[0] in the
// message.
TEST_F(BuildTest, RefusedSourcesWriteNothing) {
  struct Case {
    std::function<void()> prepare;
    std::string says;
  } cases[] = {
      {[&] { ASSERT_EQ(symlink("/etc/passwd", home_.file("src/mods/link.jar").c_str()), 0); }, "link.jar: 심볼릭 링크"},
      {[&] { ASSERT_EQ(mkfifo(home_.file("src/mods/pipe").c_str(), 0644), 0); }, "pipe: 일반 파일이 아니라"},
      {[&] { write("manifest.json", "{}"); }, "\"manifest.json\": 설치 정보 파일과 이름이 같아"},
      {[&] { write("mods/a\\b.jar", "x"); }, "역슬래시"},
      // The installer's own validation, with its message.
      {[&] {
         // The override would otherwise supply the missing version and the case would pass
         // validation.
         opts_.loader = "";
         write("tolvana-pack.json", R"({"loader":{"type":"fabric"}})");
       },
       "설치 정보가 잘못되었습니다(실행 환경 버전 없음). 관리자에게 알려 주세요."},
      {[&] { write("tolvana-pack.json", R"({"loader":{"type":"forge","version":"1"}})"); },
       "설치 정보가 잘못되었습니다(지원하지 않는 방식 \"forge\"). 관리자에게 알려 주세요."},
      {[&] { write("mods/a..b.jar", "x"); }, "files[0]: path 에 .. 을 쓸 수 없습니다"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(removeAll(opts_.source));
    // Also creates src/mods, which the symlink and mkfifo cases need to exist.
    write("mods/a.jar", "a");
    // Undoes the case that clears the loader, so the order of the cases does not matter.
    opts_.loader = "0.16.10";
    c.prepare();
    auto st = buildPack(opts_, kQuiet);
    ASSERT_FALSE(st) << c.says;
    EXPECT_NE(st.error().message().find(c.says), std::string::npos) << st.error().message();
    // Planning failed, so writePlan was never reached and the folder was not even created.
    EXPECT_FALSE(exists(opts_.out));
  }
}

TEST_F(BuildTest, OutputMustBeEmptyAndAFailedWriteLeavesItAsItWas) {
  write("mods/a.jar", "a");
  write("mods/b.jar", "b");
  ASSERT_TRUE(mkdirAll(opts_.out));
  ASSERT_TRUE(writeFile(opts_.out + "/stale.jar", "old"));
  auto st = buildPack(opts_, kQuiet);
  ASSERT_FALSE(st);
  EXPECT_EQ(test::snapshot(opts_.out), (test::Snapshot{{"stale.jar", "old"}}));

  // An empty folder is taken; when a file cannot be placed (its source went away after
  // planning) the folder is emptied again.
  ASSERT_TRUE(removeFile(opts_.out + "/stale.jar"));
  auto plan = planFolder(opts_);
  ASSERT_TRUE(plan);
  // The plan still lists b.jar. When writing, a.jar is placed first, then both the link and the
  // copy of b.jar fail, so there is something to undo.
  ASSERT_TRUE(removeAll(opts_.source + "/mods/b.jar"));
  EXPECT_FALSE(writePlan(*plan, opts_.out));
  // The folder existed before the call, so it is emptied but not removed.
  EXPECT_TRUE(isDir(opts_.out));
  EXPECT_TRUE(test::snapshot(opts_.out).empty());

  ASSERT_TRUE(writeFile(opts_.source + "/mods/b.jar", "b"));
  ASSERT_TRUE(buildPack(opts_, kQuiet));
  // The two jars and manifest.json; without a keyPath no signature is written.
  EXPECT_EQ(test::snapshot(opts_.out).size(), 3u);
  struct stat a, b;
  ASSERT_EQ(stat((opts_.source + "/mods/a.jar").c_str(), &a), 0);
  ASSERT_EQ(stat((opts_.out + "/mods/a.jar").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);  // hard-linked on the same file system
}

TEST_F(BuildTest, RealModrinthIndex) {
  opts_.source = home_.file("real.mrpack");
  // With both overrides cleared, the versions checked below can come only from the index.
  opts_.minecraft.clear();
  opts_.loader.clear();
  const std::string index = test::fixture("modrinth.index.json");
  test::writeZip(opts_.source, {{"modrinth.index.json", index}, {"overrides/config/x.json", "{}"}});
  auto plan = planMrpack(opts_);
  ASSERT_TRUE(plan) << plan.error().message();
  const Manifest& m = plan->manifest;
  EXPECT_EQ(m.minecraft, "1.20.2");
  EXPECT_EQ(m.loader.type, "fabric");
  EXPECT_EQ(m.loader.version, "0.14.24");
  ASSERT_GE(m.files.size(), 3u);
  EXPECT_EQ(m.files[0].path, "mods/NoChatReports-FABRIC-1.20.2-v2.3.1.jar");
  EXPECT_EQ(m.files[0].url,
            "https://cdn.modrinth.com/data/qQyHxfxd/versions/xQyq2W5g/NoChatReports-FABRIC-1.20.2-v2.3.1.jar");
  EXPECT_EQ(m.files[0].size, 719016);
  EXPECT_EQ(m.files[0].sha1, "cb77c14bfc458066eda3c7962c3286e0f973725e");
  EXPECT_EQ(m.files[0].sha512.substr(0, 16), "145944cb1993872f");
  EXPECT_EQ(m.files[3].url, "https://cdn.modrinth.com/data/P7dR8mSH/versions/FhOnpSMY/fabric-api-0.90.7%2B1.20.2.jar");
  // Overrides follow the index entries, with the "overrides/" prefix dropped and a URL under
  // baseURL instead of a download address.
  EXPECT_EQ(m.files.back().path, "config/x.json");
  EXPECT_EQ(m.files.back().url, "http://127.0.0.1:1/p/config/x.json");
  // Every entry the client does not reject is listed, in index order, then the override.
  size_t clientEntries = 0;
  size_t pos = 0;
  while ((pos = index.find("\"client\":\"", pos)) != std::string::npos) {
    // Skips the 10 characters of "client":" to land on the value, which is then compared with the
    // 11 characters of "unsupported".
    pos += 10;
    clientEntries += index.compare(pos, 11, "unsupported") != 0;
  }
  // The extra one is the single override added to the archive above.
  EXPECT_EQ(m.files.size(), clientEntries + 1);
}

TEST_F(BuildTest, MrpackRefusals) {
  // Builds one index entry that is complete apart from what a case varies, so the path or the
  // client setting is what gets tested.
  auto entry = [](const std::string& path, const std::string& client = "required") {
    return R"({"path":")" + path + R"(","downloads":["http://127.0.0.1:1/x.jar"],"env":{"client":")" + client +
           R"("},"fileSize":1,"hashes":{"sha512":"00"}})";
  };
  auto index = [](const std::string& files,
                  const std::string& deps = R"("minecraft":"1.21.1","fabric-loader":"0.16.10")") {
    return R"({"formatVersion":1,"files":[)" + files + R"(],"dependencies":{)" + deps + "}}";
  };
  struct Case {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string says;
  } cases[] = {
      {{{"modrinth.index.json", index(entry("mods/ok.jar") + "," + entry("../../evil.jar"))}}, "상위 폴더"},
      {{{"modrinth.index.json", index(entry("/etc/evil.jar", "unsupported"))}}, "절대 경로"},
      {{{"modrinth.index.json", index(entry("mods/a\\u0000.jar"))}}, "제어 문자"},
      {{{"modrinth.index.json", index(entry("mods\\\\..\\\\..\\\\x"))}}, "역슬래시"},
      {{{"modrinth.index.json", index("")}, {"overrides/../../../evil.txt", "x"}}, "상위 폴더"},
      {{{"modrinth.index.json", index("")}, {"client-overrides//etc/passwd", "x"}}, "빈 칸"},
      {{{"modrinth.index.json", index("")}, {"/abs.txt", "x"}}, "절대 경로"},
      {{{"modrinth.index.json", index("")}, {"overrides/manifest.json", "{}"}}, "설치 정보 파일과 이름이 같아"},
      {{{"modrinth.index.json", index(entry("mods/a.jar"))}, {"overrides/mods/a.jar", "x"}}, "같은 경로의 파일이 둘"},
      {{{"modrinth.index.json", index("", R"("minecraft":"1.21.1")")}}, "fabric-loader 없음"},
      {{{"modrinth.index.json", index("", R"("minecraft":"1.21.1","forge":"47.1.0")")}}, "의존성 forge 47.1.0"},
      {{{"modrinth.index.json", index("", R"("minecraft":"1.21.1","quilt-loader":"0.20.0")")}}, "quilt-loader"},
      {{{"overrides/a.txt", "x"}}, "modrinth.index.json 가 없습니다"},
  };
  // SetUp's loader override stays set, yet a missing fabric-loader is still expected to fail:
  // readMrpack must refuse it before applyOverrides could fill it in.
  opts_.source = home_.file("bad.mrpack");
  const std::string escape = home_.file("evil.txt");
  for (const Case& c : cases) {
    test::writeZip(opts_.source, c.entries);
    auto st = buildPack(opts_, kQuiet);
    ASSERT_FALSE(st) << c.says;
    EXPECT_NE(st.error().message().find(c.says), std::string::npos) << st.error().message();
    EXPECT_FALSE(exists(opts_.out));
    // Checks beside the output folder too, since a climbing entry name could leave a file there
    // without creating out.
    EXPECT_FALSE(exists(escape));
  }
}

}  // namespace
}  // namespace tolvana
