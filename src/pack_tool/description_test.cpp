#include "pack_tool/description.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace tolvana {
namespace {

TEST(GlobMatch, StarsWithinAndAcrossSegments) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"config/**", "config/a.json", true},
      {"config/**", "config/sub/deep/a.json", true},
      {"config/**", "configs/a.json", false},
      {"mods/optional/*.jar", "mods/optional/zoom.jar", true},
      {"mods/optional/*.jar", "mods/optional/sub/zoom.jar", false},
      {"mods/*.jar", "mods/a.jar.disabled", false},
      {"*.txt", "options.txt", true},
      {"*.txt", "config/options.txt", false},
      {"**/*.txt", "options.txt", true},
      {"**/*.txt", "config/a/options.txt", true},
      {"mods/**/*.jar", "mods/a.jar", true},
      {"options.txt", "options.txt", true},
      {"options.txt", "options.txt.bak", false},
      {"*", "", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXcYb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(globMatch(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
}

TEST(PackPath, OnlyPlainRelativePathsPass) {
  for (const char* ok : {"mods/a.jar", "options.txt", "config/톨바나/x y.json", "a..b.jar", ".hidden/x"})
    EXPECT_FALSE(packPathProblem(ok)) << ok;
  for (const std::string& bad :
       std::vector<std::string>{"", "/etc/passwd", "../x", "mods/../../x", "mods/..", "./x", "mods//a.jar", "mods/",
                                "mods\\..\\x", std::string("options.txt\0.pack", 17), "a\nb", "."})
    EXPECT_TRUE(packPathProblem(bad)) << bad;
}

TEST(ReadDescription, FieldsRulesAndRefusals) {
  test::TempHome home;
  EXPECT_TRUE(readDescription(home.file("none.json")));  // a missing description is an empty one

  home.write("d.json", R"({"name":"톨바나","Minecraft":"1.21.1","loader":{"type":"fabric","version":"0.16.10"},
    "remove":["mods/old.jar"],"modrinth":[{"project":"fabric-api"}],"files":[{"path":"x","url":"y"}],
    "rules":[{"match":"config/**","overwrite":"once"},{"match":"mods/opt/*","overwrite":"optional","key":"k"}]})");
  auto d = readDescription(home.file("d.json"));
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->fields.name, "톨바나");
  EXPECT_EQ(d->fields.minecraft, "1.21.1");
  EXPECT_EQ(d->fields.remove, std::vector<std::string>{"mods/old.jar"});
  EXPECT_EQ(d->fields.modrinth.size(), 1u);
  EXPECT_TRUE(d->fields.files.empty());  // files come from the folder only
  ASSERT_EQ(d->rules.size(), 2u);
  EXPECT_EQ(firstRule(d->rules, "mods/opt/z.jar")->key, "k");
  EXPECT_EQ(firstRule(d->rules, "mods/a.jar"), nullptr);

  struct Case {
    const char* json;
    const char* says;
  } cases[] = {
      {R"({"rules":[{"overwrite":"once"}]})", "rules[0]: match 는 필수입니다"},
      {R"({"rules":[{"match":"a"},{"match":"b","overwrite":"Once"}]})", "rules[1]: 알 수 없는 overwrite \"Once\""},
      {R"({"rules":{"match":"a"}})", "cannot unmarshal object"},
      {R"({"minecraft":1})", "cannot unmarshal number"},
      {R"({"name":)", "d.json"},
  };
  for (const Case& c : cases) {
    home.write("d.json", c.json);
    auto bad = readDescription(home.file("d.json"));
    ASSERT_FALSE(bad) << c.json;
    EXPECT_NE(bad.error().message().find(c.says), std::string::npos) << bad.error().message();
  }
}

}  // namespace
}  // namespace tolvana
