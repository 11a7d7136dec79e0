// File names in the forms in which Apple's file systems compare them. APFS takes a name in NFC
// and its NFD spelling as one file (and, by default, names that differ only in letter case),
// and a listing may hand names back decomposed; names from a listing and names from the
// manifest are therefore compared through these keys. Built on utf8proc. Text that is not
// valid UTF-8 comes back unchanged (nameKey: with ASCII letters lowered).
#pragma once

#include <string>
#include <string_view>

namespace tolvana {

// The composed form (NFC) of s.
std::string nfc(std::string_view s);
// The key under which a case-insensitive APFS volume sees names as one: NFC with Unicode case
// folding. For ASCII names this is the lower-case name.
std::string nameKey(std::string_view s);

}  // namespace tolvana
