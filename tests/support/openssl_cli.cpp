/*
 * Runs the openssl command for each operation and passes data through files in a Scratch folder
 * that lives as long as the call. Keys stay as PEM files at paths the caller holds, while public
 * keys and signatures travel as single-line base64. A failed command throws, except in the final
 * check of a signature, where a non-zero exit is the answer.
 */
#include "support/openssl_cli.h"

#include <stdexcept>

#include "base/files.h"
#include "base/process.h"
#include "support/temp_home.h"

namespace tolvana::test {

namespace {

// With mustSucceed false a non-zero exit status is returned to the caller, but a command that
// could not be run at all still throws.
ProcessResult openssl(std::vector<std::string> args, bool mustSucceed = true) {
  args.insert(args.begin(), TOLVANA_OPENSSL_COMMAND);
  auto r = runProcess(args);
  if (!r || (mustSucceed && r->status != 0))
    throw std::runtime_error("openssl failed: " + (r ? r->err : r.error().message()));
  return *r;
}

// A scratch folder for openssl's input and output files, gone with the object.
class Scratch {
 public:
  Scratch() : dir_(*TempDir::create("tolvana-openssl")) {}
  std::string file(const std::string& name, const std::string& bytes) {
    // The running number keeps files apart even when the same name is used twice in one folder.
    std::string path = dir_.path() + "/" + std::to_string(++n_) + "-" + name;
    if (!writeFile(path, bytes)) throw std::runtime_error("cannot write " + path);
    return path;
  }
  std::string base64Of(const std::string& bytes) { return openssl({"base64", "-A", "-in", file("raw", bytes)}).out; }
  std::string decoded(const std::string& b64) {
    // Created empty just to reserve a path, which openssl then overwrites.
    const std::string out = file("decoded", "");
    openssl({"base64", "-d", "-A", "-in", file("b64", b64), "-out", out});
    return slurp(out);
  }

 private:
  TempDir dir_;
  int n_ = 0;
};

}  // namespace

std::string opensslKey(const std::string& dir, const std::string& name) {
  std::string pem = dir + "/" + name + ".pem";
  openssl({"genpkey", "-algorithm", "ed25519", "-out", pem});
  return pem;
}

std::string opensslPublicKey(const std::string& pem) {
  Scratch s;
  const std::string der = s.file("pub.der", "");
  openssl({"pkey", "-in", pem, "-pubout", "-outform", "DER", "-out", der});
  std::string bytes = slurp(der);
  if (bytes.size() < 32) throw std::runtime_error("short public key");
  // The DER form of an Ed25519 public key is a fixed header followed by the raw key, so the last
  // 32 bytes are the key itself.
  return s.base64Of(bytes.substr(bytes.size() - 32));
}

std::string opensslSign(const std::string& pem, const std::string& bytes) {
  Scratch s;
  const std::string sig = s.file("sig", "");
  // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin.
  openssl({"pkeyutl", "-sign", "-rawin", "-inkey", pem, "-in", s.file("body", bytes), "-out", sig});
  return s.base64Of(slurp(sig));
}

bool opensslVerifies(const std::string& pem, const std::string& bytes, const std::string& sigBase64) {
  Scratch s;
  const std::string pub = s.file("pub.pem", "");
  openssl({"pkey", "-in", pem, "-pubout", "-out", pub});
  const std::string sig = s.file("sig.bin", s.decoded(sigBase64));
  // A rejected signature shows only as a non-zero status, so this call must not throw on one.
  return openssl(
             {"pkeyutl", "-verify", "-rawin", "-pubin", "-inkey", pub, "-in", s.file("body", bytes), "-sigfile", sig},
             false)
             .status == 0;
}

}  // namespace tolvana::test
