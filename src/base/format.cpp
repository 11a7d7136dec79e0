/*
 * Turns a format string and its typed arguments into text in one left-to-right pass, and builds
 * errors from system error numbers. formatv reduces each argument to text through plain, sends %q
 * text on through quote, then pads and appends the piece. quote relies on utf8Len to tell whole
 * characters, which it mostly copies, from stray bytes, which it escapes. No state outlives a
 * call.
 */
#include "base/format.h"

#include <cstring>

namespace tolvana {

// The number is kept beside the text so that callers can test it without parsing the message.
Error sysError(const std::string& op, const std::string& path, int err) {
  Error e(op + " " + path + ": " + std::strerror(err));
  e.sysErrno = err;
  return e;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t utf8Len(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
  else return 0;
  // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Rejects overlong forms, surrogates and values beyond U+10FFFF: C0 AF decodes to 0x2F, which
  // needs one byte, so it yields 0.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

const char kHex[] = "0123456789abcdef";

std::string plain(const FmtArg& a) {
  const auto& v = a.value();
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  return std::get<Error>(v).msg;
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = utf8Len(s, i);
    // Only one byte is consumed, so decoding resumes at the next: E2 82 followed by "A" becomes
    // \xe2\x82A.
    if (n == 0) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
      continue;
    }
    if (n > 1) {
      // C1 control characters (U+0080..U+009F) are escaped like Go's strconv.Quote does.
      if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
        unsigned cp = static_cast<unsigned char>(s[i + 1]);
        out += "\\u00";
        out += kHex[cp >> 4];
        out += kHex[cp & 15];
      } else {
        out.append(s.substr(i, n));
      }
      i += n;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

std::string formatv(std::string_view fmt, const std::vector<FmtArg>& args, const Error** wrapped) {
  std::string out;
  out.reserve(fmt.size() + 16 * args.size());
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    // A percent that ends the format is copied as it is, which also keeps the read of the verb in
    // bounds.
    if (c != '%' || i + 1 == fmt.size()) {
      out += c;
      continue;
    }
    char verb = fmt[++i];
    int width = 0;
    while (verb >= '0' && verb <= '9' && i + 1 < fmt.size()) {
      width = width * 10 + (verb - '0');
      verb = fmt[++i];
    }
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const FmtArg& a = args[next++];
    std::string piece;
    switch (verb) {
      case 'q':
        piece = quote(plain(a));
        break;
      case 'w':
        // The first error wins, provided the caller starts with a null pointer. The pointer refers
        // into args, so it must be used while that vector lives.
        if (auto e = std::get_if<Error>(&a.value()); e && wrapped && !*wrapped) *wrapped = e;
        piece = plain(a);
        break;
      default:  // s, d, v
        piece = plain(a);
    }
    // Width counts bytes and never truncates: %3d gives "  7" for 7 and "1234" for 1234.
    if (width > 0 && piece.size() < static_cast<size_t>(width)) out.append(width - piece.size(), ' ');
    out += piece;
  }
  // For example, "%d" with 1 and 2 gives "1%!(EXTRA 2)".
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      out += plain(args[k]);
    }
    out += ")";
  }
  return out;
}

}  // namespace tolvana
