// JSON decoding and writing with the installer's rules. Include only from .cpp files.
// Decoding: objects are read by key without regard to letter case (the last matching key in
// document order wins), unknown keys are ignored, null leaves a field empty, and a value of the
// wrong type makes the whole document unreadable (JsonFields records the first such error).
// Writing: keys in the order the value holds them (sortKeysDeep for map-like data), "<" ">"
// "&" U+2028 U+2029 escaped as \u003c ..., a lone surrogate (in its three-byte form) as its \u
// escape, other invalid UTF-8 replaced by U+FFFD, integers as they were read, other numbers in the
// shortest text that reads back as the same double in JavaScript's form (1500, 0.1, 1e+23, 1e-7),
// no final line break.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tolvana {

using Json = nlohmann::ordered_json;

// Parses a whole document; trailing non-space bytes, invalid syntax and nesting deeper than
// kMaxJsonDepth are errors. Never throws. A \uXXXX escape of a lone UTF-16 surrogate (allowed by
// the grammar, written by launchers) is read into its three-byte generalized UTF-8 form (ED A0 80
// for \ud800), which writeJson turns back into the escape.
inline constexpr int kMaxJsonDepth = 512;
Result<Json> parseJson(std::string_view text);

// nlohmann-json's parser refuses lone surrogate escapes. A text holding one is handed to it
// rewritten: each lone surrogate escape becomes U+FDD0 (a noncharacter) followed by U+F0000 plus
// the unit's offset from 0xD800, and each U+FDD0 already in a string is doubled, so the strings
// it gives back decode without ambiguity. jsonTextForParser returns that text (nullopt when the
// text holds no lone surrogate, and the text itself will do); jsonStringFromParser decodes one
// string or key the parser gave back from it.
std::optional<std::string> jsonTextForParser(std::string_view text);
void jsonStringFromParser(std::string& s);

// nlohmann-json's SAX parser over text, reading lone surrogate escapes as parseJson does: the
// strings and keys that reach sax hold them in their three-byte form.
template <class Sax>
bool saxParseJson(std::string_view text, Sax& sax);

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

namespace jsondetail {

// Forwards every event to sax, decoding strings and keys of rewritten text on the way.
template <class Sax>
class DecodingSax {
 public:
  using J = nlohmann::json;
  explicit DecodingSax(Sax& sax) : sax_(sax) {}
  // NOLINTBEGIN(readability-identifier-naming): the names of nlohmann-json's SAX interface
  bool null() { return sax_.null(); }
  bool boolean(bool b) { return sax_.boolean(b); }
  bool number_integer(J::number_integer_t v) { return sax_.number_integer(v); }
  bool number_unsigned(J::number_unsigned_t v) { return sax_.number_unsigned(v); }
  bool number_float(J::number_float_t v, const J::string_t& s) { return sax_.number_float(v, s); }
  bool string(J::string_t& s) {
    jsonStringFromParser(s);
    return sax_.string(s);
  }
  bool binary(J::binary_t& b) { return sax_.binary(b); }
  bool start_object(std::size_t n) { return sax_.start_object(n); }
  bool end_object() { return sax_.end_object(); }
  bool start_array(std::size_t n) { return sax_.start_array(n); }
  bool end_array() { return sax_.end_array(); }
  bool key(J::string_t& k) {
    jsonStringFromParser(k);
    return sax_.key(k);
  }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
    return sax_.parse_error(at, token, e);
  }
  // NOLINTEND(readability-identifier-naming)

 private:
  Sax& sax_;
};

}  // namespace jsondetail

template <class Sax>
bool saxParseJson(std::string_view text, Sax& sax) {
  std::optional<std::string> masked = jsonTextForParser(text);
  if (!masked) return nlohmann::json::sax_parse(text.begin(), text.end(), &sax);
  jsondetail::DecodingSax<Sax> decoding(sax);
  return nlohmann::json::sax_parse(masked->begin(), masked->end(), &decoding);
}

}  // namespace tolvana
