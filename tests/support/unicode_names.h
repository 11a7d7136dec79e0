// One name spelled two ways: composed (NFC, as a manifest carries it) and decomposed (NFD, as
// Apple's older file systems store it and hand it back in a listing). The bytes differ; on a
// Mac both name one file.
#pragma once

#include <string>

namespace tolvana::test {

inline const std::string kNameNfc = "톨바나-모드";
inline const std::string kNameNfd =
    "\xe1\x84\x90\xe1\x85\xa9\xe1\x86\xaf\xe1\x84\x87\xe1\x85\xa1\xe1\x84\x82\xe1\x85\xa1"
    "-"
    "\xe1\x84\x86\xe1\x85\xa9\xe1\x84\x83\xe1\x85\xb3";

}  // namespace tolvana::test
