/*
 * Turns big-endian NBT bytes into a tree of values and back again. Reading goes from nbtParse to
 * payloadAt, which picks a decoder by tag id; list and compound call it again for their children
 * with a depth one greater. All input is taken through read, the one place that moves the
 * position. Writing mirrors this path and appends to the caller's string, so a failure leaves
 * there whatever was already written. nbtText stands apart: it prepares new text for a String, and
 * neither reader nor writer calls it.
 */
#include "serverlist/nbt.h"

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/format.h"

namespace tolvana {

namespace {

// Uses the bare constant as its text, so that callers can find it as a cause inside the longer
// count errors.
Error endOfData() { return Error(kNbtEndOfData); }

Error unknownTag(uint8_t id) { return errorf("모르는 항목 종류: %d", int(id)); }

Error tooDeep() { return errorf("항목이 너무 깊게 겹쳐 있습니다 (최대 %d단계)", kNbtMaxDepth); }

// The fewest payload bytes a value of tag id can take in a file (0 for unknown ids).
size_t minPayload(uint8_t id) {
  // Containers count only their fixed part: an empty list is an id byte and a 4-byte count, an
  // empty compound just its end byte. The writer and non-empty lists take 0 to mean an unusable
  // id, so a new tag needs a row here.
  switch (id) {
    case NbtByte:
      return 1;
    case NbtShort:
      return 2;
    case NbtInt:
      return 4;
    case NbtLong:
      return 8;
    case NbtFloat:
      return 4;
    case NbtDouble:
      return 8;
    case NbtByteArray:
      return 4;
    case NbtString:
      return 2;
    case NbtListTag:
      return 5;
    case NbtCompoundTag:
      return 1;
    case NbtIntArray:
      return 4;
    case NbtLongArray:
      return 4;
    default:
      return 0;
  }
}

// Folds the bytes from first to last, so 01 02 gives 0x0102. The caller must pass exactly
// sizeof(U) bytes; the length is not checked.
template <class U>
U fromBig(std::string_view b) {
  U v = 0;
  for (unsigned char c : b) v = static_cast<U>((v << 8) | c);
  return v;
}

}  // namespace

const NbtEntry* NbtCompound::find(std::string_view name) const {
  for (const NbtEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// The result points into entries, so adding or removing entries can invalidate it.
NbtEntry* NbtCompound::find(std::string_view name) {
  return const_cast<NbtEntry*>(static_cast<const NbtCompound*>(this)->find(name));
}

// ---- reading

Result<std::string_view> NbtReader::read(size_t n) {
  // Compares with what is left, since pos_ + n could wrap for a huge n.
  if (n > remaining()) {
    // A failed read uses up the rest of the input, so a later read of one or more bytes fails too
    // and cannot resume inside a value.
    pos_ = data_.size();
    return fail(endOfData());
  }
  std::string_view s = data_.substr(pos_, n);
  pos_ += n;
  return s;
}

Result<std::string> NbtReader::str() {
  auto len = read(2);
  if (!len) return fail(len.error());
  return mapValue(read(fromBig<uint16_t>(*len)), [](std::string_view b) { return std::string(b); });
}

// The count is signed: FF FF FF FF gives -1. array refuses a negative count, while list takes it
// as empty.
Result<int32_t> NbtReader::count() {
  return mapValue(read(4), [](auto b) { return static_cast<int32_t>(fromBig<uint32_t>(b)); });
}

template <class T>
Result<std::vector<T>> NbtReader::array() {
  auto n = count();
  if (!n) return fail(n.error());
  if (*n < 0) return fail(errorf("배열 개수가 음수입니다: %d", *n));
  size_t want = size_t(*n);
  // Dividing avoids an overflow in want * sizeof(T), and the check comes before the allocation.
  // With 15 bytes left, two int64_t fail because 15 / 8 is 1.
  if (want > remaining() / sizeof(T))
    return fail(errorf("배열 개수 %d개가 남은 입력보다 많습니다: %w", *n, endOfData()));
  auto b = read(want * sizeof(T));
  if (!b) return fail(b.error());
  std::vector<T> out(want);
  using U = std::make_unsigned_t<T>;
  for (size_t i = 0; i < want; ++i) out[i] = static_cast<T>(fromBig<U>(b->substr(i * sizeof(T), sizeof(T))));
  return out;
}

Result<NbtList> NbtReader::list(int depth) {
  auto elem = read(1);
  if (!elem) return fail(elem.error());
  auto n = count();
  if (!n) return fail(n.error());
  NbtList l;
  l.elem = static_cast<uint8_t>((*elem)[0]);
  // Returns before the element id is looked at, so an empty list keeps even an unknown id.
  if (*n <= 0) return l;
  size_t min = minPayload(l.elem);
  if (min == 0) return fail(unknownTag(l.elem));
  // Each item takes at least min bytes, so a count above this quotient cannot be met. Checking
  // first keeps a short input from reserving memory for billions of items.
  if (size_t(*n) > remaining() / min)
    return fail(errorf("목록 개수 %d개가 남은 입력보다 많습니다: %w", *n, endOfData()));
  l.items.reserve(size_t(*n));
  for (int32_t i = 0; i < *n; ++i) {
    auto v = payloadAt(l.elem, depth + 1);
    if (!v) return fail(v.error());
    l.items.push_back(std::move(*v));
  }
  return l;
}

Result<NbtCompound> NbtReader::compound(int depth) {
  NbtCompound c;
  for (;;) {
    auto id = read(1);
    if (!id) return fail(id.error());
    uint8_t t = static_cast<uint8_t>((*id)[0]);
    // The end byte has no name after it, so it must be recognised before str is called.
    if (t == NbtEnd) return c;
    auto name = str();
    if (!name) return fail(name.error());
    // An unknown id is refused only here, after its name was read; a name cut short is therefore
    // reported first.
    auto v = payloadAt(t, depth + 1);
    if (!v) return fail(v.error());
    c.entries.push_back(NbtEntry{t, std::move(*name), std::move(*v)});
  }
}

Result<NbtValue> NbtReader::payload(uint8_t id) { return payloadAt(id, 0); }

Result<NbtValue> NbtReader::payloadAt(uint8_t id, int depth) {
  // Bounds the recursion. The value passed to payload is at depth 0, and scalars count too: a Byte
  // inside a compound at depth 512 would be at 513 and is refused.
  if (depth > kNbtMaxDepth) return fail(tooDeep());
  // The argument serves only to name U; its value is unused. Signed and floating kinds are read as
  // the unsigned type of their width and converted below.
  auto fixed = [&]<class U>(U) -> Result<U> { return mapValue(read(sizeof(U)), [](auto b) { return fromBig<U>(b); }); };
  // Each payload becomes the value of its kind; the read's error passes unchanged.
  auto value = [](auto v) { return NbtValue(std::move(v)); };
  switch (id) {
    case NbtByte:
      return mapValue(fixed(uint8_t{}), value);
    case NbtShort:
      return mapValue(fixed(uint16_t{}), [](uint16_t v) { return NbtValue(static_cast<int16_t>(v)); });
    case NbtInt:
      return mapValue(fixed(uint32_t{}), [](uint32_t v) { return NbtValue(static_cast<int32_t>(v)); });
    case NbtLong:
      return mapValue(fixed(uint64_t{}), [](uint64_t v) { return NbtValue(static_cast<int64_t>(v)); });
    case NbtFloat:
      // Reinterprets the bits instead of converting the number: 0x3F800000 becomes 1.0.
      return mapValue(fixed(uint32_t{}), [](uint32_t v) { return NbtValue(std::bit_cast<float>(v)); });
    case NbtDouble:
      return mapValue(fixed(uint64_t{}), [](uint64_t v) { return NbtValue(std::bit_cast<double>(v)); });
    case NbtByteArray:
      return mapValue(array<uint8_t>(), value);
    case NbtString:
      return mapValue(str(), value);
    case NbtListTag:
      return mapValue(list(depth), value);
    case NbtCompoundTag:
      return mapValue(compound(depth), value);
    case NbtIntArray:
      return mapValue(array<int32_t>(), value);
    case NbtLongArray:
      return mapValue(array<int64_t>(), value);
    default:
      return fail(unknownTag(id));
  }
}

Result<NbtCompound> nbtParse(std::string_view bytes) {
  NbtReader r(bytes);
  auto first = r.read(1);
  if (!first) return fail(first.error());
  // A gzip-compressed file, which starts with 1F, stops here.
  if (static_cast<uint8_t>((*first)[0]) != NbtCompoundTag) return fail("최상위가 묶음이 아닙니다");
  // Read only to step past the name.
  auto name = r.str();
  if (!name) return fail(name.error());
  auto root = r.payload(NbtCompoundTag);
  if (!root) return fail(root.error());
  // The pointer cannot be null: a successful payload of this id holds a compound.
  return std::move(*root->as<NbtCompound>());
}

// ---- writing

template <class T>
void NbtWriter::put(T v) {
  using U = std::make_unsigned_t<T>;
  U u = static_cast<U>(v);
  // Highest byte first: for an int16_t the shifts are 8 and 0, so -32767 goes out as 80 01.
  for (int shift = int(sizeof(U) * 8) - 8; shift >= 0; shift -= 8)
    out_.push_back(static_cast<char>((u >> shift) & 0xFF));
}

Status NbtWriter::count(size_t n) {
  // The reader takes the count as signed, so a larger one would come back negative.
  if (n > size_t(std::numeric_limits<int32_t>::max())) return fail(errorf("항목이 너무 많아 쓸 수 없습니다 (%d개)", n));
  put<int32_t>(static_cast<int32_t>(n));
  return {};
}

Status NbtWriter::str(std::string_view s) {
  // The limit is in bytes, not characters, and is checked before anything is appended.
  if (s.size() > 0xFFFF) return fail(errorf("문자열이 너무 길어 쓸 수 없습니다 (%d바이트, 최대 65535)", s.size()));
  put<uint16_t>(static_cast<uint16_t>(s.size()));
  out_.append(s);
  return {};
}

Status NbtWriter::compound(const NbtCompound& c, int depth) {
  for (const NbtEntry& e : c.entries) {
    // An entry of type 0 would be read back as the compound's end byte.
    if (minPayload(e.type) == 0) return fail(errorf("쓸 수 없는 항목 종류: %d", int(e.type)));
    out_.push_back(static_cast<char>(e.type));
    if (auto st = str(e.name); !st) return st;
    if (auto st = payloadAt(e.type, e.value, depth + 1); !st) return st;
  }
  out_.push_back(static_cast<char>(NbtEnd));
  return {};
}

Status NbtWriter::payload(uint8_t id, const NbtValue& value) { return payloadAt(id, value, 0); }

Status NbtWriter::compound(const NbtCompound& c) { return compound(c, 0); }

Status NbtWriter::payloadAt(uint8_t id, const NbtValue& value, int depth) {
  if (minPayload(id) == 0) return fail(errorf("쓸 수 없는 항목 종류: %d", int(id)));
  // The switch dereferences as<T>() without a null check and relies on this match between id and
  // held kind.
  if (!value.holds(id)) return fail(errorf("항목 종류 %d에 맞지 않는 값입니다", int(id)));
  if (depth > kNbtMaxDepth) return fail(tooDeep());
  switch (id) {
    case NbtByte:
      out_.push_back(static_cast<char>(*value.as<uint8_t>()));
      return {};
    case NbtShort:
      put(*value.as<int16_t>());
      return {};
    case NbtInt:
      put(*value.as<int32_t>());
      return {};
    case NbtLong:
      put(*value.as<int64_t>());
      return {};
    case NbtFloat:
      put(std::bit_cast<uint32_t>(*value.as<float>()));
      return {};
    case NbtDouble:
      put(std::bit_cast<uint64_t>(*value.as<double>()));
      return {};
    case NbtByteArray: {
      const auto& a = *value.as<std::vector<uint8_t>>();
      if (auto st = count(a.size()); !st) return st;
      out_.append(reinterpret_cast<const char*>(a.data()), a.size());
      return {};
    }
    case NbtString:
      return str(*value.as<std::string>());
    case NbtListTag: {
      const NbtList& l = *value.as<NbtList>();
      // The element id is written unchecked, so an empty list gives back the id it was read with.
      // Items are checked against it one by one below.
      out_.push_back(static_cast<char>(l.elem));
      if (auto st = count(l.items.size()); !st) return st;
      for (const NbtValue& item : l.items)
        if (auto st = payloadAt(l.elem, item, depth + 1); !st) return st;
      return {};
    }
    case NbtCompoundTag:
      return compound(*value.as<NbtCompound>(), depth);
    case NbtIntArray: {
      const auto& a = *value.as<std::vector<int32_t>>();
      if (auto st = count(a.size()); !st) return st;
      for (int32_t v : a) put(v);
      return {};
    }
    case NbtLongArray: {
      const auto& a = *value.as<std::vector<int64_t>>();
      if (auto st = count(a.size()); !st) return st;
      for (int64_t v : a) put(v);
      return {};
    }
  }
  // Reached only if minPayload knows an id that the switch has no case for.
  return fail(errorf("쓸 수 없는 항목 종류: %d", int(id)));
}

namespace {

// The length of the well-formed UTF-8 sequence at s[i] with its code point, or 0. Surrogates
// count (their three-byte form is what modified UTF-8 writes for them), and so does C0 80.
size_t utf8At(std::string_view s, size_t i, uint32_t& cp) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  const uint8_t c = b(0);
  // The high bits of the first byte give the length; a continuation byte (80 to BF) or F8 and
  // above gives 0.
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  cp = n == 1 ? c : n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3Fu);
  }
  const bool nulPair = n == 2 && cp == 0;
  // Refuses overlong forms and values past U+10FFFF: C1 81 decodes to 0x41, which fits in one
  // byte. C0 80 is let through as the form of U+0000.
  if ((n == 2 && cp < 0x80 && !nulPair) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

void appendThreeByte(std::string& out, uint32_t unit) {
  out += static_cast<char>(0xE0 | (unit >> 12));
  out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (unit & 0x3F));
}

}  // namespace

std::string nbtText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 8);
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = 0;
    const size_t n = utf8At(utf8, i, cp);
    // Only one byte is skipped, so a four-byte character cut to three bytes gives three U+FFFD.
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
      continue;
    }
    if (n == 1 && cp == 0) {
      out += "\xC0\x80";
    } else if (n == 4) {
      // Splits the 20 bits left after the subtraction: U+1F3AE gives 0xF3AE, whose upper ten bits
      // make D83C and lower ten DFAE.
      cp -= 0x10000;
      appendThreeByte(out, 0xD800 + (cp >> 10));
      appendThreeByte(out, 0xDC00 + (cp & 0x3FF));
    } else {
      out.append(utf8, i, n);
    }
    i += n;
  }
  return out;
}

Result<std::string> nbtSerialize(const NbtCompound& root) {
  std::string out;
  // The compound id and a zero name length, written here because NbtWriter writes payloads only.
  out.append({char(NbtCompoundTag), 0, 0});
  NbtWriter w(out);
  if (auto st = w.compound(root); !st) return fail(st.error());
  return out;
}

}  // namespace tolvana
