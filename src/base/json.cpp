#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/format.h"
#include "base/strings.h"

namespace tolvana {

namespace {

// Depth of brackets outside strings; checked before parsing so that hostile input cannot make
// the parser or the value's destruction run deep.
bool depthWithin(std::string_view s, int limit) {
  int depth = 0;
  bool inStr = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inStr) {
      if (c == '\\') ++i;
      else if (c == '"') inStr = false;
      continue;
    }
    if (c == '"') inStr = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

constexpr std::string_view kMarker = "\xEF\xB7\x90";  // U+FDD0, a noncharacter
constexpr uint32_t kMaskBase = 0xF0000;               // U+F0000 + (unit - 0xD800) follows it

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the \uXXXX escape at s[i], or -1 when there is none.
int escapeUnit(std::string_view s, size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = 2; k < 6; ++k) {
    int h = hexDigit(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

bool highSurrogate(int u) { return u >= 0xD800 && u <= 0xDBFF; }
bool surrogate(int u) { return u >= 0xD800 && u <= 0xDFFF; }

// Code points up to U+10FFFF, surrogates included (their three-byte generalized form).
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// True when text may hold a lone surrogate escape (a "\u" followed by D8..DF); a cheap test that
// keeps the rewriting off the common path.
bool mayHoldSurrogateEscape(std::string_view s) {
  for (size_t i = s.find("\\u"); i != std::string_view::npos; i = s.find("\\u", i + 1)) {
    if (i + 3 < s.size() && (s[i + 2] == 'd' || s[i + 2] == 'D') && hexDigit(s[i + 3]) >= 8) return true;
  }
  return false;
}

// A string or key as the parser gave it back from rewritten text, decoded (see jsonTextForParser).
std::string unmask(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, kMarker.size(), kMarker) == 0) {
      if (s.compare(i + 3, kMarker.size(), kMarker) == 0) {
        out += kMarker;
        i += 6;
        continue;
      }
      if (i + 7 <= s.size()) {
        // U+F0000..U+F07FF: F3 B0 80..9F 80..BF.
        uint32_t cp = (uint32_t(uint8_t(s[i + 3])) & 0x07) << 18 | (uint32_t(uint8_t(s[i + 4])) & 0x3F) << 12 |
                      (uint32_t(uint8_t(s[i + 5])) & 0x3F) << 6 | (uint32_t(uint8_t(s[i + 6])) & 0x3F);
        if (cp >= kMaskBase && cp < kMaskBase + 0x800) {
          appendUtf8(out, 0xD800 + (cp - kMaskBase));
          i += 7;
          continue;
        }
      }
    }
    out += s[i++];
  }
  return out;
}

bool holdsMarker(std::string_view s) { return s.find(kMarker) != std::string_view::npos; }

void unmaskTree(Json& v) {
  if (v.is_string()) {
    auto& s = v.get_ref<std::string&>();
    if (holdsMarker(s)) s = unmask(s);
  } else if (v.is_array()) {
    for (auto& e : v) unmaskTree(e);
  } else if (v.is_object()) {
    bool keys = false;
    for (auto it = v.begin(); it != v.end(); ++it) {
      keys = keys || holdsMarker(it.key());
      unmaskTree(it.value());
    }
    if (!keys) return;
    // Keys cannot change in place; the object is rebuilt in its order (decoding is one to one, so
    // no two keys become one).
    Json rebuilt = Json::object();
    auto& obj = rebuilt.get_ref<Json::object_t&>();
    for (auto it = v.begin(); it != v.end(); ++it)
      obj.Json::object_t::Container::emplace_back(unmask(it.key()), std::move(it.value()));
    v = std::move(rebuilt);
  }
}

}  // namespace

std::optional<std::string> jsonTextForParser(std::string_view s) {
  if (!mayHoldSurrogateEscape(s)) return std::nullopt;
  std::string out;
  out.reserve(s.size() + 64);
  bool inStr = false, masked = false;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (!inStr || c == '"') {
      inStr = inStr != (c == '"');
      out += c;
      ++i;
    } else if (s.compare(i, kMarker.size(), kMarker) == 0) {
      out += kMarker;
      out += kMarker;
      i += kMarker.size();
    } else if (c != '\\') {
      out += c;
      ++i;
    } else if (int u = escapeUnit(s, i); u == 0xFDD0) {
      out += kMarker;
      out += kMarker;
      i += 6;
    } else if (highSurrogate(u) && escapeUnit(s, i + 6) >= 0xDC00 && escapeUnit(s, i + 6) <= 0xDFFF) {
      out.append(s.substr(i, 12));  // a pair: the parser reads it itself
      i += 12;
    } else if (surrogate(u)) {
      out += kMarker;
      appendUtf8(out, kMaskBase + uint32_t(u - 0xD800));
      masked = true;
      i += 6;
    } else {
      // Any other escape: the backslash and the character after it (so "\\" is not read as the
      // start of another escape); the parser judges the rest.
      out.append(s.substr(i, 2));
      i += 2;
    }
  }
  if (!masked) return std::nullopt;
  return out;
}

void jsonStringFromParser(std::string& s) {
  if (holdsMarker(s)) s = unmask(s);
}

Result<Json> parseJson(std::string_view text) {
  // The parser takes a NUL byte for the end of its input, so "{}\0rest" would read as "{}" with
  // the rest dropped unseen. A NUL byte cannot stand anywhere in a JSON text.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos)
    return fail(textf("json: syntax error: NUL byte at offset %d", nul));
  if (!depthWithin(text, kMaxJsonDepth)) return fail("json: nesting too deep");
  std::optional<std::string> masked = jsonTextForParser(text);
  std::string_view input = masked ? std::string_view(*masked) : text;
  Json j = Json::parse(input.begin(), input.end(), nullptr, false);
  if (j.is_discarded()) {
    // Parse the text as given again for the parser's own message; the rewritten text is invalid
    // exactly when the original is.
    try {
      Json again = Json::parse(text.begin(), text.end());
      (void)again;
    } catch (const std::exception& e) {
      std::string m = e.what();
      return fail("json: " + m);
    }
    return fail("json: invalid document");
  }
  if (masked) unmaskTree(j);
  return j;
}

const Json* jsonField(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  const Json* found = nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (equalFold(it.key(), key)) found = &it.value();
  return found;
}

Json* jsonField(Json& obj, std::string_view key) {
  return const_cast<Json*>(jsonField(static_cast<const Json&>(obj), key));
}

const char* jsonTypeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_float:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "number";
    default: return "value";
  }
}

JsonFields::JsonFields(const Json& obj, std::string context) : obj_(obj), ctx_(std::move(context)) {
  if (!obj.is_object() && !obj.is_null())
    err_ = "json: cannot unmarshal " + std::string(jsonTypeName(obj)) + " into " + ctx_ + " of type object";
}

const Json* JsonFields::get(std::string_view key) {
  const Json* v = jsonField(obj_, key);
  if (!v || v->is_null()) return nullptr;
  return v;
}

void JsonFields::typeError(std::string_view key, const Json& v, const char* want) {
  setError("json: cannot unmarshal " + std::string(jsonTypeName(v)) + " into field " + ctx_ + "." +
           std::string(key) + " of type " + want);
}

void JsonFields::str(std::string_view key, std::string& out) {
  if (const Json* v = get(key)) {
    if (v->is_string()) out = v->get<std::string>();
    else typeError(key, *v, "string");
  }
}

void JsonFields::i64(std::string_view key, int64_t& out) {
  if (const Json* v = get(key)) {
    // is_number_integer() holds for unsigned values too: those above INT64_MAX must not wrap.
    if (v->is_number_unsigned()) {
      if (v->get<uint64_t>() <= uint64_t(INT64_MAX)) out = int64_t(v->get<uint64_t>());
      else typeError(key, *v, "int64");
    } else if (v->is_number_integer()) out = v->get<int64_t>();
    else if (v->is_number_float()) {
      double d = v->get<double>();
      // The range is checked before the conversion: converting a double outside int64 is undefined.
      if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<int64_t>(d))) out = static_cast<int64_t>(d);
      else typeError(key, *v, "int64");
    } else typeError(key, *v, "int64");
  }
}

void JsonFields::boolean(std::string_view key, bool& out) {
  if (const Json* v = get(key)) {
    if (v->is_boolean()) out = v->get<bool>();
    else typeError(key, *v, "bool");
  }
}

const Json* JsonFields::object(std::string_view key) {
  const Json* v = get(key);
  if (v && !v->is_object()) {
    typeError(key, *v, "object");
    return nullptr;
  }
  return v;
}

const Json* JsonFields::array(std::string_view key) {
  const Json* v = get(key);
  if (v && !v->is_array()) {
    typeError(key, *v, "array");
    return nullptr;
  }
  return v;
}

void JsonFields::strList(std::string_view key, std::vector<std::string>& out) {
  const Json* a = array(key);
  if (!a) return;
  std::vector<std::string> v;
  for (const auto& e : *a) {
    if (e.is_null()) v.emplace_back();
    else if (e.is_string()) v.push_back(e.get<std::string>());
    else {
      typeError(key, e, "string");
      return;
    }
  }
  out = std::move(v);
}

namespace {

const char kHex[] = "0123456789abcdef";

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Multi-byte: validate the sequence.
    size_t n = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
    bool valid = n > 0 && i + n <= s.size();
    for (size_t k = 1; valid && k < n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) valid = false;
      else cp = (cp << 6) | (d & 0x3F);
    }
    if (valid && ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      valid = false;
    if (valid && surrogate(int(cp))) {
      // The three-byte form of a lone surrogate, as parseJson reads its escape: the escape again.
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
      i += n;
      continue;
    }
    if (!valid) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (cp == 0x2028) out += "\\u2028";
    else if (cp == 0x2029) out += "\\u2029";
    else out.append(s.substr(i, n));
    i += n;
  }
  out += '"';
}

// A double as ECMAScript's Number::toString writes it (and so JSON.stringify, and the launchers
// that are JavaScript programs): the shortest digits that read back as the same double, plain for
// decimal exponents from -7 to 20 ("1500", "0.1", "1e-7" is the first exponent form), otherwise
// one digit, the rest after a point, "e" and a signed exponent ("1e+23"). Negative zero is "0";
// JSON has no NaN or infinity, which are written as null as JSON.stringify does.
void appendNumber(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  if (d == 0) {
    out += '0';
    return;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // [-]d[.ddd]e(+|-)xx
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  const int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
  const int k = static_cast<int>(digits.size());
  const int n = exp10 + 1;  // the position of the decimal point after the first digit
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<size_t>(n));
    out += '.';
    out.append(digits, static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += n - 1 < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(n - 1));
  }
}

void writeValue(std::string& out, const Json& v, int indent, int level) {
  auto newline = [&](int lvl) {
    out += '\n';
    out.append(static_cast<size_t>(indent * lvl), ' ');
  };
  switch (v.type()) {
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (indent) newline(level + 1);
        appendQuoted(out, it.key());
        out += indent ? ": " : ":";
        writeValue(out, it.value(), indent, level + 1);
      }
      if (indent) newline(level);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        if (indent) newline(level + 1);
        writeValue(out, e, indent, level + 1);
      }
      if (indent) newline(level);
      out += ']';
      return;
    }
    case Json::value_t::string:
      appendQuoted(out, v.get_ref<const std::string&>());
      return;
    case Json::value_t::number_float:
      appendNumber(out, v.get<double>());
      return;
    default:
      out += v.dump();  // null, bool and integers, which stay as they were read
  }
}

}  // namespace

std::string writeJson(const Json& v, int indent) {
  std::string out;
  writeValue(out, v, indent, 0);
  return out;
}

std::string jsonQuote(std::string_view s) {
  std::string out;
  appendQuoted(out, s);
  return out;
}

void sortKeysDeep(Json& v) {
  if (v.is_object()) {
    std::vector<std::pair<std::string, Json>> items;
    for (auto it = v.begin(); it != v.end(); ++it) items.emplace_back(it.key(), std::move(it.value()));
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Appended straight to the underlying vector: keys are already unique, and the map's own
    // insert would search the whole object for each key.
    Json sorted = Json::object();
    auto& obj = sorted.get_ref<Json::object_t&>();
    obj.reserve(items.size());
    for (auto& [k, val] : items) {
      sortKeysDeep(val);
      obj.Json::object_t::Container::emplace_back(k, std::move(val));
    }
    v = std::move(sorted);
  } else if (v.is_array()) {
    for (auto& e : v) sortKeysDeep(e);
  }
}

}  // namespace tolvana
