/*
 * Checks parseManifest against JSON documents: which message comes first when several things are
 * wrong, which paths are refused or rewritten, which defaults are filled in, and how random,
 * deeply nested and very large input is handled. The helpers build a valid manifest around the
 * paths under test and reduce the outcome to a string, with "" for success, so cases sit in tables
 * of input and expected message.
 */
#include "pack/manifest.h"

#include <gtest/gtest.h>

#include <random>

#include "base/json.h"
#include "pack/digest.h"
#include "support/unicode_names.h"

namespace tolvana {
namespace {

std::string parseError(const std::string& json) {
  auto m = parseManifest(json);
  return m ? "" : m.error().message();
}

// Inputs with two faults fix the order of the checks: the first has neither a game version nor a
// fabric loader, and the game version is reported. Likewise files are checked one at a time, so
// "../x" at index 0 is reported before the missing url at index 1.
TEST(ParseManifest, ValidationMessagesInOrder) {
  const std::string readErr = "설치 정보를 읽지 못했습니다. 관리자에게 알려 주세요. (";
  struct Case {
    std::string json, want;
  } cases[] = {
      {R"({"loader":{"type":"forge"}})", "설치 정보가 잘못되었습니다(게임 버전 없음). 관리자에게 알려 주세요."},
      {R"({"minecraft":"1.21.1","loader":{"type":"forge","version":"1"}})",
       "설치 정보가 잘못되었습니다(지원하지 않는 방식 \"forge\"). 관리자에게 알려 주세요."},
      {R"({"minecraft":"1.21.1"})", "설치 정보가 잘못되었습니다(지원하지 않는 방식 \"\"). 관리자에게 알려 주세요."},
      {R"({"minecraft":"1.21.1","loader":{"type":"FABRIC"}})",
       "설치 정보가 잘못되었습니다(실행 환경 버전 없음). 관리자에게 알려 주세요."},
      {R"({"minecraft":"1","loader":{"type":"fabric","version":"1"},"files":[{"path":"a..b.jar","url":"u"}]})",
       "files[0]: path 에 .. 을 쓸 수 없습니다"},
      {R"({"minecraft":"1","loader":{"type":"fabric","version":"1"},"files":[{"path":"../x","url":"u"},{"path":"b"}]})",
       "files[0]: path 에 .. 을 쓸 수 없습니다"},
      {R"({"minecraft":"1","loader":{"type":"fabric","version":"1"},"files":[{"path":"a","url":"u"},{"path":"b"}]})",
       "files[1]: path 와 url 은 필수입니다"},
      {R"({"minecraft":"1","loader":{"type":"fabric","version":"1"},"files":[{"path":"a","url":"u"}],"modrinth":[{"dir":"x"}]})",
       "modrinth[0]: project 는 필수입니다"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseError(c.json), c.want) << c.json;
  // rfind(readErr, 0) can match at position 0 alone, which makes it a prefix test; the text after
  // the prefix comes from the JSON reader and is not pinned here.
  EXPECT_EQ(parseError(R"({"version":"1","minecraft":"1.21.1"})").rfind(readErr, 0), 0u);
  EXPECT_EQ(parseError(R"({"minecraft":"1.21.1"} trailing)").rfind(readErr, 0), 0u);
  EXPECT_EQ(parseError(R"({"files":{}})").rfind(readErr, 0), 0u);
  auto wrapped = parseManifest("[1,");
  ASSERT_FALSE(wrapped);
  EXPECT_TRUE(wrapped.error().cause);
}

// The path under test is the second file, hence files[1] in the messages. dump() escapes NUL and
// other controls, so they pass the JSON reader and reach the path checks.
std::string withPath(const std::string& path) {
  return R"({"minecraft":"1","loader":{"type":"fabric","version":"1"},"files":[{"path":"a","url":"u"},{"path":)" +
         Json(path).dump() + R"(,"url":"u"}]})";
}

TEST(ParseManifest, PathsThatNameNoFileOrHoldControlsAreRefused) {
  const std::string self = "files[1]: path 가 게임 폴더 자체를 가리킵니다 ";
  const std::string ctl = "files[1]: path 에 제어 문자를 쓸 수 없습니다 ";
  // The explicit lengths keep the bytes after the NUL, where a plain literal would end: 11 + 1 + 5
  // = 17 for "options.txt", the NUL and ".pack".
  struct Case {
    std::string path, want;
  } cases[] = {
      {".", self + R"(("."))"},
      {"./", self + R"(("./"))"},
      {"/", self + R"(("/"))"},
      {"//.//", self + R"(("//.//"))"},
      {std::string("options.txt\0.pack", 17), ctl + R"(("options.txt\x00.pack"))"},
      {std::string("saves/World/level.dat\0x", 23), ctl + R"(("saves/World/level.dat\x00x"))"},
      {"a\tb", ctl + R"(("a\tb"))"},
      {"a\x7f", ctl + R"(("a\x7f"))"},
      {"a\u0085", ctl + R"(("a\u0085"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseError(withPath(c.path)), c.want) << c.path;
  const std::string head = R"({"minecraft":"1","loader":{"type":"fabric","version":"1"},)";
  EXPECT_EQ(parseError(head + R"("remove":["old.jar","options.txt\u0000.old"]})"),
            R"(remove[1]: 제어 문자를 쓸 수 없습니다 ("options.txt\x00.old"))");
  EXPECT_EQ(parseError(head + R"("modrinth":[{"project":"p","dir":"mods\r"}]})"),
            R"(modrinth[0]: dir 에 제어 문자를 쓸 수 없습니다 ("mods\r"))");
  // Characters that merely look unusual stay allowed.
  EXPECT_EQ(parseError(withPath("config/톨바나 \u00a0🎮.txt")), "");
}

TEST(ParseManifest, PathsComeInOneSpelling) {
  // Repeated slashes and "." parts are tidied, but the backslash after "config" is part of the
  // file name and comes back unchanged.
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"options.txt", "options.txt"},  {"./options.txt", "options.txt"},     {"//options.txt", "options.txt"},
      {"options.txt/", "options.txt"}, {"/options.txt", "options.txt"},      {"./mods/./a.jar", "mods/a.jar"},
      {"mods//sub/", "mods/sub"},      {"config\\x.json", "config\\x.json"},
  };
  for (const auto& c : cases) {
    auto m = parseManifest(withPath(c.path));
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->files[1].path, c.want) << c.path;
  }
  // The optional record's key comes from the one spelling too ("options.txt/" once gave "").
  auto slash = parseManifest(withPath("mods/extra.jar/"));
  ASSERT_TRUE(slash);
  EXPECT_EQ(slash->files[1].optionalKey(), "extra.jar");
  auto m = parseManifest(R"({"minecraft":"1","loader":{"type":"fabric","version":"1"},
    "remove":["./mods//old.jar","/config/x/","."]})");
  ASSERT_TRUE(m);
  // An entry naming the game folder itself is not refused here as a file path would be; it keeps
  // its place as an empty string.
  EXPECT_EQ(m->remove, (std::vector<std::string>{"mods/old.jar", "config/x", ""}));
}

// A valid manifest with one file per path (paths written as JSON string contents).
std::string withPaths(const std::vector<std::string>& paths) {
  std::string files;
  for (const auto& p : paths) files += std::string(files.empty() ? "" : ",") + R"({"path":")" + p + R"(","url":"u"})";
  return R"({"minecraft":"1","loader":{"type":"fabric","version":"1"},"files":[)" + files + "]}";
}

TEST(ParseManifest, PathsThatAreOneFileOnAMacAreRefused) {
  const std::string nfc = "mods/" + test::kNameNfc + ".jar", nfd = "mods/" + test::kNameNfd + ".jar";
  const std::string tail = "대소문자나 유니코드 조합(NFC/NFD)만 달라 macOS 에서 같은 파일이 됩니다";
  // Four backslashes here are two in the JSON and one in the decoded path. Right after "mods" that
  // one acts as a separator, so the path meets "mods/a.jar" and is refused for its capital A.
  struct Case {
    std::vector<std::string> paths;
    std::string want;  // "" when the manifest is accepted
  } cases[] = {
      {{"mods/sodium.jar", "mods/Sodium.jar"},
       "files[1]: path \"mods/Sodium.jar\" 는 files[0] 의 \"mods/sodium.jar\" 와 "},
      {{nfc, "config/a.json", nfd}, "files[2]: path \"" + nfd + "\" 는 files[0] 의 \"" + nfc + "\" 와 "},
      {{"config/Options.TXT", "config/options.txt"}, "files[1]: "},
      {{"mods/a.jar", "MODS/A.jar"}, "files[1]: "},
      {{"mods/a.jar", "mods\\\\A.jar"}, "files[1]: "},
      {{"mods/a.jar", "mods/./A.jar"}, "files[1]: "},
      // One file written twice, or two files that differ in more than case: accepted.
      {{"mods/a.jar", "mods/a.jar"}, ""},
      {{"mods/a.jar", "mods\\\\a.jar", "mods//a.jar"}, ""},
      {{"config\\\\A.json", "config/a.json"}, ""},  // the backslash stays part of the name there
      {{nfc, "mods/a.jar", "mods/b.jar"}, ""},
  };
  for (const auto& c : cases) {
    std::string got = parseError(withPaths(c.paths));
    if (c.want.empty()) {
      EXPECT_EQ(got, "") << c.paths[1];
    } else {
      // The start pins which entry is blamed; the end shows that the same-file check refused it,
      // not another one.
      EXPECT_TRUE(got.starts_with(c.want)) << got;
      EXPECT_TRUE(got.ends_with(tail)) << got;
    }
  }
  // Found at the second file, before the third one's missing url.
  EXPECT_TRUE(parseError(R"({"minecraft":"1","loader":{"type":"fabric","version":"1"},"files":[)"
                         R"({"path":"mods/a.jar","url":"u"},{"path":"mods/A.jar","url":"u"},{"path":"c"}]})")
                  .starts_with("files[1]: path \"mods/A.jar\""));
}

TEST(ParseManifest, KeysDefaultsAndFileMethods) {
  // Keys match in any letter case and unknown ones are ignored. The first file has both sha256 and
  // sha1, so sha256 is picked, with the letter case of its value kept.
  auto m = parseManifest(R"({"Minecraft":"1.21.1","LOADER":{"Type":"Fabric","VERSION":"0.16.10"},"unknown":[1,2],
    "server":null,"files":[{"path":"mods/a.jar","url":"u","SHA256":"AB","sha1":"cd"},
    {"path":"config/x.txt","url":"u","overwrite":"once","loader":"FABRIC","key":"k"},
    {"path":"mods/f.jar","url":"u","loader":"forge"}]})");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->profileName, "Tolvana 1.21.1");
  EXPECT_EQ(m->name, "Tolvana 1.21.1");
  EXPECT_EQ(m->loader.type, "Fabric");
  EXPECT_FALSE(m->server);
  const auto& f = m->files;
  EXPECT_EQ(f[0].policy(), Overwrite::Always);
  EXPECT_EQ(f[0].optionalKey(), "a.jar");
  EXPECT_EQ(f[0].hash().algo, "sha256");
  EXPECT_EQ(f[0].hash().hex, "AB");
  EXPECT_EQ(f[1].policy(), Overwrite::Once);
  EXPECT_TRUE(f[1].forThisLoader());
  EXPECT_EQ(f[1].optionalKey(), "k");
  EXPECT_TRUE(f[1].hash().empty());
  EXPECT_FALSE(f[2].forThisLoader());
}

TEST(ParseManifest, HostileBodiesGiveMessages) {
  const std::string readErr = "설치 정보를 읽지 못했습니다. 관리자에게 알려 주세요. (";
  // A fixed seed gives the same 200 bodies of 1 to 512 bytes on each run, so a failure can be
  // repeated.
  std::mt19937 rng(42);
  for (int i = 0; i < 200; ++i) {
    std::string junk(1 + rng() % 512, '\0');
    for (auto& c : junk) c = static_cast<char>(rng());
    auto m = parseManifest(junk);
    ASSERT_FALSE(m);
  }
  // Nesting 200000 deep has to end in the read error rather than exhaust the stack.
  EXPECT_EQ(parseError(std::string(200000, '[') + std::string(200000, ']')).rfind(readErr, 0), 0u);
  std::string big = R"({"minecraft":"1.21.1","loader":{"type":"fabric","version":"1"},"files":[)";
  std::string entry = R"({"path":"mods/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.jar","url":"http://127.0.0.1/x"},)";
  while (big.size() < 50u * 1024 * 1024) big += entry;
  // The last entry ended in a comma, which is overwritten to close the array. The entries share
  // one path, so the same-file check sees exact repeats and accepts them.
  big.back() = ']';
  big += "}";
  auto m = parseManifest(big);
  ASSERT_TRUE(m);
  EXPECT_GT(m->files.size(), 500000u);
}

}  // namespace
}  // namespace tolvana
