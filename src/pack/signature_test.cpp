/*
 * Checks signature.cpp against keys and signatures made by the openssl command-line tool, so the
 * code is not merely tested against itself. The first two tests cover verification, key settings
 * and base64 on their own; the last one runs the manifest fetch against a loopback server and
 * checks which body is taken and what is logged when a signature is wrong or can't be fetched.
 */
#include "pack/signature.h"

#include <gtest/gtest.h>

#include "pack/manifest.h"
#include "support/http_server.h"
#include "support/openssl_cli.h"

namespace tolvana {
namespace {

// The two keys that openssl made when the build was configured.
class Signatures : public ::testing::Test {
 protected:
  const std::string first_ = std::string(TOLVANA_TEST_KEYS_DIR) + "/first.pem";
  const std::string second_ = std::string(TOLVANA_TEST_KEYS_DIR) + "/second.pem";
  const std::string firstPub_ = test::opensslPublicKey(first_);
  const std::string secondPub_ = test::opensslPublicKey(second_);
};

TEST_F(Signatures, OpensslKeysAndSignaturesVerify) {
  const std::string body = R"({"minecraft":"1.21.1"})"
                           "\n";
  // Spaces, a doubled comma and a trailing comma give empty pieces, which are dropped, so exactly
  // two keys remain.
  auto keys = parsePublicKeys(" " + secondPub_ + " ,, " + firstPub_ + ",");
  ASSERT_TRUE(keys) << keys.error().message();
  ASSERT_EQ(keys->size(), 2u);
  const std::string sig = test::opensslSign(first_, body);
  EXPECT_TRUE(verifySignature(body, sig, *keys));
  EXPECT_TRUE(verifySignature(body, "\r\n  " + sig + "\n\n", *keys));  // white space around it
  EXPECT_TRUE(verifySignature(body, test::opensslSign(second_, body), *keys));

  std::string changed = body;
  // Flips the lowest bit of one byte, turning the "i" of "minecraft" into "h"; the length stays
  // the same.
  changed[3] ^= 1;
  // The 64 signature bytes make 88 characters. The first 44 decode to 33 bytes and fail on length,
  // while 86 is no multiple of 4 and fails as base64. The empty text is valid base64 of nothing,
  // so it reports 0 bytes.
  struct Case {
    std::string body, sig, says;
  } cases[] = {
      {changed, sig, "어느 키로도 서명이 맞지 않습니다"},
      {body + " ", sig, "어느 키로도 서명이 맞지 않습니다"},
      {body, test::opensslSign(first_, body + "x"), "어느 키로도 서명이 맞지 않습니다"},
      {body, sig.substr(0, 44), "서명 길이가 33바이트입니다(64바이트여야 합니다)"},
      {body, sig.substr(0, 86), "서명이 base64 형식이 아닙니다"},
      {body, "", "서명 길이가 0바이트입니다(64바이트여야 합니다)"},
      {body, "<html>Not Found</html>", "서명이 base64 형식이 아닙니다"},
      {body, sig.substr(0, 40) + " " + sig.substr(40), "서명이 base64 형식이 아닙니다"},
  };
  for (const Case& c : cases) {
    auto st = verifySignature(c.body, c.sig, *keys);
    ASSERT_FALSE(st) << c.says;
    EXPECT_EQ(st.error().message(), c.says);
  }
  auto onlySecond = parsePublicKeys(secondPub_);
  EXPECT_FALSE(verifySignature(body, sig, *onlySecond));  // a signature by another key
}

TEST_F(Signatures, KeySettingForms) {
  EXPECT_TRUE(parsePublicKeys("")->empty());
  EXPECT_TRUE(parsePublicKeys(" , ")->empty());
  // A key is 44 characters with one "=" at the end. Four "=" exceed the two that count as padding,
  // and appending "AAAA" leaves a "=" in the middle. Each bad piece follows a good key, which
  // shows that one bad piece fails the whole setting.
  for (std::string bad :
       {std::string("abc"), firstPub_.substr(0, 40) + "====", firstPub_ + "AAAA", "!" + firstPub_.substr(1)}) {
    auto k = parsePublicKeys(firstPub_ + "," + bad);
    ASSERT_FALSE(k) << bad;
    EXPECT_NE(k.error().message().find("Ed25519 공개 키(32바이트의 base64)가 아닙니다"), std::string::npos);
  }
  // The length is given because the bytes include a NUL. The bits of ff 00 10 split into 63, 48, 0
  // and 16, which are "/", "w", "A" and "Q".
  EXPECT_EQ(base64Encode(std::string("\xff\x00\x10", 3)), "/wAQ");
  EXPECT_EQ(*base64Decode("/wAQ"), std::string("\xff\x00\x10", 3));
  EXPECT_EQ(*base64Decode("YQ=="), "a");
  EXPECT_EQ(*base64Decode("YWI="), "ab");
  for (const char* bad : {"YQ=", "Y===", "Y Q==", "YQ==\n", "=YQ="}) EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST_F(Signatures, FetchTakesOnlySignedBodies) {
  test::HttpServer srv;
  const std::string keys = firstPub_ + "," + secondPub_;
  const std::string good = R"({"good":1})", evil = R"({"evil":1})";
  srv.serve("/bad.json", evil);
  srv.serve("/bad.json.sig", test::opensslSign(first_, good));  // a genuine signature of other bytes
  srv.serve("/good.json", good);
  srv.serve("/good.json.sig", test::opensslSign(second_, good) + "\n");
  srv.serve("/nosig.json", good);
  srv.serve("/loop.json", good);
  // The signature's address redirects to itself, so fetching it can only end in a redirect error.
  srv.redirect("/loop.json.sig", srv.url("/loop.json.sig"));
  std::vector<std::string> lines;
  auto log = [&](const std::string& l) { lines.push_back(l); };

  auto body = fetchManifestWith(srv.url("/bad.json"), srv.url("/good.json"), keys, log);
  ASSERT_TRUE(body) << body.error().message();
  EXPECT_EQ(*body, good);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "설치 정보 받는 중: " + srv.url("/bad.json"),
                       "설치 정보 서명 확인 실패(" + srv.url("/bad.json") + "): 어느 키로도 서명이 맞지 않습니다",
                       "설치 정보 받는 중: " + srv.url("/good.json")}));

  lines.clear();
  auto none = fetchManifestWith(srv.url("/nosig.json"), srv.url("/loop.json") + "," + srv.url("/gone.json"), keys, log);
  ASSERT_FALSE(none);
  // The last address gave no body at all, but two earlier bodies arrived and failed their
  // signature check, and that decides the message.
  EXPECT_EQ(none.error().message(), kSignatureFailed);
  // Two lines for each of the three addresses: the attempt, then its failure. The odd indexes
  // below are the failures.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1],
            "설치 정보 서명 확인 실패(" + srv.url("/nosig.json") + "): HTTP 404 (" + srv.url("/nosig.json.sig") + ")");
  EXPECT_NE(lines[3].find("설치 정보 서명 확인 실패(" + srv.url("/loop.json") + "): Get "), std::string::npos)
      << lines[3];
  EXPECT_NE(lines[3].find("redirect"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[5],
            "설치 정보를 받지 못했습니다(" + srv.url("/gone.json") + "): HTTP 404 (" + srv.url("/gone.json") + ")");

  // When no body arrived at all, it is the connection failure, not the signature.
  auto offline = fetchManifestWith(srv.url("/gone.json"), "", keys, log);
  ASSERT_FALSE(offline);
  EXPECT_NE(offline.error().message(), kSignatureFailed);

  // Without keys nothing changes: the first body is taken and no ".sig" is asked for.
  srv.clearRequests();
  // The setting is a single space, which holds no keys, so the body that was rejected above is now
  // taken.
  auto plain = fetchManifestWith(srv.url("/bad.json"), "", " ", log);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, evil);
  ASSERT_EQ(srv.requests().size(), 1u);
  EXPECT_EQ(srv.requests()[0].path, "/bad.json");
}

}  // namespace
}  // namespace tolvana
