#include "serverlist/nbt.h"

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/format.h"

namespace tolvana {

namespace {

Error endOfData() { return Error(kNbtEndOfData); }

Error unknownTag(uint8_t id) { return errorf("모르는 항목 종류: %d", int(id)); }

Error tooDeep() { return errorf("항목이 너무 깊게 겹쳐 있습니다 (최대 %d단계)", kNbtMaxDepth); }

// The fewest payload bytes a value of tag id can take in a file (0 for unknown ids).
size_t minPayload(uint8_t id) {
  switch (id) {
    case nbtByte:
      return 1;
    case nbtShort:
      return 2;
    case nbtInt:
      return 4;
    case nbtLong:
      return 8;
    case nbtFloat:
      return 4;
    case nbtDouble:
      return 8;
    case nbtByteArray:
      return 4;
    case nbtString:
      return 2;
    case nbtListTag:
      return 5;
    case nbtCompoundTag:
      return 1;
    case nbtIntArray:
      return 4;
    case nbtLongArray:
      return 4;
    default:
      return 0;
  }
}

template <class U>
U fromBig(std::string_view b) {
  U v = 0;
  for (unsigned char c : b) v = static_cast<U>((v << 8) | c);
  return v;
}

}  // namespace

const nbtEntry* nbtCompound::find(std::string_view name) const {
  for (const nbtEntry& e : Entries)
    if (e.Name == name) return &e;
  return nullptr;
}

nbtEntry* nbtCompound::find(std::string_view name) {
  return const_cast<nbtEntry*>(static_cast<const nbtCompound*>(this)->find(name));
}

// ---- reading

Result<std::string_view> nbtReader::read(size_t n) {
  if (n > remaining()) {
    pos_ = data_.size();
    return fail(endOfData());
  }
  std::string_view s = data_.substr(pos_, n);
  pos_ += n;
  return s;
}

Result<std::string> nbtReader::str() {
  auto len = read(2);
  if (!len) return fail(len.error());
  auto bytes = read(fromBig<uint16_t>(*len));
  if (!bytes) return fail(bytes.error());
  return std::string(*bytes);
}

Result<int32_t> nbtReader::count() {
  auto b = read(4);
  if (!b) return fail(b.error());
  return static_cast<int32_t>(fromBig<uint32_t>(*b));
}

template <class T>
Result<std::vector<T>> nbtReader::array() {
  auto n = count();
  if (!n) return fail(n.error());
  if (*n < 0) return fail(errorf("배열 개수가 음수입니다: %d", *n));
  size_t want = size_t(*n);
  if (want > remaining() / sizeof(T))
    return fail(errorf("배열 개수 %d개가 남은 입력보다 많습니다: %w", *n, endOfData()));
  auto b = read(want * sizeof(T));
  if (!b) return fail(b.error());
  std::vector<T> out(want);
  using U = std::make_unsigned_t<T>;
  for (size_t i = 0; i < want; ++i) out[i] = static_cast<T>(fromBig<U>(b->substr(i * sizeof(T), sizeof(T))));
  return out;
}

Result<nbtList> nbtReader::list(int depth) {
  auto elem = read(1);
  if (!elem) return fail(elem.error());
  auto n = count();
  if (!n) return fail(n.error());
  nbtList l;
  l.Elem = static_cast<uint8_t>((*elem)[0]);
  if (*n <= 0) return l;
  size_t min = minPayload(l.Elem);
  if (min == 0) return fail(unknownTag(l.Elem));
  if (size_t(*n) > remaining() / min)
    return fail(errorf("목록 개수 %d개가 남은 입력보다 많습니다: %w", *n, endOfData()));
  l.Items.reserve(size_t(*n));
  for (int32_t i = 0; i < *n; ++i) {
    auto v = payloadAt(l.Elem, depth + 1);
    if (!v) return fail(v.error());
    l.Items.push_back(std::move(*v));
  }
  return l;
}

Result<nbtCompound> nbtReader::compound(int depth) {
  nbtCompound c;
  for (;;) {
    auto id = read(1);
    if (!id) return fail(id.error());
    uint8_t t = static_cast<uint8_t>((*id)[0]);
    if (t == nbtEnd) return c;
    auto name = str();
    if (!name) return fail(name.error());
    auto v = payloadAt(t, depth + 1);
    if (!v) return fail(v.error());
    c.Entries.push_back(nbtEntry{t, std::move(*name), std::move(*v)});
  }
}

Result<nbtValue> nbtReader::payload(uint8_t id) { return payloadAt(id, 0); }

Result<nbtValue> nbtReader::payloadAt(uint8_t id, int depth) {
  if (depth > kNbtMaxDepth) return fail(tooDeep());
  auto fixed = [&]<class U>(U) -> Result<U> {
    auto b = read(sizeof(U));
    if (!b) return fail(b.error());
    return fromBig<U>(*b);
  };
  switch (id) {
    case nbtByte: {
      auto v = fixed(uint8_t{});
      if (!v) return fail(v.error());
      return nbtValue(*v);
    }
    case nbtShort: {
      auto v = fixed(uint16_t{});
      if (!v) return fail(v.error());
      return nbtValue(static_cast<int16_t>(*v));
    }
    case nbtInt: {
      auto v = fixed(uint32_t{});
      if (!v) return fail(v.error());
      return nbtValue(static_cast<int32_t>(*v));
    }
    case nbtLong: {
      auto v = fixed(uint64_t{});
      if (!v) return fail(v.error());
      return nbtValue(static_cast<int64_t>(*v));
    }
    case nbtFloat: {
      auto v = fixed(uint32_t{});
      if (!v) return fail(v.error());
      return nbtValue(std::bit_cast<float>(*v));
    }
    case nbtDouble: {
      auto v = fixed(uint64_t{});
      if (!v) return fail(v.error());
      return nbtValue(std::bit_cast<double>(*v));
    }
    case nbtByteArray: {
      auto v = array<uint8_t>();
      if (!v) return fail(v.error());
      return nbtValue(std::move(*v));
    }
    case nbtString: {
      auto v = str();
      if (!v) return fail(v.error());
      return nbtValue(std::move(*v));
    }
    case nbtListTag: {
      auto v = list(depth);
      if (!v) return fail(v.error());
      return nbtValue(std::move(*v));
    }
    case nbtCompoundTag: {
      auto v = compound(depth);
      if (!v) return fail(v.error());
      return nbtValue(std::move(*v));
    }
    case nbtIntArray: {
      auto v = array<int32_t>();
      if (!v) return fail(v.error());
      return nbtValue(std::move(*v));
    }
    case nbtLongArray: {
      auto v = array<int64_t>();
      if (!v) return fail(v.error());
      return nbtValue(std::move(*v));
    }
    default:
      return fail(unknownTag(id));
  }
}

Result<nbtCompound> nbtParse(std::string_view bytes) {
  nbtReader r(bytes);
  auto first = r.read(1);
  if (!first) return fail(first.error());
  if (static_cast<uint8_t>((*first)[0]) != nbtCompoundTag) return fail("최상위가 묶음이 아닙니다");
  auto name = r.str();
  if (!name) return fail(name.error());
  auto root = r.payload(nbtCompoundTag);
  if (!root) return fail(root.error());
  return std::move(*root->as<nbtCompound>());
}

// ---- writing

template <class T>
void nbtWriter::put(T v) {
  using U = std::make_unsigned_t<T>;
  U u = static_cast<U>(v);
  for (int shift = int(sizeof(U) * 8) - 8; shift >= 0; shift -= 8)
    out_.push_back(static_cast<char>((u >> shift) & 0xFF));
}

Status nbtWriter::count(size_t n) {
  if (n > size_t(std::numeric_limits<int32_t>::max())) return fail(errorf("항목이 너무 많아 쓸 수 없습니다 (%d개)", n));
  put<int32_t>(static_cast<int32_t>(n));
  return {};
}

Status nbtWriter::str(std::string_view s) {
  if (s.size() > 0xFFFF) return fail(errorf("문자열이 너무 길어 쓸 수 없습니다 (%d바이트, 최대 65535)", s.size()));
  put<uint16_t>(static_cast<uint16_t>(s.size()));
  out_.append(s);
  return {};
}

Status nbtWriter::compound(const nbtCompound& c, int depth) {
  for (const nbtEntry& e : c.Entries) {
    // An entry of type 0 would be read back as the compound's end byte.
    if (minPayload(e.Type) == 0) return fail(errorf("쓸 수 없는 항목 종류: %d", int(e.Type)));
    out_.push_back(static_cast<char>(e.Type));
    if (auto st = str(e.Name); !st) return st;
    if (auto st = payloadAt(e.Type, e.Value, depth + 1); !st) return st;
  }
  out_.push_back(static_cast<char>(nbtEnd));
  return {};
}

Status nbtWriter::payload(uint8_t id, const nbtValue& value) { return payloadAt(id, value, 0); }

Status nbtWriter::compound(const nbtCompound& c) { return compound(c, 0); }

Status nbtWriter::payloadAt(uint8_t id, const nbtValue& value, int depth) {
  if (minPayload(id) == 0) return fail(errorf("쓸 수 없는 항목 종류: %d", int(id)));
  if (!value.holds(id)) return fail(errorf("항목 종류 %d에 맞지 않는 값입니다", int(id)));
  if (depth > kNbtMaxDepth) return fail(tooDeep());
  switch (id) {
    case nbtByte:
      out_.push_back(static_cast<char>(*value.as<uint8_t>()));
      return {};
    case nbtShort:
      put(*value.as<int16_t>());
      return {};
    case nbtInt:
      put(*value.as<int32_t>());
      return {};
    case nbtLong:
      put(*value.as<int64_t>());
      return {};
    case nbtFloat:
      put(std::bit_cast<uint32_t>(*value.as<float>()));
      return {};
    case nbtDouble:
      put(std::bit_cast<uint64_t>(*value.as<double>()));
      return {};
    case nbtByteArray: {
      const auto& a = *value.as<std::vector<uint8_t>>();
      if (auto st = count(a.size()); !st) return st;
      out_.append(reinterpret_cast<const char*>(a.data()), a.size());
      return {};
    }
    case nbtString:
      return str(*value.as<std::string>());
    case nbtListTag: {
      const nbtList& l = *value.as<nbtList>();
      out_.push_back(static_cast<char>(l.Elem));
      if (auto st = count(l.Items.size()); !st) return st;
      for (const nbtValue& item : l.Items)
        if (auto st = payloadAt(l.Elem, item, depth + 1); !st) return st;
      return {};
    }
    case nbtCompoundTag:
      return compound(*value.as<nbtCompound>(), depth);
    case nbtIntArray: {
      const auto& a = *value.as<std::vector<int32_t>>();
      if (auto st = count(a.size()); !st) return st;
      for (int32_t v : a) put(v);
      return {};
    }
    case nbtLongArray: {
      const auto& a = *value.as<std::vector<int64_t>>();
      if (auto st = count(a.size()); !st) return st;
      for (int64_t v : a) put(v);
      return {};
    }
  }
  return fail(errorf("쓸 수 없는 항목 종류: %d", int(id)));
}

Result<std::string> nbtSerialize(const nbtCompound& root) {
  std::string out;
  out.append({char(nbtCompoundTag), 0, 0});
  nbtWriter w(out);
  if (auto st = w.compound(root); !st) return fail(st.error());
  return out;
}

}  // namespace tolvana
