// Ed25519 keys and signatures made by the `openssl` command line (the one the build found),
// independently of the code under test: a private key as PEM, its public key as the base64 of
// the 32 raw bytes, and the base64 signature of some bytes. Every helper throws when openssl fails.
#pragma once

#include <string>

namespace tolvana::test {

// A new private key at dir/name.pem; returns its path.
std::string opensslKey(const std::string& dir, const std::string& name);
std::string opensslPublicKey(const std::string& pem);
std::string opensslSign(const std::string& pem, const std::string& bytes);
// True when openssl accepts the base64 signature of bytes under the public half of pem.
bool opensslVerifies(const std::string& pem, const std::string& bytes, const std::string& sigBase64);

}  // namespace tolvana::test
