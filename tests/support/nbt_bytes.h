// Hand-assembled NBT bytes for tests: big-endian numbers, String payloads and tag headers,
// appended in the order written, so a test spells out the exact file it means.
#pragma once

#include <cstdint>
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

}  // namespace tolvana::test
