#include "base/json.h"

#include <algorithm>
#include <cstdio>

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

}  // namespace

Result<Json> parseJson(std::string_view text) {
  // The parser takes a NUL byte for the end of its input, so "{}\0rest" would read as "{}" with
  // the rest dropped unseen. A NUL byte cannot stand anywhere in a JSON text.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos)
    return fail(textf("json: syntax error: NUL byte at offset %d", nul));
  if (!depthWithin(text, kMaxJsonDepth)) return fail("json: nesting too deep");
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) {
    // Parse again for the parser's own message.
    try {
      Json again = Json::parse(text.begin(), text.end());
      (void)again;
    } catch (const std::exception& e) {
      std::string m = e.what();
      return fail("json: " + m);
    }
    return fail("json: invalid document");
  }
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
    if (valid && ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                  (cp >= 0xD800 && cp <= 0xDFFF)))
      valid = false;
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
    default:
      out += v.dump();  // null, bool and numbers (shortest round-trip form)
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
