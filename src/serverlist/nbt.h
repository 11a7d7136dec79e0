// Uncompressed NBT, the game's big-endian tag format, read into an ordered tree and written
// back byte for byte (entry order, duplicate names and float bit patterns survive; only the root
// name is written empty and a negative list count becomes 0). Hostile input fails with an error:
// counts are checked against the remaining input before anything is reserved, nesting is
// bounded, and the writer refuses values it could not write faithfully.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace tolvana {

// The standard tag ids.
enum NbtTag : uint8_t {
  NbtEnd = 0,
  NbtByte = 1,
  NbtShort = 2,
  NbtInt = 3,
  NbtLong = 4,
  NbtFloat = 5,
  NbtDouble = 6,
  NbtByteArray = 7,
  NbtString = 8,
  NbtListTag = 9,
  NbtCompoundTag = 10,
  NbtIntArray = 11,
  NbtLongArray = 12,
};

// Nesting of lists and compounds deeper than this fails to read and to write.
inline constexpr int kNbtMaxDepth = 512;
// The message of the byte stream's end-of-data error (also the cause of the count errors).
inline constexpr const char* kNbtEndOfData = "unexpected EOF";

struct NbtEntry;
struct NbtValue;

// An ordered list of entries in file order; names may repeat.
struct NbtCompound {
  std::vector<NbtEntry> entries;

  // The first entry with this name, or nullptr.
  const NbtEntry* find(std::string_view name) const;
  NbtEntry* find(std::string_view name);
};

struct NbtList {
  uint8_t elem = NbtEnd;        // element tag id, kept even when the list is empty
  std::vector<NbtValue> items;  // each of the kind that Elem names
};

// One value; the alternative at index id-1 is the kind of tag id (Byte .. Long array).
using NbtVariant = std::variant<uint8_t,                // 1 Byte
                                int16_t,                // 2 Short
                                int32_t,                // 3 Int
                                int64_t,                // 4 Long
                                float,                  // 5 Float
                                double,                 // 6 Double
                                std::vector<uint8_t>,   // 7 Byte array
                                std::string,            // 8 String (bytes unchanged)
                                NbtList,                // 9 List
                                NbtCompound,            // 10 Compound
                                std::vector<int32_t>,   // 11 Int array
                                std::vector<int64_t>>;  // 12 Long array

struct NbtValue : NbtVariant {
  using NbtVariant::NbtVariant;
  using NbtVariant::operator=;
  NbtValue() = default;

  // True when the held kind is the one of tag id.
  bool holds(uint8_t id) const { return id >= 1 && id <= 12 && index() == size_t(id) - 1; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(static_cast<const NbtVariant*>(this));
  }
  template <class T>
  T* as() {
    return std::get_if<T>(static_cast<NbtVariant*>(this));
  }
};

struct NbtEntry {
  uint8_t type = NbtEnd;
  std::string name;
  NbtValue value;
};

// Reads payloads from bytes held by the caller.
class NbtReader {
 public:
  explicit NbtReader(std::string_view data) : data_(data) {}

  // Exactly n bytes, or the end-of-data error.
  Result<std::string_view> read(size_t n);
  // One String payload: a 2-byte length and that many bytes.
  Result<std::string> str();
  // One payload of tag id, as its in-memory value.
  Result<NbtValue> payload(uint8_t id);

  size_t offset() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }

 private:
  Result<NbtValue> payloadAt(uint8_t id, int depth);
  Result<NbtList> list(int depth);
  Result<NbtCompound> compound(int depth);
  template <class T>
  Result<std::vector<T>> array();
  Result<int32_t> count();

  std::string_view data_;
  size_t pos_ = 0;
};

// Appends payloads to a growing buffer.
class NbtWriter {
 public:
  explicit NbtWriter(std::string& out) : out_(out) {}

  // Appends one payload of tag id; fails on an unknown id, a value of another kind, a text
  // over 65,535 bytes, a count over 2^31-1 or nesting deeper than kNbtMaxDepth.
  Status payload(uint8_t id, const NbtValue& value);
  Status str(std::string_view s);
  // The payload of a compound, the same as payload(10, c) without wrapping c in a value.
  Status compound(const NbtCompound& c);

 private:
  Status payloadAt(uint8_t id, const NbtValue& value, int depth);
  Status compound(const NbtCompound& c, int depth);
  Status count(size_t n);
  template <class T>
  void put(T v);

  std::string& out_;
};

// The bytes that an NBT String holds for a UTF-8 text: the modified UTF-8 of Java's
// DataInput.readUTF, which the game reads servers.dat with. U+0000 becomes C0 80 and a character
// above U+FFFF its two UTF-16 surrogates of three bytes each; a lone surrogate's three-byte form
// and C0 80 stay; a byte that begins no well-formed character becomes U+FFFD (readUTF would refuse
// the whole file). Text already in this form comes back unchanged. Strings read from a file are
// never passed through it: their bytes stay as they were.
std::string nbtText(std::string_view utf8);

// The root compound of an NBT file (root name dropped; bytes after the root ignored).
Result<NbtCompound> nbtParse(std::string_view bytes);
// The file bytes of a root compound with an empty root name.
Result<std::string> nbtSerialize(const NbtCompound& root);

}  // namespace tolvana
