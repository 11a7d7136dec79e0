/*
 * Runs one table of names through nfc and nameKey, covering composed and decomposed spellings,
 * case folding beyond ASCII, empty text and invalid UTF-8.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include "support/unicode_names.h"

namespace tolvana {
namespace {

TEST(Unicode, ComposedFormAndNameKey) {
  using test::kNameNfc;
  using test::kNameNfd;
  // If both constants were spelled alike, the first case would pass without any composing, so the
  // test stops here.
  ASSERT_NE(kNameNfc, kNameNfd);
  struct Case {
    std::string in, nfc, key;
  } cases[] = {
      {kNameNfd + "-2.0.jar", kNameNfc + "-2.0.jar", kNameNfc + "-2.0.jar"},
      {kNameNfc + "-2.0.JAR", kNameNfc + "-2.0.JAR", kNameNfc + "-2.0.jar"},
      {"Cafe\xcc\x81.jar", "Caf\xc3\xa9.jar", "caf\xc3\xa9.jar"},  // e + combining acute
      {"\xc3\x89"
       "clair.jar",
       "\xc3\x89"
       "clair.jar",
       "\xc3\xa9"
       "clair.jar"},  // É folds to é
      {"Sodium-Fabric-0.5.jar", "Sodium-Fabric-0.5.jar", "sodium-fabric-0.5.jar"},
      {"", "", ""},
      {"bad\xff"
       "A.jar",
       "bad\xff"
       "A.jar",
       "bad\xff"
       "a.jar"},  // not UTF-8: bytes kept
  };
  for (const auto& c : cases) {
    // The input is printed on failure, since the loop shares one line among the cases.
    EXPECT_EQ(nfc(c.in), c.nfc) << c.in;
    EXPECT_EQ(nameKey(c.in), c.key) << c.in;
  }
}

}  // namespace
}  // namespace tolvana
