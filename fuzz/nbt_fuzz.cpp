// libFuzzer target for the NBT reader: any input either fails to parse with an error or parses
// into a tree that writes back as the same bytes (root name emptied, bytes after the root
// dropped, negative list counts written as 0), and writing what was written is a fixed point.
// The same bytes taken as the text of a new String come out in modified UTF-8 that Java's
// DataInput.readUTF accepts, and converting that again changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "serverlist/nbt.h"

using namespace tolvana;

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "nbt_fuzz: %s\n", what);
  std::abort();
}

// The input as the writer must reproduce it: an empty root name and nothing after the root.
std::string expectedBytes(std::string_view in) {
  NbtReader r(in);
  if (!r.read(1) || !r.str()) broken("parsed input has no root header");
  size_t start = r.offset();
  if (!r.payload(NbtCompoundTag)) broken("parsed input has no root compound");
  return std::string("\x0a\x00\x00", 3) + std::string(in.substr(start, r.offset() - start));
}

// True when readUTF reads the bytes: single bytes below 0x80 (0 included), 110xxxxx and 1110xxxx
// groups with their continuation bytes, nothing else.
bool javaReadable(std::string_view b) {
  for (size_t i = 0; i < b.size();) {
    auto c = static_cast<unsigned char>(b[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    if (n == 0 || i + n > b.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

void checkText(std::string_view in) {
  std::string text = nbtText(in);
  if (!javaReadable(text)) broken("a new text the game cannot read");
  if (text.find('\0') != std::string::npos) broken("a NUL byte in a new text");
  if (nbtText(text) != text) broken("converting a new text again changes it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  checkText(in);
  auto root = nbtParse(in);
  if (!root) {
    if (root.error().message().empty()) broken("error without a message");
    return 0;
  }
  auto out = nbtSerialize(*root);
  if (!out) broken("a parsed tree cannot be written");

  std::string want = expectedBytes(in);
  if (want.size() != out->size()) broken("written size differs from the input");
  // The only change allowed is a negative list count written as 0.
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] != (*out)[i] && (*out)[i] != 0) broken("written bytes differ from the input");

  auto again = nbtParse(*out);
  if (!again) broken("written bytes do not parse");
  auto out2 = nbtSerialize(*again);
  if (!out2 || *out2 != *out) broken("writing is not a fixed point");
  return 0;
}
