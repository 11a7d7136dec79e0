/*
 * Works on single bytes and never consults the C locale, so results do not vary with system
 * settings. The one-character asciiLower is the base of the string version and of equalFold;
 * percentEncode tests bytes with urlUnreserved and hands the rest to appendPercent.
 */
#include "base/strings.h"

#include <algorithm>

namespace tolvana {

namespace {
constexpr std::string_view kSpace = " \t\n\v\f\r";
}  // namespace

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool equalFold(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many bytes from b as a has; a shorter
  // b would be read past its end.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string_view trimSpace(std::string_view s) {
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(kSpace);
  // e is the last kept position, hence the + 1: "  ab " gives b = 2, e = 3 and length 2.
  return s.substr(b, e - b + 1);
}

std::string forwardSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool hasControlChar(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080..U+009F are stored as C2 80..C2 9F. C2 A0, the no-break space, passes, and so does a
    // C2 that ends the text.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0 &&
        static_cast<unsigned char>(s[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

bool urlUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

void appendPercent(std::string& out, unsigned char c) {
  static const char hex[] = "0123456789ABCDEF";
  out += '%';
  // 0x2F splits into 2 and 15, which gives "%2F".
  out += hex[c >> 4];
  out += hex[c & 15];
}

std::string percentEncode(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (urlUnreserved(c))
      out += static_cast<char>(c);
    else
      appendPercent(out, c);
  }
  return out;
}

}  // namespace tolvana
