// JSON decoding and writing with the installer's rules. Include only from .cpp files.
// Decoding: objects are read by key without regard to letter case (the last matching key in
// document order wins), unknown keys are ignored, null leaves a field empty, and a value of the
// wrong type makes the whole document unreadable (JsonFields records the first such error).
// Writing: keys in the order the value holds them (sortKeysDeep for map-like data), "<" ">"
// "&" U+2028 U+2029 escaped as \u003c ..., invalid UTF-8 replaced by U+FFFD, numbers in their
// shortest round-trip form, no final line break.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tolvana {

using Json = nlohmann::ordered_json;

// Parses a whole document; trailing non-space bytes, invalid syntax and nesting deeper than
// kMaxJsonDepth are errors. Never throws.
inline constexpr int kMaxJsonDepth = 512;
Result<Json> parseJson(std::string_view text);

// The value under key (letter case ignored, last match wins), or nullptr.
const Json* jsonField(const Json& obj, std::string_view key);
Json* jsonField(Json& obj, std::string_view key);

// Reads the fields of one JSON object into plain values. A missing key or null leaves the
// output untouched; a wrong type records an error (the first one is kept) and leaves it too.
class JsonFields {
 public:
  JsonFields(const Json& obj, std::string context);
  void str(std::string_view key, std::string& out);
  void i64(std::string_view key, int64_t& out);
  void boolean(std::string_view key, bool& out);
  // An object or array value (nullptr when missing or null; an error for another type).
  const Json* object(std::string_view key);
  const Json* array(std::string_view key);
  void strList(std::string_view key, std::vector<std::string>& out);
  bool ok() const { return err_.empty(); }
  const std::string& error() const { return err_; }
  void setError(const std::string& e) {
    if (err_.empty()) err_ = e;
  }

 private:
  const Json* get(std::string_view key);
  void typeError(std::string_view key, const Json& v, const char* want);
  const Json& obj_;
  std::string ctx_;
  std::string err_;
};

// The JSON type name used in error messages ("string", "number", "object", ...).
const char* jsonTypeName(const Json& v);

// Writes v; indent 0 gives the compact form, otherwise nested lines indented by that many
// spaces per level ("{}" and "[]" for empty containers).
std::string writeJson(const Json& v, int indent);
std::string jsonQuote(std::string_view s);
// Reorders the keys of every object in v (recursively) into ascending byte order.
void sortKeysDeep(Json& v);

}  // namespace tolvana
