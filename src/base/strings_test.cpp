#include "base/strings.h"

#include <gtest/gtest.h>

namespace tolvana {
namespace {

TEST(Strings, CaseTouchesOnlyASCIILetters) {
  EXPECT_EQ(asciiLower("Fabric-API_1.JAR"), "fabric-api_1.jar");
  EXPECT_EQ(asciiLower("ÄÖ 톨바나 Ǆ"), "ÄÖ 톨바나 Ǆ");
  EXPECT_EQ(asciiLower('@'), '@');
  EXPECT_EQ(asciiLower('['), '[');
  EXPECT_TRUE(equalFold("PROFILES", "profiles"));
  EXPECT_TRUE(equalFold("", ""));
  EXPECT_FALSE(equalFold("Ä", "ä"));
  EXPECT_FALSE(equalFold("abc", "abcd"));
  EXPECT_FALSE(equalFold("@", "`"));
}

TEST(Strings, TrimsASCIISpaceOnly) {
  EXPECT_EQ(trimSpace(" \t\n\v\f\ra b\r\n"), "a b");
  EXPECT_EQ(trimSpace(" \t "), "");
  EXPECT_EQ(trimSpace(""), "");
  EXPECT_EQ(trimSpace("\u00a0x\u3000"), "\u00a0x\u3000");
}

TEST(Strings, SlashesAndJoining) {
  EXPECT_EQ(forwardSlashes("mods\\a\\b.jar"), "mods/a/b.jar");
  EXPECT_EQ(forwardSlashes("config/x"), "config/x");
  EXPECT_EQ(joined({"a", "b", "c"}, " · "), "a · b · c");
  EXPECT_EQ(joined({"a"}, ", "), "a");
  EXPECT_EQ(joined({}, ", "), "");
}

}  // namespace
}  // namespace tolvana
