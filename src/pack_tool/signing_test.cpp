#include "pack_tool/signing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/files.h"
#include "base/strings.h"
#include "pack/signature.h"
#include "support/openssl_cli.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

TEST(Keygen, PrivateKeyFileAndPublicKeyTheInstallerTakes) {
  test::TempHome home;
  const std::string key = home.file("operator.pem");
  auto pub = generateKeyFile(key);
  ASSERT_TRUE(pub) << pub.error().message();
  struct stat st;
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(*pub, test::opensslPublicKey(key));  // openssl reads the PEM and finds the same key
  EXPECT_EQ(parsePublicKeys(*pub)->size(), 1u);

  const std::string body = "{\"minecraft\":\"1.21.1\"}\n";
  auto sig = signWithKeyFile(key, body);
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->back(), '\n');
  EXPECT_TRUE(test::opensslVerifies(key, body, std::string(trimSpace(*sig))));
  EXPECT_TRUE(verifySignature(body, *sig, *parsePublicKeys(*pub)));
  // A key made by openssl signs as well.
  const std::string other = test::opensslKey(home.path(), "other");
  EXPECT_TRUE(verifySignature(body, *signWithKeyFile(other, body), *parsePublicKeys(test::opensslPublicKey(other))));
}

TEST(Keygen, NeverReplacesAFileAndLeavesNothingWhenItCannotWrite) {
  test::TempHome home;
  home.write("taken.pem", "the old key");
  home.write("file", "x");
  struct Case {
    std::string path, says;
  } cases[] = {
      {home.file("taken.pem"), "이미 있는 파일은 덮어쓰지 않습니다"},
      {home.file("file/key.pem"), "Not a directory"},
      {home.file(std::string(300, 'k') + ".pem"), "File name too long"},
  };
  for (const Case& c : cases) {
    auto pub = generateKeyFile(c.path);
    ASSERT_FALSE(pub) << c.path;
    EXPECT_NE(pub.error().message().find(c.says), std::string::npos) << pub.error().message();
  }
  EXPECT_EQ(home.read("taken.pem"), "the old key");
  auto entries = listDir(home.path());
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 2u);  // no temporary file left behind
}

TEST(SignWithKeyFile, RefusesWhatIsNotAPrivateKey) {
  test::TempHome home;
  home.write("junk.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  auto junk = signWithKeyFile(home.file("junk.pem"), "x");
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().message(), home.file("junk.pem") + ": PEM 개인 키를 읽지 못했습니다");
  auto none = signWithKeyFile(home.file("none.pem"), "x");
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().message().find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace tolvana
