/*
 * Checks the NBT reader, writer and text conversion, mostly by building input with NbtBytes,
 * parsing it, serializing the tree and comparing the bytes. Round trips of whole files are
 * compared with canonical, which cuts the expected bytes out of the input itself, so a writer
 * error cannot hide in both sides. It does not change negative list counts, so that case has
 * hand-built expected bytes. Refusals run from tables of cases, each with the message or cause it
 * must give.
 */
#include "serverlist/nbt.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "support/nbt_bytes.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

using test::NbtBytes;
using namespace std::string_view_literals;

// The bytes that serializing a parsed file must give: the root name emptied and everything
// after the root's end byte dropped.
std::string canonical(const std::string& file) {
  // Steps over the root's id and name, then lets payload find where the root ends; only the
  // offsets are used, not the decoded values.
  NbtReader r(file);
  EXPECT_TRUE(r.read(1));
  EXPECT_TRUE(r.str());
  size_t start = r.offset();
  EXPECT_TRUE(r.payload(NbtCompoundTag));
  // The explicit length is needed because the literal holds NUL bytes, at the first of which the
  // string would otherwise end.
  return std::string("\x0a\x00\x00", 3) + file.substr(start, r.offset() - start);
}

// A root holding every tag type, duplicate names, odd float bit patterns and a non-empty root
// name.
std::string everyTagFile() {
  NbtBytes b;
  b.root("Level");
  b.tag(1, "byte").u8(255);
  b.tag(2, "short").be16(0x8001);
  b.tag(3, "int").be32(0xFFFFFFFE);
  b.tag(4, "long").be64(0x8000000000000001ULL);
  b.tag(5, "snan").be32(0x7F800001);  // signalling NaN with a payload
  b.tag(5, "negzero").be32(0x80000000);
  b.tag(6, "qnan").be64(0x7FF8000000000123ULL);
  b.tag(6, "denorm").be64(0x0000000000000001ULL);
  b.tag(7, "bytes").be32(3).u8(0).u8(0x80).u8(0xFF);
  // The literal is split after \xa7 because a hex escape takes in every hex digit that follows,
  // the 6 included. The sv suffix keeps the length past the NUL.
  b.tag(8, "text").str(
      "톨바나 \xa7"
      "6x\x00y"sv);          // raw bytes, a NUL and a § code
  b.tag(8, "text").str("");  // duplicate name, kept in order
  // This list and the next are both empty but differ in element id, 0 and 3; each id must survive.
  b.tag(9, "emptyList").u8(0).be32(0);
  b.tag(9, "emptyOfInts").u8(3).be32(0);
  b.tag(9, "shorts").u8(2).be32(2).be16(1).be16(0xFFFF);
  // Each inner list brings its own element id and count: the first holds one string, the second is
  // empty with id 0.
  b.tag(9, "lists").u8(9).be32(2).u8(8).be32(1).str("a").u8(0).be32(0);
  // Items of a list have neither id nor name. The first end() closes the compound holding x; the
  // second is by itself an empty compound.
  b.tag(9, "compounds").u8(10).be32(2).tag(1, "x").u8(1).end().end();
  b.tag(10, "nested").tag(10, "inner").tag(12, "longs").be32(1).be64(42).end().end();
  b.tag(11, "ints").be32(2).be32(0x80000000).be32(7);
  b.tag(12, "noLongs").be32(0);
  b.end();
  return b.bytes();
}

TEST(Nbt, EveryTagRoundTripsByteForByte) {
  std::string file = everyTagFile();
  auto root = nbtParse(file);
  ASSERT_TRUE(root) << root.error().message();
  auto out = nbtSerialize(*root);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, canonical(file));
  EXPECT_EQ(out->substr(0, 3), std::string("\x0a\x00\x00", 3));

  const auto& e = root->entries;
  // Stops the test on a wrong size, since the checks below index into e.
  ASSERT_EQ(e.size(), 19u);
  EXPECT_EQ(*e[0].value.as<uint8_t>(), 255);
  // 0x8001 is 32769 unsigned; less 65536 that is -32767.
  EXPECT_EQ(*e[1].value.as<int16_t>(), -32767);
  EXPECT_EQ(*e[3].value.as<int64_t>(), INT64_MIN + 1);
  // Compared as bits because a NaN is not equal even to itself.
  EXPECT_EQ(std::bit_cast<uint32_t>(*e[4].value.as<float>()), 0x7F800001u);
  EXPECT_EQ(std::bit_cast<uint64_t>(*e[6].value.as<double>()), 0x7FF8000000000123ULL);
  EXPECT_EQ(e[9].name, "text");
  EXPECT_EQ(e[10].name, "text");
  // Of two entries with the same name, find must give the earlier one.
  EXPECT_EQ(root->find("text"), &e[9]);
  EXPECT_EQ(e[11].value.as<NbtList>()->elem, 0);
  EXPECT_EQ(e[12].value.as<NbtList>()->elem, 3);
  // The five bytes after the Korean word and its space are A7, 6, x, NUL and y; a text cut at the
  // NUL would be too short.
  EXPECT_EQ(e[9].value.as<std::string>()->size(), std::strlen("톨바나 ") + 5);
}

TEST(Nbt, NormalisesRootNameNegativeListCountAndTrailingBytes) {
  // The count reads as -1, which the reader takes as an empty list with element id 1 kept; "junk"
  // lies after the root's end byte.
  std::string file = NbtBytes().root("named").tag(9, "l").u8(1).be32(0xFFFFFFFF).end().raw("junk").bytes();
  auto root = nbtParse(file);
  ASSERT_TRUE(root) << root.error().message();
  EXPECT_EQ(root->entries[0].value.as<NbtList>()->elem, 1);
  EXPECT_EQ(*nbtSerialize(*root), NbtBytes().root().tag(9, "l").u8(1).be32(0).end().bytes());
}

TEST(Nbt, RealFilesRoundTrip) {
  for (const char* name : {"servers-1.dat", "servers-2.dat", "servers-3.dat", "servers-4.dat", "servers-5.dat",
                           "servers-6.dat", "servers-7.dat", "bigtest.nbt", "hello_world.nbt"}) {
    std::string file = test::fixture(name);
    ASSERT_FALSE(file.empty()) << name;
    auto root = nbtParse(file);
    ASSERT_TRUE(root) << name << ": " << root.error().message();
    auto out = nbtSerialize(*root);
    ASSERT_TRUE(out) << name << ": " << out.error().message();
    EXPECT_EQ(*out, canonical(file)) << name;
    // These files must come back whole, which holds only if their root name is empty and nothing
    // follows the root.
    if (std::string(name).starts_with("servers")) {
      EXPECT_EQ(*out, file) << name;
    }
  }
  // The extra trailing byte of hello_world.nbt is dropped, its root name emptied.
  EXPECT_EQ(canonical(test::fixture("hello_world.nbt")).size(), 34u - 1 - 11);
}

TEST(Nbt, BigtestValues) {
  auto root = nbtParse(test::fixture("bigtest.nbt"));
  ASSERT_TRUE(root);
  const NbtEntry* bytes = root->find(
      "byteArrayTest (the first 1000 values of (n*n*255+n*7)%100, starting with n=0 (0, 62, 34, 16, 8, ...))");
  ASSERT_TRUE(bytes);
  const auto& a = *bytes->value.as<std::vector<uint8_t>>();
  ASSERT_EQ(a.size(), 1000u);
  // The entry's name states the formula: n = 1 gives 255 + 7 = 262, hence 62.
  for (size_t n = 0; n < a.size(); ++n) ASSERT_EQ(a[n], (n * n * 255 + n * 7) % 100) << n;
  EXPECT_EQ(*root->find("byteTest")->value.as<uint8_t>(), 127);
  EXPECT_EQ(*root->find("longTest")->value.as<int64_t>(), 9223372036854775807LL);
}

TEST(Nbt, ReadErrors) {
  const std::string eof = kNbtEndOfData;
  struct Case {
    const char* what;
    std::string bytes;
    std::string want;  // the message, or the cause it must carry when wantCause
    // Set for counts larger than the remaining input allows, whose error has its own message and
    // wraps the end-of-data error.
    bool wantCause = false;
  } cases[] = {
      {"empty input", "", eof},
      {"gzip", test::fixture("bigtest.nbt.gz"), "최상위가 묶음이 아닙니다"},
      {"list at the root", NbtBytes().u8(9).str("").u8(1).be32(0).bytes(), "최상위가 묶음이 아닙니다"},
      {"list of id 0 with one item", NbtBytes().root().tag(9, "l").u8(0).be32(1).end().bytes(), "모르는 항목 종류: 0"},
      {"unknown id in a compound", NbtBytes().root().tag(13, "x").end().bytes(), "모르는 항목 종류: 13"},
      {"unknown list element id", NbtBytes().root().tag(9, "l").u8(200).be32(1).end().bytes(), "모르는 항목 종류: 200"},
      {"cut inside the last string", NbtBytes().root().tag(8, "s").be16(5).raw("ab").bytes(), eof},
      {"cut inside a name", NbtBytes().root().u8(8).be16(9).raw("na").bytes(), eof},
      {"no end byte", NbtBytes().root().tag(1, "b").u8(1).bytes(), eof},
      {"no root name", NbtBytes().u8(10).u8(0).bytes(), eof},
      {"negative byte array count", NbtBytes().root().tag(7, "a").be32(0xFFFFFFFF).end().bytes(),
       "배열 개수가 음수입니다: -1"},
      {"negative int array count", NbtBytes().root().tag(11, "a").be32(0x80000000).end().bytes(),
       "배열 개수가 음수입니다: -2147483648"},
      {"negative long array count", NbtBytes().root().tag(12, "a").be32(0xFFFFFFF0).end().bytes(),
       "배열 개수가 음수입니다: -16"},
      {"huge byte array", NbtBytes().root().tag(7, "a").be32(0x7FFFFFFF).u8(1).end().bytes(), eof, true},
      {"huge int array", NbtBytes().root().tag(11, "a").be32(0x7FFFFFFF).end().bytes(), eof, true},
      {"huge long array", NbtBytes().root().tag(12, "a").be32(0x20000000).be64(1).end().bytes(), eof, true},
      {"long array one short", NbtBytes().root().tag(12, "a").be32(2).be64(1).raw("1234567").bytes(), eof, true},
      {"huge list of compounds", NbtBytes().root().tag(9, "l").u8(10).be32(0x7FFFFFFF).end().end().bytes(), eof, true},
      {"huge list of lists", NbtBytes().root().tag(9, "l").u8(9).be32(0x7FFFFFFF).u8(0).be32(0).end().bytes(), eof,
       true},
  };
  for (const auto& c : cases) {
    auto r = nbtParse(c.bytes);
    ASSERT_FALSE(r) << c.what;
    if (c.wantCause) {
      EXPECT_TRUE(r.error().hasCause(c.want)) << c.what << ": " << r.error().message();
      // A bare end-of-data message would mean that the count check let the value through and a
      // later read failed instead.
      EXPECT_NE(r.error().message(), c.want) << c.what;
    } else {
      EXPECT_EQ(r.error().message(), c.want) << c.what;
    }
  }
}

TEST(Nbt, NestingIsBounded) {
  // Lists of lists, and compounds in compounds, nested just within and far beyond the bound.
  auto lists = [](int depth) {
    // Builds depth lists in all: each outer one holds a single list, and the innermost is an empty
    // list of bytes. The root is at depth 0, so the innermost lies exactly at depth.
    NbtBytes b;
    b.root().tag(9, "l");
    for (int i = 1; i < depth; ++i) b.u8(9).be32(1);
    b.u8(1).be32(0).end();
    return b.bytes();
  };
  auto compounds = [](int depth) {
    NbtBytes b;
    b.root();
    for (int i = 0; i < depth; ++i) b.tag(10, "c");
    // One end byte more than the loop above has compounds, for the root itself.
    for (int i = 0; i <= depth; ++i) b.end();
    return b.bytes();
  };
  // The unary plus turns each lambda into a plain function pointer, which gives the two a common
  // type to loop over. It works only while they capture nothing.
  for (auto make : {+lists, +compounds}) {
    auto ok = nbtParse(make(kNbtMaxDepth));
    ASSERT_TRUE(ok) << ok.error().message();
    auto out = nbtSerialize(*ok);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, make(kNbtMaxDepth));
    // One level more is the first depth to be refused, which pins the bound exactly.
    auto deep = nbtParse(make(kNbtMaxDepth + 1));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message(), "항목이 너무 깊게 겹쳐 있습니다 (최대 512단계)");
    // Must return an error without recursing through all 200,000 levels, which could exhaust the
    // stack.
    EXPECT_FALSE(nbtParse(make(200000)));
  }
}

TEST(Nbt, WriterRefusesWhatItCannotWriteFaithfully) {
  auto one = [](NbtEntry e) {
    NbtCompound c;
    c.entries.push_back(std::move(e));
    return c;
  };
  // One byte more than a two-byte length can state.
  std::string big(65536, 'x');
  // Its element id stays 0 although it gets an item, a list the reader would refuse.
  NbtList zeroElem;
  zeroElem.items.push_back(NbtValue(uint8_t{1}));
  // The first item fits the Int element id and the second does not, so the writer must check each
  // item and not just the first.
  NbtList mixed{NbtInt, {}};
  mixed.items.push_back(NbtValue(int32_t{1}));
  mixed.items.push_back(NbtValue(int64_t{2}));
  NbtCompound deep;
  // Runs 513 times, each pass wrapping the tree once more, so the innermost compound lies at depth
  // 513, one past the bound.
  for (int i = 0; i <= kNbtMaxDepth; ++i) deep = one(NbtEntry{NbtCompoundTag, "c", NbtValue(std::move(deep))});
  struct Case {
    const char* what;
    NbtCompound root;
    std::string want;  // exact message, or "" for any failure
  } cases[] = {
      {"text too long", one(NbtEntry{NbtString, "s", NbtValue(big)}), ""},
      {"name too long", one(NbtEntry{NbtByte, big, NbtValue(uint8_t{1})}), ""},
      {"kind mismatch", one(NbtEntry{NbtInt, "i", NbtValue(int64_t{1})}), ""},
      {"string held as bytes", one(NbtEntry{NbtString, "s", NbtValue(std::vector<uint8_t>{1})}), ""},
      {"type 0 entry", one(NbtEntry{NbtEnd, "z", NbtValue(uint8_t{0})}), "쓸 수 없는 항목 종류: 0"},
      {"type 13 entry", one(NbtEntry{13, "z", NbtValue(uint8_t{0})}), "쓸 수 없는 항목 종류: 13"},
      {"item of list id 0", one(NbtEntry{NbtListTag, "l", NbtValue(zeroElem)}), "쓸 수 없는 항목 종류: 0"},
      {"item of another kind", one(NbtEntry{NbtListTag, "l", NbtValue(mixed)}), ""},
      {"too deep", deep, "항목이 너무 깊게 겹쳐 있습니다 (최대 512단계)"},
  };
  for (const auto& c : cases) {
    auto r = nbtSerialize(c.root);
    ASSERT_FALSE(r) << c.what;
    if (!c.want.empty()) {
      EXPECT_EQ(r.error().message(), c.want) << c.what;
    }
  }
  // The longest text that fits is written.
  std::string max(65535, 'y');
  auto ok = nbtSerialize(one(NbtEntry{NbtString, max, NbtValue(max)}));
  ASSERT_TRUE(ok);
  // The root's id and empty name take 3 bytes, the entry's id 1, its name and its text 2 + 65535
  // each, and the end byte 1: 131079 in all.
  EXPECT_EQ(ok->size(), 3 + 1 + 2 + 65535 + 2 + 65535 + 1u);
}

TEST(Nbt, NewTextsInModifiedUtf8) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "plain"},
      {"톨바나", "톨바나"},
      {std::string("a\0b", 3),
       "a\xC0\x80"
       "b"},
      {"🎮", "\xED\xA0\xBC\xED\xBE\xAE"},
      {"\U0010FFFF", "\xED\xAF\xBF\xED\xBF\xBF"},
      {"\xED\xA0\x80", "\xED\xA0\x80"},  // a lone surrogate's three-byte form
      {"\xC0\x80", "\xC0\x80"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xF0\x9F\x8E", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an emoji cut short
      {"\xC1\x81", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong 'A'
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nbtText(c.in), c.want) << c.in;
    // Converting text that is already converted must change nothing.
    EXPECT_EQ(nbtText(c.want), c.want) << c.in;
    EXPECT_TRUE(test::javaReadUTF(c.want)) << c.in;
  }
  // The game reads back the characters that were written; plain UTF-8 of an emoji it cannot read.
  EXPECT_EQ(test::javaReadUTF(nbtText(std::string("톨바나 \0🎮", 15))), std::u16string(u"톨바나 \0🎮", 7));
  EXPECT_FALSE(test::javaReadUTF("🎮"));
}

TEST(Nbt, ReaderAndWriterPieces) {
  // Three pieces in a row without a root: a string, the payload of a list with one string, and
  // four spare bytes.
  std::string data = NbtBytes().be16(3).raw("abc").u8(8).be32(1).str("z").raw("rest").bytes();
  NbtReader r(data);
  EXPECT_EQ(*r.str(), "abc");
  auto v = r.payload(NbtListTag);
  ASSERT_TRUE(v);
  ASSERT_EQ(v->as<NbtList>()->items.size(), 1u);
  EXPECT_EQ(*v->as<NbtList>()->items[0].as<std::string>(), "z");
  // Only the four bytes of "rest" remain. The failed read uses them up, and the next one fails in
  // the same way.
  EXPECT_FALSE(r.read(5));
  EXPECT_EQ(r.read(5).error().message(), kNbtEndOfData);
  // The id is refused before any byte is read, so even at the end of the input the message names
  // the id.
  EXPECT_EQ(r.payload(0).error().message(), "모르는 항목 종류: 0");

  std::string out;
  NbtWriter w(out);
  ASSERT_TRUE(w.payload(NbtListTag, *v));
  // The second payload goes straight after the first in the same buffer. Negative zero has only
  // its sign bit set, so losing the sign would show in the bytes.
  ASSERT_TRUE(w.payload(NbtDouble, NbtValue(-0.0)));
  EXPECT_EQ(out, NbtBytes().u8(8).be32(1).str("z").be64(0x8000000000000000ULL).bytes());
  EXPECT_EQ(w.payload(20, NbtValue(uint8_t{0})).error().message(), "쓸 수 없는 항목 종류: 20");
}

}  // namespace
}  // namespace tolvana
