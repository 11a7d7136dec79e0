/*
 * Tests for the base layer: text formatting, error wrapping, path handling, JSON reading and
 * writing, files and child processes. Most tests run a table of inputs and stream the failing
 * input into the message. The file tests work inside a temporary home, and two of them install a
 * recorder that is called in place of each flush, so they can look at the disk at that moment or
 * make the flush fail. The fallback test instead passes plain functions and counts calls in a
 * global that is reset for each case.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/process.h"
#include "support/flush_recorder.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

TEST(Format, Placeholders) {
  EXPECT_EQ(textf("%s/%d/%3d/%v/%%", "a", 5, 7, true), "a/5/  7/true/%");
  // The width is a minimum: 7 is padded to three columns above, while 1234 is printed whole.
  EXPECT_EQ(textf("%3d|", 1234), "1234|");
  EXPECT_EQ(textf("x %q", "a\"b\\c\n\x01"), "x \"a\\\"b\\\\c\\n\\x01\"");
  EXPECT_EQ(textf("%q", "한글"), "\"한글\"");
  // A placeholder without an argument leaves a marker in the text instead of failing.
  EXPECT_EQ(textf("%s %s", "a"), "a %!s(MISSING)");
  EXPECT_EQ(textf("%v", Error("boom")), "boom");
}

// Arguments of std:: types make the standard library's namespace part of the lookup of an
// unqualified call; with a library whose <format> comes in through other headers, a helper that
// shares a std:: function's name loses to it and returns the pattern unchanged.
TEST(Format, StdArgumentsReachOurFormatter) {
  std::string base = "http://meta";
  const std::string mc = "1.21.1";
  EXPECT_EQ(textf("%s/v2/versions/loader/%s/%s/profile/json", base, mc, std::string("0.16.10")),
            "http://meta/v2/versions/loader/1.21.1/0.16.10/profile/json");
  std::string_view view = "x";
  EXPECT_EQ(textf("%s-%s", view, std::string(2, 'y')), "x-yy");
}

TEST(Format, WrapKeepsCause) {
  Error inner("inner");
  // "%w" both inserts the inner message and keeps the error as the cause; "%v" below inserts the
  // message only.
  Error outer = errorf("outer (%w)", inner);
  EXPECT_EQ(outer.message(), "outer (inner)");
  ASSERT_TRUE(outer.cause);
  EXPECT_EQ(outer.cause->message(), "inner");
  // hasCause compares whole messages along the chain: "outer (inner)" does not match, its cause
  // "inner" does.
  EXPECT_TRUE(outer.hasCause("inner"));
  EXPECT_FALSE(errorf("plain %v", inner).cause);
}

TEST(Paths, CleanJoinRel) {
  // Empty and "." segments go and ".." cancels the segment before it, so "a//b/./c/.." becomes
  // "a/b". The root absorbs a surplus "..", a relative path keeps it in front, and an empty path
  // becomes ".".
  struct Case { const char* in; const char* want; } cases[] = {
      {"a//b/./c/..", "a/b"}, {"/a/../..", "/"}, {"../x/../y", "../y"}, {"", "."}, {"a/", "a"}, {"/", "/"}};
  for (auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.want) << c.in;
  // canonicalRelPath drops empty and "." segments and outer slashes but does not resolve "..", so
  // "a/../b" stays as it is. A backslash is an ordinary character, and a path with nothing left
  // gives the empty string.
  struct Canon {
    const char* in;
    const char* want;
  } canon[] = {{"options.txt", "options.txt"},
               {"./options.txt", "options.txt"},
               {"//options.txt", "options.txt"},
               {"options.txt/", "options.txt"},
               {"/a/./b//c/", "a/b/c"},
               {".", ""},
               {"./", ""},
               {"/", ""},
               {"", ""},
               {"a/../b", "a/../b"},
               {"mods\\x.jar", "mods\\x.jar"},
               {"...", "..."}};
  for (auto& c : canon) EXPECT_EQ(canonicalRelPath(c.in), c.want) << c.in;
  // An absolute second part does not restart the path; it lands below the first.
  EXPECT_EQ(join("/game", "/etc/x"), "/game/etc/x");
  // join cleans the result and does not confine it: two ".." cancel "mods" and then "/game".
  EXPECT_EQ(join("/game", "mods/../../x"), "/x");
  EXPECT_EQ(join("", "a", ""), "a");
  EXPECT_EQ(join("", ""), "");
  bool ok;
  EXPECT_EQ(relPath("/a/b", "/a/c/d", &ok), "../c/d");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(isWithin("/g", "/g/mods/a.jar"));
  // Containment goes by whole segments, so sharing the letters "/g" is not enough.
  EXPECT_FALSE(isWithin("/g", "/gx/a"));
  EXPECT_FALSE(isWithin("/g", "/x"));
  EXPECT_EQ(baseName("/a/b.jar"), "b.jar");
  EXPECT_EQ(dirName("/a/b.jar"), "/a");
}

TEST(Json, CaseInsensitiveLastWins) {
  auto j = parseJson(R"({"Name":"a","name":"b","other":1})");
  ASSERT_TRUE(j);
  std::string name;
  JsonFields f(*j, "M");
  f.str("NAME", name);
  EXPECT_TRUE(f.ok());
  EXPECT_EQ(name, "b");
  int64_t n = 0;
  auto doc = parseJson(R"({"v":"1"})");
  JsonFields g(*doc, "M");
  // Text is not converted to a number, even when it holds digits. The failure is kept in the
  // reader and asked for with ok().
  g.i64("v", n);
  EXPECT_FALSE(g.ok());
  // Whole numbers written as floats are taken; floats outside int64 (and fractions) are type
  // errors, found without converting them first (the sanitizer build catches that).
  struct IntCase {
    const char* text;
    bool ok;
    int64_t want;
  };
  // -9.3e18 lies just below the int64 minimum of about -9.22e18, and 18446744073709551615 is
  // 2^64-1, which fits only an unsigned integer. A refused value leaves the output at its earlier
  // 0.
  for (const IntCase& c :
       {IntCase{"1e3", true, 1000}, IntCase{"-5.0", true, -5}, IntCase{"1.5", false, 0}, IntCase{"1e300", false, 0},
        IntCase{"-9.3e18", false, 0}, IntCase{"18446744073709551615", false, 0}}) {
    auto d = parseJson(std::string(R"({"v":)") + c.text + "}");
    ASSERT_TRUE(d) << c.text;
    JsonFields h(*d, "M");
    int64_t v = 0;
    h.i64("v", v);
    EXPECT_EQ(h.ok(), c.ok) << c.text;
    EXPECT_EQ(v, c.want) << c.text;
  }
  EXPECT_FALSE(parseJson("{} x"));
  // The parser alone would stop at the NUL byte and take "{}" for the whole document.
  EXPECT_FALSE(parseJson(std::string("{}\0{\"lost\":1}", 13)));
  EXPECT_FALSE(parseJson(std::string("{\"a\":\"\0\"}", 8)));
  // Nesting this deep has to come back as an error; one stack frame per bracket could exhaust the
  // stack.
  EXPECT_FALSE(parseJson(std::string(100000, '[')));
}

TEST(Json, WriterRules) {
  auto j = parseJson(R"({"b":"<a&b>","a":[],"c":{},"d":1.5,"e":"\u2028"})");
  ASSERT_TRUE(j);
  // The writer keeps the order of the members it is given, so sorted output needs this step first.
  sortKeysDeep(*j);
  EXPECT_EQ(writeJson(*j, 0), R"({"a":[],"b":"\u003ca\u0026b\u003e","c":{},"d":1.5,"e":"\u2028"})");
  EXPECT_EQ(writeJson(*parseJson(R"({"x":[1]})"), 2), "{\n  \"x\": [\n    1\n  ]\n}");
  // 0xff cannot occur in UTF-8, so it is written as the replacement character and the output stays
  // valid text.
  EXPECT_EQ(jsonQuote(std::string("a\xff", 2)), "\"a\\ufffd\"");
}

TEST(Json, LoneSurrogateEscapesAreReadAndWrittenBack) {
  struct Case {
    const char* text;  // one document holding the string {"s": ...}
    std::string held;  // the bytes read
    const char* written;
  } cases[] = {
      {R"({"s":"\ud800x"})", "\xED\xA0\x80x", R"({"s":"\ud800x"})"},
      {R"({"s":"\uDFFF"})", "\xED\xBF\xBF", R"({"s":"\udfff"})"},
      {R"({"s":"\udc00\ud83c\udfae\ud83c"})", "\xED\xB0\x80🎮\xED\xA0\xBC", R"({"s":"\udc00🎮\ud83c"})"},
      {R"({"s":"\ud800\ud800"})", "\xED\xA0\x80\xED\xA0\x80", R"({"s":"\ud800\ud800"})"},
      // An escaped backslash before "ud800" is no escape; U+FDD0 and U+F0000 stay themselves.
      {R"({"s":"\\ud800\ud800"})", "\\ud800\xED\xA0\x80", R"({"s":"\\ud800\ud800"})"},
      {R"({"s":"\ufdd0\uFDD0\uDB80\uDC00\ud800"})", "\uFDD0\uFDD0\U000F0000\xED\xA0\x80",
       "{\"s\":\"\uFDD0\uFDD0\U000F0000\\ud800\"}"},
      {"{\"s\":\"\uFDD0\\uFDD0\uFDD0x\\ud800\"}", "\uFDD0\uFDD0\uFDD0x\xED\xA0\x80",
       "{\"s\":\"\uFDD0\uFDD0\uFDD0x\\ud800\"}"},
  };
  for (const auto& c : cases) {
    auto j = parseJson(c.text);
    ASSERT_TRUE(j) << c.text << ": " << j.error().message();
    EXPECT_EQ((*j)["s"].get<std::string>(), c.held) << c.text;
    EXPECT_EQ(writeJson(*j, 0), c.written) << c.text;
  }
  // Keys too, in their order; nested values are read the same way.
  auto keys = parseJson(R"({"b\udbff":[{"\ud800":"\udc01"}],"a":1})");
  ASSERT_TRUE(keys);
  EXPECT_EQ(writeJson(*keys, 0), R"({"b\udbff":[{"\ud800":"\udc01"}],"a":1})");
  // Text that is not JSON stays refused, with the parser's own message.
  for (const char* bad : {R"({"s":"\ud800)", R"({"s":"\ud80"})", R"({"s":"\ud800"} x)", R"(["\ud800",])"}) {
    auto r = parseJson(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message().rfind("json: ", 0), 0u) << bad;
  }
}

TEST(Json, NumbersWrittenAsJavaScriptWritesThem) {
  // Plain digits are used from 1e-6 up to below 1e21 and an exponent outside that range. The
  // thirty-digit integer does not fit 64 bits, so it is read as a double and written with the
  // shortest digits that read back the same.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"1.5e3", "1500"},
      {"1E2", "100"},
      {"1.0", "1"},
      {"1e23", "1e+23"},
      {"1e-7", "1e-7"},
      {"0.1", "0.1"},
      {"-0.0", "0"},
      {"1.5e-7", "1.5e-7"},
      {"0.000001", "0.000001"},
      {"123.456", "123.456"},
      {"-2.5", "-2.5"},
      {"1e20", "100000000000000000000"},
      {"1e21", "1e+21"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"0.30000000000000004", "0.30000000000000004"},
      // Integers stay as they were read, beyond 2^53 too.
      {"9007199254740993", "9007199254740993"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"42", "42"},
  };
  for (const auto& c : cases) {
    auto j = parseJson(std::string("[") + c.in + "]");
    ASSERT_TRUE(j) << c.in;
    EXPECT_EQ(writeJson(*j, 0), std::string("[") + c.out + "]") << c.in;
  }
}

TEST(Files, AtomicWriteAndListing) {
  test::TempHome home;
  std::string d = home.file("x/y");
  ASSERT_TRUE(mkdirAll(d));
  ASSERT_TRUE(writeFileVia(d + "/f", "data", ".tmp"));
  EXPECT_FALSE(exists(d + "/f.tmp"));
  EXPECT_EQ(*readFile(d + "/f"), "data");
  ASSERT_TRUE(writeFile(d + "/B", ""));
  auto l = listDir(d);
  ASSERT_TRUE(l);
  ASSERT_EQ(l->size(), 2u);
  // Names sort by byte value, so the capital "B" comes before "f" although it was created later.
  EXPECT_EQ((*l)[0].name, "B");
  auto bad = writeFileVia(d + "/f/g", "x", ".tmp");  // parent is a file
  ASSERT_FALSE(bad);
  // The message names the temporary path because that is the file being opened when the write
  // fails.
  EXPECT_NE(bad.error().message().find("open " + d + "/f/g.tmp: Not a directory"), std::string::npos);
}

// Device and inode together identify a file, which lets a test match a bare descriptor to a path.
// A path that does not exist matches nothing.
bool sameEntry(const struct stat& st, const std::string& path) {
  struct stat other;
  return ::stat(path.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

TEST(Files, RewriteFlushesFileBeforeRenameAndFolderAfter) {
  test::TempHome home;
  home.write("game/servers.dat", "old");
  const std::string dir = home.file("game"), target = dir + "/servers.dat", tmp = target + ".tmp";
  // What the disk looks like at each flush tells the order: write, flush file, rename, flush folder.
  std::vector<std::string> seen;
  test::FlushRecorder rec([&](int fd) {
    struct stat st;
    ::fstat(fd, &st);
    std::string state = " target=" + test::slurp(target) + (exists(tmp) ? " tmp" : "");
    if (S_ISDIR(st.st_mode))
      seen.push_back((sameEntry(st, dir) ? "folder" : "other folder") + state);
    else
      seen.push_back((sameEntry(st, tmp) ? "temporary file " : "other file ") + std::to_string(st.st_size) + state);
    // Zero reports a successful flush, so the write carries on to its next step.
    return 0;
  });
  ASSERT_TRUE(writeFileVia(target, "new bytes", ".tmp"));
  // At the first flush all 9 bytes are in the temporary file and the target still reads "old"; at
  // the second the rename is done. A flush made before the data was written would show size 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"temporary file 9 target=old tmp", "folder target=new bytes"}));

  // A pack download is not flushed.
  seen.clear();
  ASSERT_TRUE(writeFileVia(dir + "/a.jar", "jar", ".part", Durability::Cached));
  EXPECT_TRUE(seen.empty());
}

TEST(Files, FailedFlushes) {
  struct Case {
    const char* name;
    bool failFolder;  // else the file's flush fails
    int err;
    const char* error;  // "" for success
    const char* after;  // the target afterwards
  } cases[] = {
      {"file flush fails: the old file stays", false, EIO, "flush %s.tmp: Input/output error", "old"},
      {"no flush on this file system", false, EINVAL, "", "new"},
      {"folder flush fails after the rename", true, EIO, "flush %d: Input/output error", "new"},
      {"folder flush unsupported", true, ENOTSUP, "", "new"},
  };
  for (const auto& c : cases) {
    test::TempHome home;
    home.write("game/options.txt", "old");
    const std::string target = home.file("game/options.txt");
    test::FlushRecorder rec([&](int fd) {
      struct stat st;
      ::fstat(fd, &st);
      // Only the chosen kind of flush fails; the other one reports success.
      if (S_ISDIR(st.st_mode) != c.failFolder) return 0;
      // The writer reads errno after a failed flush to tell a real error from a file system that
      // has no flush.
      errno = c.err;
      return -1;
    });
    Status st = writeFileVia(target, "new", ".tmp");
    std::string want = c.error;
    // "%s" and "%d" are this table's own marks for the target and its folder, whose paths are
    // known only once the temporary home exists.
    if (auto k = want.find("%s"); k != std::string::npos) want.replace(k, 2, target);
    if (auto k = want.find("%d"); k != std::string::npos) want.replace(k, 2, home.file("game"));
    if (want.empty()) {
      EXPECT_TRUE(st) << c.name;
    } else {
      ASSERT_FALSE(st) << c.name;
      EXPECT_EQ(st.error().message(), want) << c.name;
    }
    // When only the folder flush fails, the rename has already happened: the call reports an error
    // and yet the new content is in place.
    EXPECT_EQ(home.read("game/options.txt"), c.after) << c.name;
    EXPECT_FALSE(exists(target + ".tmp")) << c.name;
  }
}

int fullOk(int) { return 0; }
int fullRefused(int) {
  errno = ENOTTY;
  return -1;
}
// flushFdWith takes plain function pointers, which cannot capture a local counter, hence the
// global.
int plainCalls = 0;
int plainSync(int) {
  ++plainCalls;
  return 0;
}

TEST(Files, FullFlushFallsBackToFsync) {
  // With no full flush, or a refused one, the plain sync runs once; after a successful full flush
  // it must not run.
  struct Case {
    int (*full)(int);
    int plainCalls;
  } cases[] = {{nullptr, 1}, {fullOk, 0}, {fullRefused, 1}};
  for (const auto& c : cases) {
    plainCalls = 0;
    EXPECT_EQ(flushFdWith(0, c.full, plainSync), 0);
    EXPECT_EQ(plainCalls, c.plainCalls);
  }
}

TEST(Process, PidListFromPgrepOutput) {
  // Spaces and a carriage return around a number are tolerated. Zero, negative numbers and lines
  // that are not wholly digits are skipped without ending the list, so 10 is still found after
  // "9x".
  const struct {
    const char* out;
    std::vector<long> want;
  } cases[] = {
      {"", {}},
      {"12\n345\n", {12, 345}},
      {"  7 \r\n\n 8\n", {7, 8}},
      {"0\n-3\nabc\n9x\n10\n", {10}},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePidList(c.out), c.want) << c.out;
}

TEST(Process, RunsWithoutShell) {
  auto r = runProcess({"sh", "-c", "echo hi; exit 3"});
  ASSERT_TRUE(r);
  // A non-zero exit status is part of the result, not an error; a program that cannot be found is
  // an error, as the last check shows.
  EXPECT_EQ(r->status, 3);
  EXPECT_EQ(r->out, "hi\n");
  EXPECT_FALSE(runProcess({"no-such-program-xyz"}));
}

}  // namespace
}  // namespace tolvana
