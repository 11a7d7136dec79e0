// The operator's side of signed manifests, on OpenSSL's EVP interface: a new Ed25519 private key
// as PEM (mode 0600, never over an existing file), its public key in the installer's setting
// form, and the signature file of a manifest (base64 of the 64 signature bytes and a line break).
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tolvana {

// Writes a new private key to path and returns its public key (base64 of the 32 raw bytes).
Result<std::string> generateKeyFile(const std::string& path);
// The signature file text for bytes, signed with the PEM private key at keyPath.
Result<std::string> signWithKeyFile(const std::string& keyPath, std::string_view bytes);

}  // namespace tolvana
