// The digests of the three bytes "abc" (the standard test vectors), for digest and download tests.
#pragma once

#include <string>

namespace tolvana::test {

inline const std::string kAbcSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
inline const std::string kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
inline const std::string kAbcSha512 =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
    "454d4423643ce80e2a9ac94fa54ca49f";

// A hex digest in upper case (digests are compared without regard to case).
inline std::string upperHex(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace tolvana::test
