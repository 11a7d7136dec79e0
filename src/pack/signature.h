// Ed25519 signatures over the manifest, on OpenSSL's EVP interface. Public keys are given as the
// build-time setting's text (comma-separated base64 of the 32 raw key bytes); a signature file
// holds the base64 of the 64 signature bytes, white space around it allowed. A body is accepted
// when any one key verifies its signature over the exact bytes; every other case is an error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tolvana {

// What the run and list mode say when no URL gave a manifest and a signature was to blame.
inline constexpr const char* kSignatureFailed = "설치 정보의 서명을 확인하지 못했습니다.\n관리자에게 알려 주세요.";

// The raw 32-byte keys of the setting; empty pieces are dropped, a piece that is not the base64
// of 32 bytes is an error naming it.
Result<std::vector<std::string>> parsePublicKeys(std::string_view setting);
// Checks sigText (base64, white space around it allowed) against body with each key.
Status verifySignature(std::string_view body, std::string_view sigText, const std::vector<std::string>& keys);
// Fetches url + ".sig" with httpGet and verifies it over body with the keys of the setting.
Status checkSignatureOf(const std::string& url, std::string_view body, std::string_view keySetting);

// Standard base64 with padding; decoding accepts nothing else (no white space, no other alphabet).
std::string base64Encode(std::string_view bytes);
Result<std::string> base64Decode(std::string_view text);

}  // namespace tolvana
