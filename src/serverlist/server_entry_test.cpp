/*
 * Checks ensureServerEntry and serverListed by comparing whole servers.dat files byte for byte.
 * Each case builds its own Fixture, puts a file made with NbtBytes or loaded from the test data
 * into its game folder, makes the call, then looks at the result, the bytes on disk and the
 * collected log lines. The wanted bytes are either spelled out as an NbtBytes chain or produced by
 * withEntry, which splices the new entry into the original text. Comparing bytes instead of parsed
 * values also catches changes in tag order, number bits and string encoding.
 */
#include "serverlist/server_entry.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/paths.h"
#include "serverlist/nbt.h"
#include "support/flush_recorder.h"
#include "support/nbt_bytes.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

using test::NbtBytes;

const std::string kAddr = "play.tolvana.kr";

// The payload of the compound that ensureServerEntry appends.
std::string entryPayload(const std::string& name, const std::string& ip) {
  // Tag 8 is a string and tag 1 a byte. List items carry no tag id or name of their own, so the
  // payload starts straight at the first field and ends with the end byte that closes the
  // compound. The order of the fields counts, because the callers compare bytes.
  return NbtBytes()
      .tag(8, "name")
      .str(name)
      .tag(8, "ip")
      .str(ip)
      .tag(8, "packStatus")
      .str("enabled")
      .tag(1, "acceptTextures")
      .u8(1)
      .end()
      .bytes();
}

// file (with an empty root name) after the entry is appended to its first "servers" list of
// compounds: the count one higher and the new payload after the last item; every other byte kept.
std::string withEntry(const std::string& file, const std::string& payload) {
  // The first byte must be id 10 for the root compound, but only its presence is checked here. The
  // empty root name matters because ensureServerEntry writes the root name empty; with a named
  // root the bytes before the list would differ from the original.
  NbtReader r(file);
  EXPECT_TRUE(r.read(1));
  EXPECT_EQ(*r.str(), "");
  for (;;) {
    auto id = r.read(1);
    EXPECT_TRUE(id);
    // Id 0 is the end tag of the root compound: no "servers" list was met before it, so the helper
    // ends in the failure below.
    if (!id || (*id)[0] == 0) break;
    auto name = r.str();
    // The value starts right after the tag's name. Reading the payload moves r past it, so start
    // and r.offset() enclose exactly this value, whatever its type; tags with other names are
    // skipped that way.
    size_t start = r.offset();
    auto v = r.payload(uint8_t((*id)[0]));
    EXPECT_TRUE(v);
    if (*name != "servers") continue;
    EXPECT_EQ((*id)[0], 9);
    EXPECT_EQ(file[start], 10);
    // A list payload is one byte of item type, a four-byte big-endian count, then the items. The
    // count is read through a second reader because r already stands behind the list.
    NbtReader c(std::string_view(file).substr(start + 1, 4));
    uint32_t n = uint32_t(*c.payload(NbtInt)->as<int32_t>());
    // With an empty root name and "servers" as the first tag, start is 3 + 10 = 13: bytes 0 to 13
    // stay (13 is the item type), 14 to 17 become the new count, the old items run from 18 to
    // r.offset(), and the payload goes in there.
    return file.substr(0, start + 1) + NbtBytes().be32(n + 1).bytes() + file.substr(start + 5, r.offset() - start - 5) +
           payload + file.substr(r.offset());
  }
  ADD_FAILURE() << "no servers list";
  return {};
}

// The members depend on their order: game is made from home, and dat from game. The log function
// holds this, so a copied Fixture would still write into the lines of the first one; pass it by
// reference.
struct Fixture {
  test::TempHome home;
  std::string game = home.file("game");
  std::string dat = join(game, "servers.dat");
  std::vector<std::string> lines;
  LogFn log = [this](const std::string& l) { lines.push_back(l); };

  Fixture() { (void)mkdirAll(game); }
  // ASSERT_TRUE returns only from the function it stands in, which must be void. A failed write
  // therefore marks the test as failed but does not stop the caller.
  void put(const std::string& bytes) const { ASSERT_TRUE(writeFile(dat, bytes)); }
  std::string bytes() const { return test::slurp(dat); }
  bool ensure(const std::string& name = "톨바나 서버", const std::string& addr = kAddr) {
    return ensureServerEntry(game, name, addr, log);
  }
};

TEST(ServerEntry, NewFileHoldsOneEntry) {
  Fixture f;
  test::FlushRecorder flushes;
  EXPECT_TRUE(f.ensure());
  EXPECT_TRUE(flushes.flushedInPlace(f.dat));
  EXPECT_EQ(f.bytes(),
            NbtBytes().root().tag(9, "servers").u8(10).be32(1).raw(entryPayload("톨바나 서버", kAddr)).end().bytes());
  EXPECT_EQ(f.lines, std::vector<std::string>{"  서버 목록에 추가: 톨바나 서버 (play.tolvana.kr)"});
  EXPECT_FALSE(exists(f.dat + ".tmp"));
  // The entry saved by the first call is found again, so the result is false and no second line is
  // logged.
  EXPECT_FALSE(f.ensure());  // listed now: nothing more
  EXPECT_EQ(f.lines.size(), 1u);
}

TEST(ServerEntry, RealFilesKeepEveryOtherByte) {
  for (const char* name : {"servers-1.dat", "servers-2.dat", "servers-3.dat", "servers-4.dat", "servers-5.dat",
                           "servers-6.dat", "servers-7.dat"}) {
    Fixture f;
    std::string orig = test::fixture(name);
    f.put(orig);
    // The false result gives no reason, so the first log line is added to the failure text.
    ASSERT_TRUE(f.ensure()) << name << ": " << (f.lines.empty() ? "" : f.lines[0]);
    EXPECT_EQ(f.bytes(), withEntry(orig, entryPayload("톨바나 서버", kAddr))) << name;
    // Every server already stored is recognised.
    auto root = nbtParse(orig);
    // Walks the servers of the original file, not of the new one. Since each address is already
    // stored, the name "x" must never reach the file.
    for (const NbtValue& s : root->find("servers")->value.as<NbtList>()->items) {
      const std::string& ip = *s.as<NbtCompound>()->find("ip")->value.as<std::string>();
      EXPECT_FALSE(f.ensure("x", ip)) << name << " " << ip;
      auto listed = serverListed(f.game, ip);
      ASSERT_TRUE(listed);
      EXPECT_TRUE(listed->listed);
    }
  }
}

TEST(ServerEntry, BigtestGetsAServersListAtTheEnd) {
  Fixture f;
  std::string orig = test::fixture("bigtest.nbt");
  f.put(orig);
  // A blank name is replaced by "톨바나", which is why the wanted payload below carries it.
  ASSERT_TRUE(f.ensure("", kAddr));
  std::string out = f.bytes();
  // The root name "Level" is written empty; the list follows every earlier root tag.
  std::string body = orig.substr(3 + 5, orig.size() - 3 - 5 - 1);
  // The body leaves out the first 3 bytes (tag id and two-byte name length), the 5 letters of
  // "Level" and the last byte, the root's end tag. The wanted file puts an empty-named root before
  // it, and the new list with a fresh end tag after it.
  EXPECT_EQ(
      out,
      NbtBytes().root().raw(body).tag(9, "servers").u8(10).be32(1).raw(entryPayload("톨바나", kAddr)).end().bytes());
}

TEST(ServerEntry, ThreeServersStayIdentical) {
  Fixture f;
  NbtBytes b;
  b.root().tag(3, "version").be32(7);
  b.tag(9, "servers").u8(10).be32(3);
  for (const char* ip : {"a.example.org", "b.example.org:25566", "c.example.org"})
    b.tag(8, "ip").str(ip).tag(8, "name").str(std::string("§a") + ip).tag(1, "hidden").u8(0).end();
  // Two traps for a rewrite: a second tag also called "servers", which must be neither merged nor
  // used for the entry, and a double whose bits are a signalling NaN. Passing it through code that
  // quiets NaNs would turn 0x7FF0000000000001 into 0x7FF8000000000001.
  b.tag(9, "servers").u8(8).be32(1).str("second list, left alone").tag(6, "tail").be64(0x7FF0000000000001ULL).end();
  std::string orig = b.bytes();
  f.put(orig);
  // The spaces around a name that is not blank are kept, in the file and in the log line.
  ASSERT_TRUE(f.ensure(" My Server ", kAddr));
  EXPECT_EQ(f.bytes(), withEntry(orig, entryPayload(" My Server ", kAddr)));
  EXPECT_EQ(f.lines, std::vector<std::string>{"  서버 목록에 추가:  My Server  (play.tolvana.kr)"});
}

TEST(ServerEntry, ListShapes) {
  // The count 0xFFFFFFFF is -1 as a signed number and is taken as an empty list. A "servers" tag
  // that is no list is replaced where it stands, so "after" still follows it. A missing one is
  // added at the end. An entry whose ip is not a string matches no address, but is kept and
  // counted, giving 2.
  struct Case {
    const char* what;
    std::string file;
    std::string want;
  } cases[] = {
      {"empty list of id 0", NbtBytes().root().tag(9, "servers").u8(0).be32(0).end().bytes(),
       NbtBytes().root().tag(9, "servers").u8(10).be32(1).raw(entryPayload("톨바나", kAddr)).end().bytes()},
      {"negative count", NbtBytes().root().tag(9, "servers").u8(10).be32(0xFFFFFFFF).end().bytes(),
       NbtBytes().root().tag(9, "servers").u8(10).be32(1).raw(entryPayload("톨바나", kAddr)).end().bytes()},
      {"servers is a string", NbtBytes().root().tag(8, "servers").str("x").tag(1, "after").u8(2).end().bytes(),
       NbtBytes()
           .root()
           .tag(9, "servers")
           .u8(10)
           .be32(1)
           .raw(entryPayload("톨바나", kAddr))
           .tag(1, "after")
           .u8(2)
           .end()
           .bytes()},
      {"no servers entry", NbtBytes().root("name").tag(1, "b").u8(1).end().bytes(),
       NbtBytes()
           .root()
           .tag(1, "b")
           .u8(1)
           .tag(9, "servers")
           .u8(10)
           .be32(1)
           .raw(entryPayload("톨바나", kAddr))
           .end()
           .bytes()},
      {"stored ip of another type",
       NbtBytes().root().tag(9, "servers").u8(10).be32(1).tag(3, "ip").be32(1).end().end().bytes(),
       NbtBytes()
           .root()
           .tag(9, "servers")
           .u8(10)
           .be32(2)
           .tag(3, "ip")
           .be32(1)
           .end()
           .raw(entryPayload("톨바나", kAddr))
           .end()
           .bytes()},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.put(c.file);
    // The name holds white space only, so it counts as blank and the default name is expected in
    // each case.
    EXPECT_TRUE(f.ensure(" \t", kAddr)) << c.what;
    EXPECT_EQ(f.bytes(), c.want) << c.what;
  }
}

TEST(ServerEntry, AlreadyListedLeavesFileUntouched) {
  for (const char* stored : {"play.tolvana.kr", "  PLAY.Tolvana.KR\t", "Play.tolvana.kr"}) {
    Fixture f;
    // The first entry has no ip and must be passed over; in the second the first of two ip tags
    // decides. The root name "kept" would be written empty by a save, so equal bytes show that the
    // file was not rewritten with the same content.
    std::string orig = NbtBytes()
                           .root("kept")
                           .tag(9, "servers")
                           .u8(10)
                           .be32(2)
                           .tag(8, "name")
                           .str("other")
                           .end()
                           .tag(8, "ip")
                           .str(stored)
                           .tag(8, "ip")
                           .str("second ip ignored")
                           .end()
                           .end()
                           .raw("trailing")
                           .bytes();
    f.put(orig);
    EXPECT_FALSE(f.ensure("톨바나", " play.tolvana.KR ")) << stored;
    EXPECT_EQ(f.bytes(), orig);
    EXPECT_TRUE(f.lines.empty());
    EXPECT_FALSE(exists(f.dat + ".tmp"));
  }
}

TEST(ServerEntry, NewTextsAreWrittenAsTheGameReadsThem) {
  Fixture f;
  // The length is given because the constructor would otherwise stop at the NUL: three Hangul
  // syllables of 3 bytes, a space and the NUL make 9 + 1 + 1 = 11 bytes.
  const std::string name = std::string("톨바나 \0", 11) + "🎮";
  const std::string addr = "🎮.tolvana.kr";
  // 0x1F3AE - 0x10000 = 0xF3AE; its upper ten bits 0x3C give D83C and its lower ten bits 0x3AE
  // give DFAE. Each half is then encoded as if it were a character of its own.
  const std::string pair = "\xED\xA0\xBC\xED\xBE\xAE";  // U+1F3AE as two three-byte surrogates
  // An entry already in the file, its texts in the game's own form: its bytes stay as they are.
  const std::string before = NbtBytes()
                                 .root()
                                 .tag(9, "servers")
                                 .u8(10)
                                 .be32(1)
                                 .tag(8, "name")
                                 .str("old\xC0\x80" + pair)
                                 .tag(8, "ip")
                                 .str("old.example")
                                 .end()
                                 .end()
                                 .bytes();
  f.put(before);
  EXPECT_TRUE(f.ensure(name, addr));
  const std::string after = f.bytes();
  // In the stored form NUL is the two bytes C0 80, and the four UTF-8 bytes of the emoji become
  // the six of pair. Both the name and the address go through this conversion.
  EXPECT_EQ(after, withEntry(before, entryPayload("톨바나 \xC0\x80" + pair, pair + ".tolvana.kr")));
  // Read back: the game's reader sees the characters asked for, the check finds the entry and a
  // second run knows it is there.
  auto root = nbtParse(after);
  ASSERT_TRUE(root);
  const auto& items = root->find("servers")->value.as<NbtList>()->items;
  ASSERT_EQ(items.size(), 2u);
  const auto* added = items[1].as<NbtCompound>();
  // Seven UTF-16 units: three syllables, the space, the NUL and two surrogates for the emoji.
  EXPECT_EQ(test::javaReadUTF(*added->find("name")->value.as<std::string>()), std::u16string(u"톨바나 \0🎮", 7));
  EXPECT_EQ(test::javaReadUTF(*added->find("ip")->value.as<std::string>()), std::u16string(u"🎮.tolvana.kr"));
  auto listed = serverListed(f.game, addr);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->listed);
  // The address is given in plain UTF-8 but stored in the surrogate form. Without bringing both to
  // one form before comparing, each run would add the entry again.
  EXPECT_FALSE(f.ensure(name, addr));
  EXPECT_EQ(f.bytes(), after);
}

TEST(ServerEntry, BlankAddressReadsNothing) {
  Fixture f;
  // Reading this content would lead to a log line about a file that cannot be parsed. That no line
  // appears shows that a blank address returns before the file is looked at.
  f.put("corrupt");
  EXPECT_FALSE(f.ensure("톨바나", " \t\n"));
  EXPECT_FALSE(f.ensure("톨바나", ""));
  EXPECT_TRUE(f.lines.empty());
  EXPECT_EQ(f.bytes(), "corrupt");
}

TEST(ServerEntry, FailuresAreLinesAndLeaveTheFile) {
  // The cases fail at different stages, and the prefix tells which: reading, parsing, building the
  // list or saving. A filled list of strings parses well but cannot take a compound, since all
  // items of an NBT list share one type. A missing game folder only shows at the save, because a
  // missing servers.dat is a normal start.
  struct Case {
    const char* what;
    std::function<void(Fixture&)> setup;
    std::string linePrefix;
  } cases[] = {
      {"gzip file", [](Fixture& f) { f.put(test::fixture("bigtest.nbt.gz")); },
       "  서버 목록을 해석하지 못해 건너뜁니다 (최상위가 묶음이 아닙니다)"},
      {"cut short", [](Fixture& f) { f.put(test::fixture("servers-4.dat").substr(0, 3000)); },
       "  서버 목록을 해석하지 못해 건너뜁니다 (unexpected EOF)"},
      {"folder in its place", [](Fixture& f) { ASSERT_TRUE(mkdirAll(f.dat)); },
       "  서버 목록을 읽지 못해 건너뜁니다 (read "},
      {"list of strings",
       [](Fixture& f) { f.put(NbtBytes().root().tag(9, "servers").u8(8).be32(1).str("x").end().bytes()); },
       "  서버 목록을 만들지 못해 건너뜁니다 (항목 종류 10에 맞지 않는 값입니다)"},
      {"temporary name taken by a folder",
       [](Fixture& f) {
         f.put(test::fixture("servers-1.dat"));
         // A folder under the temporary name makes opening it for writing fail. The inner folder x
         // keeps it from being empty, so a plain remove could not clear the way either.
         ASSERT_TRUE(mkdirAll(f.dat + ".tmp/x"));
       },
       "  서버 목록을 저장하지 못했습니다 (open "},
      {"no game folder", [](Fixture& f) { ASSERT_TRUE(removeAll(f.game)); },
       "  서버 목록을 저장하지 못했습니다 (open "},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.setup(f);
    // One case has a folder in place of servers.dat, so the kind of the path is compared as well
    // as its bytes.
    bool wasDir = isDir(f.dat);
    std::string before = f.bytes();
    EXPECT_FALSE(f.ensure()) << c.what;
    ASSERT_EQ(f.lines.size(), 1u) << c.what;
    EXPECT_EQ(f.lines[0].substr(0, c.linePrefix.size()), c.linePrefix) << c.what << ": " << f.lines[0];
    EXPECT_EQ(f.bytes(), before) << c.what;
    EXPECT_EQ(isDir(f.dat), wasDir) << c.what;
    // Asks for a regular file, not for mere existence, because one case itself puts a folder at
    // this name.
    EXPECT_FALSE(isRegularFile(f.dat + ".tmp")) << c.what;
  }
}

TEST(ServerListed, PackTextAndErrors) {
  Fixture f;
  EXPECT_FALSE(serverListed(f.game, kAddr));  // no file: an error, not listed
  // Opens an entry with its ip only. The caller adds further tags and must close it with end(),
  // and the list count of 7 has to match the number of entries written.
  auto server = [](NbtBytes& b, const std::string& ip) -> NbtBytes& { return b.tag(8, "ip").str(ip); };
  NbtBytes b;
  b.root().tag(9, "servers").u8(10).be32(7);
  server(b, "status.org").tag(8, "packStatus").str("disabled").tag(1, "acceptTextures").u8(1).end();
  server(b, "empty-status.org").tag(8, "packStatus").str("").tag(1, "acceptTextures").u8(1).end();
  server(b, "accept0.org").tag(1, "acceptTextures").u8(0).end();
  server(b, "none.org").end();
  server(b, "int.org").tag(3, "acceptTextures").be32(1).end();
  server(b, "dup.org").tag(1, "acceptTextures").u8(0).end();
  server(b, "dup.org").tag(1, "acceptTextures").u8(1).end();
  b.end();
  f.put(b.bytes());
  // A packStatus with text wins over acceptTextures, while an empty one is ignored. Then a byte
  // acceptTextures decides: 1 is "enabled", 0 is "disabled". Without it, or with another tag type
  // as in int.org, the answer is "prompt". Of two entries with the same address the first counts.
  // An address not in the list is no error: listed is false and pack is empty.
  struct Case {
    const char* addr;
    bool listed;
    const char* pack;
  } cases[] = {{"status.org", true, "disabled"},  {" EMPTY-status.org", true, "enabled"},
               {"accept0.org", true, "disabled"}, {"none.org", true, "prompt"},
               {"int.org", true, "prompt"},       {"dup.org", true, "disabled"},
               {"other.org", false, ""}};
  for (const auto& c : cases) {
    auto r = serverListed(f.game, c.addr);
    ASSERT_TRUE(r) << c.addr;
    EXPECT_EQ(r->listed, c.listed) << c.addr;
    EXPECT_EQ(r->pack, c.pack) << c.addr;
  }
  f.put("corrupt");
  EXPECT_FALSE(serverListed(f.game, "status.org"));
}

}  // namespace
}  // namespace tolvana
