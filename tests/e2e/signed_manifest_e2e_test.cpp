// End-to-end runs of an installer built with manifest keys (the test build's second binary, with
// two keys made by the openssl command line at configure time): a pack signed by the operator's
// tool or by openssl installs; any fault of the signature ends the run before anything is written.
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/paths.h"
#include "base/strings.h"
#include "support/e2e.h"
#include "support/openssl_cli.h"
#include "support/snapshot.h"

namespace tolvana::test {
namespace {

// Both keys are private PEM files that the openssl helpers sign with, and a signature from either
// must be accepted.
const std::string kFirstKey = std::string(TOLVANA_TEST_KEYS_DIR) + "/first.pem";
const std::string kSecondKey = std::string(TOLVANA_TEST_KEYS_DIR) + "/second.pem";
const char kRefused[] = "설치 정보의 서명을 확인하지 못했습니다.\n관리자에게 알려 주세요.";

BinaryRun runPack(const std::vector<std::string>& args) { return runBinary(TOLVANA_PACK_BINARY, args); }

// Publishes a small pack and swaps the exe for the signed build, so each test only chooses what is
// served as the signature. The signature covers the manifest's exact bytes, so manifest_ holds the
// text as published.
class SignedManifestE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder lies beside the home, not in it, so the log written next to the exe stays out of
    // the home snapshots.
    t_.exe = installBinary(t_.home.path() + "/../signed", TOLVANA_SIGNED_BINARY);
    t_.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha")}, {"config/a.json", "{}", "once"}};
    t_.pack.publish();
    manifest_ = t_.pack.manifestJson();
  }
  void signWith(const std::string& sig) { t_.pack.http().serve("/manifest.json.sig", sig); }
  E2E t_;
  std::string manifest_;
};

TEST_F(SignedManifestE2E, SignedByEitherBuiltInKeyInstalls) {
  for (const std::string& key : {kSecondKey, kFirstKey}) {
    // The newlines around the signature check that the installer trims white space before it
    // decodes the base64.
    signWith("\n" + opensslSign(key, manifest_) + "\n");
    BinaryRun r = t_.installBatch();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(slurp(t_.gameDir() + "/mods/alpha-1.0.jar"), t_.pack.files[0].content);
  }
  // A successful install alone would not show that the signature was fetched, so the server's
  // request list is searched for it.
  bool askedForSig = false;
  for (const auto& req : t_.pack.http().requests()) askedForSig = askedForSig || req.path == "/manifest.json.sig";
  EXPECT_TRUE(askedForSig);
}

TEST_F(SignedManifestE2E, EveryFaultOfTheSignatureRefusesTheRunWritingNothing) {
  const std::string good = opensslSign(kFirstKey, manifest_);
  const std::string stranger = opensslKey(t_.home.tmp(), "stranger");
  std::string changed = manifest_;
  // Swapping one letter keeps the length and leaves the JSON well formed, so the signature is what
  // has to reject it.
  changed[changed.find("alpha")] = 'A';
  HttpServer& http = t_.pack.http();
  const std::string url = t_.pack.manifestURL();
  struct Case {
    const char* name;
    std::function<void()> serve;
    std::string logSays;
  } cases[] = {
      {"one byte changed",
       [&] {
         http.serve("/manifest.json", changed);
         signWith(good);
       },
       "어느 키로도 서명이 맞지 않습니다"},
      {"another key", [&] { signWith(opensslSign(stranger, manifest_)); }, "어느 키로도 서명이 맞지 않습니다"},
      {"truncated", [&] { signWith(good.substr(0, 64)); }, "서명 길이가 48바이트입니다"},
      {"not base64", [&] { signWith("signature: " + good); }, "서명이 base64 형식이 아닙니다"},
      {"404", [&] { http.remove("/manifest.json.sig"); }, "HTTP 404 (" + url + ".sig)"},
      {"redirect loop", [&] { http.redirect("/manifest.json.sig", url + ".sig"); }, "Get \"" + url + ".sig\": Maximum (10) redirects followed"},
  };
  (void)mkdirAll(t_.mcDir());
  // Taken once for all cases, so a file left behind by one case also fails those after it.
  const Snapshot before = snapshot(t_.home.path());
  for (const Case& c : cases) {
    // The first case replaces the manifest, so the good one is put back before each case breaks
    // its own part.
    http.serve("/manifest.json", manifest_);
    c.serve();
    BinaryRun r = t_.installBatch();
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(kRefused), std::string::npos) << c.name << "\n" << r.out;
    // The 404 and the redirect loop are HTTP failures too, yet they must be reported as a refused
    // signature, not as a lost connection.
    EXPECT_EQ(r.out.find("서버에 연결하지 못했습니다"), std::string::npos) << c.name;
    // The log carries the exact cause that the player's message leaves out. In the truncated case,
    // 64 base64 characters decode to 64 / 4 * 3 = 48 bytes, the length named there.
    EXPECT_NE(t_.log().find("설치 정보 서명 확인 실패(" + url + "): " + c.logSays), std::string::npos) << c.name << "\n"
                                                                                                       << t_.log();
    EXPECT_EQ(snapshot(t_.home.path()), before) << c.name;

    // Listing the targets must be refused as well, so the check comes before the manifest is used
    // for anything.
    BinaryRun list = t_.install({"-list"});
    EXPECT_EQ(list.status, 1) << c.name;
    EXPECT_NE(list.out.find(std::string("[실패] ") + kRefused + "\n"), std::string::npos) << list.out;
  }
}

TEST_F(SignedManifestE2E, ToolBuildsSignsAndChecksWithTheSameKeys) {
  const std::string src = t_.home.file("pack"), out = t_.home.file("upload");
  ASSERT_TRUE(mkdirAll(src + "/mods"));
  ASSERT_TRUE(writeFile(src + "/mods/alpha-1.0.jar", fabricJar("alpha")));
  const std::string base = t_.pack.http().url("/pub");
  BinaryRun b = runPack(
      {"build", src, "-base-url", base, "-out", out, "-minecraft", "1.21.1", "-loader", "0.16.10", "-key", kSecondKey});
  ASSERT_EQ(b.status, 0) << b.err;
  const std::string bytes = slurp(out + "/manifest.json"), sig = slurp(out + "/manifest.json.sig");
  // openssl judges the tool's signature independently, so an error shared by the tool and the
  // installer cannot hide.
  EXPECT_TRUE(opensslVerifies(kSecondKey, bytes, std::string(trimSpace(sig))));
  // The upload is served under the same base the build was given, so the addresses in the manifest
  // lead to these files.
  t_.pack.http().serve("/pub/manifest.json", bytes);
  t_.pack.http().serve("/pub/manifest.json.sig", sig);
  t_.pack.http().serve("/pub/mods/alpha-1.0.jar", slurp(out + "/mods/alpha-1.0.jar"));
  // install() already passes its own -manifest first, so this run relies on the later one winning.
  // The fixture's manifest has no signature served here and would be refused.
  BinaryRun r = t_.install({"-batch", "-manifest", base + "/manifest.json"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::string keys = opensslPublicKey(kFirstKey) + "," + opensslPublicKey(kSecondKey);
  BinaryRun ok = runPack({"check", base + "/manifest.json", "-keys", keys});
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find("  ✓ 서명 " + base + "/manifest.json.sig"), std::string::npos) << ok.out;
  // The manifest was signed with the second key, so offering only the first must give exactly one
  // problem. This call also covers a local path and options placed before it.
  BinaryRun wrong = runPack({"check", "-keys", opensslPublicKey(kFirstKey), out + "/manifest.json"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.out.find("  ✗ 서명 " + out + "/manifest.json.sig: 어느 키로도 서명이 맞지 않습니다"),
            std::string::npos)
      << wrong.out;
  EXPECT_NE(wrong.out.find("문제 1개"), std::string::npos) << wrong.out;

  // sign rewrites the signature of an edited manifest.
  ASSERT_TRUE(writeFile(out + "/manifest.json", bytes + " "));
  // The added space leaves the JSON's meaning alone but changes the signed bytes, so the old
  // signature no longer fits. Signing with the other key also shows that the file was really
  // replaced.
  ASSERT_EQ(runPack({"sign", out + "/manifest.json", "-key", kFirstKey}).status, 0);
  EXPECT_TRUE(opensslVerifies(kFirstKey, bytes + " ", std::string(trimSpace(slurp(out + "/manifest.json.sig")))));
}

// The build without keys must not even request a signature; the garbage served here would break
// the run if it were fetched and checked.
TEST(UnsignedInstaller, AsksForNoSignature) {
  E2E t;
  t.pack.files = {{"mods/alpha-1.0.jar", fabricJar("alpha")}};
  t.pack.publish();
  t.pack.http().serve("/manifest.json.sig", "garbage");
  BinaryRun r = t.installBatch();
  ASSERT_EQ(r.status, 0) << r.out;
  for (const auto& req : t.pack.http().requests()) EXPECT_EQ(req.path.find(".sig"), std::string::npos) << req.path;
}

}  // namespace
}  // namespace tolvana::test
