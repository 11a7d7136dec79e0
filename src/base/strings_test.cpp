/*
 * Pins the text helpers at their edges: bytes next to the letter ranges, empty input, and UTF-8
 * that must come through untouched.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

namespace tolvana {
namespace {

TEST(Strings, CaseTouchesOnlyASCIILetters) {
  EXPECT_EQ(asciiLower("Fabric-API_1.JAR"), "fabric-api_1.jar");
  EXPECT_EQ(asciiLower("ÄÖ 톨바나 Ǆ"), "ÄÖ 톨바나 Ǆ");
  // '@' and '[' are the neighbours of 'A' and 'Z', so a range that is off by one shows here.
  EXPECT_EQ(asciiLower('@'), '@');
  EXPECT_EQ(asciiLower('['), '[');
  EXPECT_TRUE(equalFold("PROFILES", "profiles"));
  EXPECT_TRUE(equalFold("", ""));
  EXPECT_FALSE(equalFold("Ä", "ä"));
  EXPECT_FALSE(equalFold("abc", "abcd"));
  // These two differ by 0x20, just as a letter's two cases do, but are not letters.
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

TEST(Strings, ControlCharacters) {
  // The explicit length 3 keeps the NUL; without it the string would end after "a".
  for (std::string s : {std::string("a\0b", 3), std::string("\n"), std::string("\x1f"), std::string("\x7f"),
                        std::string("a\u0080"), std::string("\u009f")})
    EXPECT_TRUE(hasControlChar(s)) << s;
  // "\xc2" lacks its second byte and "\x85" its lead byte, so neither forms a control character.
  for (std::string s : {"", "mods/a b.jar", "\u00a0", "톨바나 🎮", "\xc2", "\x85"}) EXPECT_FALSE(hasControlChar(s)) << s;
}

}  // namespace
}  // namespace tolvana
