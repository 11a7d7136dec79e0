// Hand-assembled NBT bytes for tests: big-endian numbers, String payloads and tag headers,
// appended in the order written, so a test spells out the exact file it means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvana::test {

class NbtBytes {
 public:
  NbtBytes& u8(uint8_t v) {
    s_.push_back(static_cast<char>(v));
    return *this;
  }
  NbtBytes& be16(uint16_t v) { return be(v, 2); }
  NbtBytes& be32(uint32_t v) { return be(v, 4); }
  NbtBytes& be64(uint64_t v) { return be(v, 8); }
  NbtBytes& raw(std::string_view b) {
    s_.append(b);
    return *this;
  }
  // A String payload: 2-byte length, then the bytes.
  NbtBytes& str(std::string_view v) {
    be16(static_cast<uint16_t>(v.size()));
    return raw(v);
  }
  // A named tag's header: the id byte and the name.
  NbtBytes& tag(uint8_t id, std::string_view name) { return u8(id).str(name); }
  // The root header with this name.
  NbtBytes& root(std::string_view name = "") { return tag(10, name); }
  NbtBytes& end() { return u8(0); }
  const std::string& bytes() const { return s_; }

 private:
  NbtBytes& be(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) s_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  std::string s_;
};

// The UTF-16 units that Java's DataInput.readUTF (the game's reader of NBT strings) makes of the
// bytes of one String payload, or nullopt where it throws UTFDataFormatException: bytes of 0xxxxxxx
// stand alone, 110xxxxx and 1110xxxx begin two- and three-byte groups, anything else is malformed.
inline std::optional<std::u16string> javaReadUTF(std::string_view b) {
  std::u16string out;
  for (size_t i = 0; i < b.size();) {
    auto at = [&](size_t k) { return static_cast<uint8_t>(b[k]); };
    const uint8_t c = at(i);
    size_t n = (c & 0x80) == 0 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    if (n == 0 || i + n > b.size()) return std::nullopt;
    uint32_t unit = n == 1 ? c : n == 2 ? (c & 0x1Fu) : (c & 0x0Fu);
    for (size_t k = 1; k < n; ++k) {
      if ((at(i + k) & 0xC0) != 0x80) return std::nullopt;
      unit = (unit << 6) | (at(i + k) & 0x3Fu);
    }
    out.push_back(static_cast<char16_t>(unit));
    i += n;
  }
  return out;
}

}  // namespace tolvana::test
