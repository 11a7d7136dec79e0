// Small ASCII text helpers shared by the units: letter case, comparison without letter case,
// white space at both ends, and slashes. Only ASCII bytes change; every other byte (UTF-8
// included) passes through as it is. Unicode white space is trimmed only by launchers'
// trimUnicodeSpace, where that is meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvana {

char asciiLower(char c);                                 // 'A'-'Z' to 'a'-'z', other bytes kept
std::string asciiLower(std::string_view s);              // the same for every byte
bool equalFold(std::string_view a, std::string_view b);  // equal when ASCII letter case is ignored

// s without the ASCII white space " \t\n\v\f\r" at its start and end (a view into s).
std::string_view trimSpace(std::string_view s);

std::string forwardSlashes(std::string s);  // every '\' replaced by '/'

// True when s holds a control character: a byte below 0x20, DEL, or U+0080..U+009F in UTF-8.
bool hasControlChar(std::string_view s);

// The parts with sep between each two ("" for none).
std::string joined(const std::vector<std::string>& parts, std::string_view sep);

// True for the bytes a URL never escapes: A-Z a-z 0-9 - . _ ~.
bool urlUnreserved(unsigned char c);
// Appends c as "%XX" (upper-case hexadecimal).
void appendPercent(std::string& out, unsigned char c);
// Every byte outside the unreserved ones as %XX.
std::string percentEncode(std::string_view s);

}  // namespace tolvana
