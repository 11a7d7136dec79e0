#include "pack/transfers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <set>

#include "base/files.h"
#include "pack/http.h"
#include "support/abc_digests.h"
#include "support/flush_recorder.h"
#include "support/http_server.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

std::string content(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + (i >> 9));
  return s;
}

Hash sha512Of(const std::string& body) { return Hash{"sha512", *Hash{"sha512", "x"}.sum(body)}; }

class TransfersTest : public ::testing::Test {
 protected:
  FileRequest request(const std::string& name, const std::string& body, bool keepPartial = true) {
    FileRequest r;
    r.url = srv_.url("/" + name);
    r.dest = home_.file("game/" + name);
    r.hash = sha512Of(body);
    r.size = static_cast<int64_t>(body.size());
    if (keepPartial) r.partial = partialPath(home_.file("game"), r.hash);
    return r;
  }
  // Every file below game/, hidden partial files included.
  std::set<std::string> filesUnder(const std::string& rel = "game") {
    std::set<std::string> out;
    auto list = listDir(home_.file(rel));
    if (!list) return out;
    for (const auto& e : *list) {
      if (e.isDir) {
        for (const auto& sub : filesUnder(rel + "/" + e.name)) out.insert(e.name + "/" + sub);
      } else {
        out.insert(e.name);
      }
    }
    return out;
  }
  test::TempHome home_;
  test::HttpServer srv_;
};

// A server that holds the answers until `want` requests are in progress at once (or a generous
// limit has passed), then lets every request through, so that the test sees how many transfers
// the engine keeps open.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  int now = 0;
  int peak = 0;
  int want = 0;
  void enter() {
    std::unique_lock<std::mutex> lock(mu);
    peak = std::max(peak, ++now);
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return peak >= want; });
  }
  void leave() {
    std::lock_guard<std::mutex> lock(mu);
    --now;
  }
};

TEST_F(TransfersTest, ManyInFlightOnFewConnectionsResultsInOrder) {
  Gate gate;
  gate.want = kMaxInFlight;
  std::vector<std::string> bodies;
  for (int i = 0; i < 40; ++i) {
    bodies.push_back(content(1000 + i * 333, char('a' + i)));
    srv_.handle("/f" + std::to_string(i),
                [&gate, body = bodies.back()](const httplib::Request&, httplib::Response& res) {
                  gate.enter();
                  res.set_content(body, "application/octet-stream");
                  gate.leave();
                });
  }
  std::vector<TransferProgress> seen;
  {
    Transfers t([&](const TransferProgress& p) { seen.push_back(p); });
    std::vector<size_t> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(t.addFile(request("f" + std::to_string(i), bodies[i])));
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(t.wait(ids[i])) << i;
      // Taken in order: this file is in place, none after it has its final name yet.
      EXPECT_EQ(test::slurp(home_.file("game/f" + std::to_string(i))), bodies[i]);
      if (i + 1 < 40) {
        EXPECT_FALSE(exists(home_.file("game/f" + std::to_string(i + 1))));
      }
    }
  }
  EXPECT_EQ(gate.peak, kMaxInFlight);
  std::set<std::string> conns;
  for (const auto& r : srv_.requests()) conns.insert(r.remote);
  EXPECT_GT(conns.size(), 1u);
  EXPECT_LE(conns.size(), size_t(kMaxHostConnections));
  // Nothing but the files: the partial folder went with the last of them.
  EXPECT_EQ(filesUnder().size(), 40u);
  EXPECT_FALSE(exists(home_.file("game/.tolvana-partial")));
  // The display saw the first file in flight by its name, sums no larger than their totals,
  // and a last call with nothing in flight.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().label, "f0");
  for (const auto& p : seen) EXPECT_LE(p.done, p.total);
  EXPECT_EQ(seen.back().inFlight, 0);
}

TEST_F(TransfersTest, FailureAmongOthersLeavesLaterFilesUninstalled) {
  const std::string a = content(5000, 'a'), c = content(7000, 'c');
  srv_.serve("/a", a);
  srv_.status("/b", 404, "gone");
  srv_.serve("/c", c);
  {
    Transfers t;
    size_t ia = t.addFile(request("a", a));
    size_t ib = t.addFile(request("b", "whatever"));
    size_t ic = t.addFile(request("c", c));
    (void)ic;
    ASSERT_TRUE(t.wait(ia));
    auto b = t.wait(ib);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().message(), "HTTP 404 (" + srv_.url("/b") + ")");
    t.wait(ic);  // c is checked and installed only when its turn comes
  }
  EXPECT_EQ(filesUnder(), (std::set<std::string>{"a", "c"}));

  // A file that completed but was never taken keeps its checked bytes: the next batch installs
  // it without asking the server again.
  (void)removeFile(home_.file("game/c"));
  {
    Transfers t;
    t.addFile(request("b", "whatever"));
    size_t ic = t.addFile(request("c", c));
    ASSERT_FALSE(t.wait(0));
    while (!t.finished(ic)) t.poll(50);
  }
  EXPECT_FALSE(exists(home_.file("game/c")));
  srv_.clearRequests();
  {
    Transfers t;
    ASSERT_TRUE(t.wait(t.addFile(request("c", c))));
  }
  EXPECT_EQ(test::slurp(home_.file("game/c")), c);
  EXPECT_TRUE(srv_.requests().empty());
}

TEST_F(TransfersTest, BodiesStopAtTheirBound) {
  // Answers that do not stop: a Content-Length of 16 GiB over a short body, and a chunked body
  // without end.
  srv_.lyingLength("/lying", size_t(16) << 30, 4096);
  srv_.endless("/endless");
  for (const char* path : {"lying", "endless"}) {
    SCOPED_TRACE(path);
    Transfers t;
    FileRequest r = request(path, "0123456789");  // declared 10 bytes
    auto st = t.wait(t.addFile(r));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "크기가 다릅니다 (11 / 기대 10)");
    EXPECT_TRUE(filesUnder().empty());  // nothing kept, not even partial bytes
  }
  // In memory: the endless answer fails at its cap, the lying length fails when the connection
  // ends, and neither reserves the length it announces.
  Transfers t;
  auto big = t.waitAnswer(t.addAnswer(srv_.url("/endless"), size_t(1) << 20));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "Get \"" + srv_.url("/endless") + "\": the answer is larger than 1 MiB");
  auto lying = httpGet(srv_.url("/lying"));
  ASSERT_FALSE(lying);
  EXPECT_EQ(lying.error().message().rfind("Get \"" + srv_.url("/lying") + "\": ", 0), 0u) << lying.error().message();
  auto capped = httpGet(srv_.url("/endless"));
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().message(), "Get \"" + srv_.url("/endless") + "\": the answer is larger than 32 MiB");
}

TEST_F(TransfersTest, KeptBytesAreContinued) {
  const std::string body = content(300000, 'r');
  const FileRequest r = request("r", body);
  // The server ignores Range and sends the whole file with 200.
  auto ignoring = [body](const httplib::Request& req, httplib::Response& res) {
    const_cast<httplib::Request&>(req).ranges.clear();
    res.set_content(body, "application/octet-stream");
  };
  struct Case {
    const char* name;
    std::string kept;                 // bytes already in the partial file
    bool honourRange;                 // the server answers 206 to a Range request
    std::vector<std::string> ranges;  // the Range headers the server sees, in order
  } cases[] = {
      {"continued with 206", body.substr(0, 120000), true, {"bytes=120000-"}},
      {"started over on 200", body.substr(0, 120000), false, {"bytes=120000-"}},
      {"wrong kept bytes fetched again from the start", std::string(120000, 'x'), true, {"bytes=120000-", ""}},
      {"complete and correct: no request", body, true, {}},
      {"complete but wrong: fetched from the start", std::string(body.size(), 'y'), true, {""}},
      {"longer than the file: fetched from the start", body + "zz", true, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(mkdirAll(home_.file("game/.tolvana-partial")));
    ASSERT_TRUE(writeFile(r.partial, c.kept));
    if (c.honourRange)
      srv_.serve("/r", body);
    else
      srv_.handle("/r", ignoring);
    srv_.clearRequests();
    {
      Transfers t;
      ASSERT_TRUE(t.wait(t.addFile(r)));
    }
    EXPECT_EQ(test::slurp(r.dest), body);
    EXPECT_EQ(filesUnder(), (std::set<std::string>{"r"}));
    std::vector<std::string> ranges;
    for (const auto& q : srv_.requests()) ranges.push_back(q.range);
    EXPECT_EQ(ranges, c.ranges);
    ASSERT_TRUE(removeFile(r.dest));
  }
}

TEST_F(TransfersTest, InterruptedDownloadResumesWhereItStopped) {
  const std::string body = content(500000, 'i');
  const FileRequest r = request("i", body);
  srv_.dropAfter("/i", body, 200000);
  {
    Transfers t;
    auto st = t.wait(t.addFile(r));
    ASSERT_FALSE(st);
  }
  EXPECT_FALSE(exists(r.dest));
  EXPECT_EQ(test::slurp(r.partial), body.substr(0, 200000));
  srv_.serve("/i", body);
  srv_.clearRequests();
  {
    Transfers t;
    ASSERT_TRUE(t.wait(t.addFile(r)));
  }
  EXPECT_EQ(test::slurp(r.dest), body);
  ASSERT_EQ(srv_.requests().size(), 1u);
  EXPECT_EQ(srv_.requests()[0].range, "bytes=200000-");
  EXPECT_EQ(filesUnder(), (std::set<std::string>{"i"}));

  // Without a kept name (no digest to tie it to) nothing of an interrupted body stays.
  srv_.dropAfter("/n", body, 200000);
  FileRequest plain = request("n", body, false);
  plain.hash = Hash{};
  {
    Transfers t;
    EXPECT_FALSE(t.wait(t.addFile(plain)));
  }
  EXPECT_EQ(filesUnder(), (std::set<std::string>{"i"}));
}

TEST_F(TransfersTest, SameContentTwiceInFlight) {
  // Two files with one digest share the kept name; the second writes a temporary file of its own.
  const std::string body = content(200000, 's');
  srv_.serve("/s1", body);
  srv_.serve("/s2", body);
  {
    Transfers t;
    size_t a = t.addFile(request("s1", body));
    size_t b = t.addFile(request("s2", body));
    while (!t.finished(a) || !t.finished(b)) t.poll(50);
    ASSERT_TRUE(t.wait(a));
    ASSERT_TRUE(t.wait(b));
  }
  EXPECT_EQ(test::slurp(home_.file("game/s1")), body);
  EXPECT_EQ(test::slurp(home_.file("game/s2")), body);
  EXPECT_EQ(filesUnder(), (std::set<std::string>{"s1", "s2"}));
}

TEST_F(TransfersTest, StalePartialsGo) {
  const std::string base = home_.file("game");
  const Hash keepHash = sha512Of("keep"), oldHash = sha512Of("old");
  ASSERT_TRUE(mkdirAll(base + "/.tolvana-partial"));
  ASSERT_TRUE(writeFile(partialPath(base, keepHash), "ke"));
  ASSERT_TRUE(writeFile(partialPath(base, oldHash), "ol"));
  removeStalePartials(base, {partialPath(base, keepHash)});
  EXPECT_TRUE(exists(partialPath(base, keepHash)));
  EXPECT_FALSE(exists(partialPath(base, oldHash)));
  removeStalePartials(base, {});
  EXPECT_FALSE(exists(base + "/.tolvana-partial"));
  // Only a plain hexadecimal digest of a known algorithm names a kept file.
  EXPECT_EQ(partialPath(base, Hash{}), "");
  for (const Hash& h : {Hash{"sha512", "../../x"}, Hash{"sha512", "ab/cd"}, Hash{"md5", "ab"},
                        Hash{"sha1", std::string(129, 'a')}, Hash{"sha1", "ab\n"}})
    EXPECT_EQ(partialPath(base, h), "") << h.algo << " " << h.hex;
  EXPECT_EQ(partialPath(base, Hash{"", "AB"}), base + "/.tolvana-partial/sha256-ab");
}

using test::kAbcSha1;
using test::kAbcSha256;

// One file on a batch of its own: the path a single download takes through the engine.
Status downloadTo(const std::string& url, const std::string& dest, const Hash& hash) {
  Transfers t;
  FileRequest r;
  r.url = url;
  r.dest = dest;
  r.hash = hash;
  return t.wait(t.addFile(std::move(r)));
}

struct Download : ::testing::Test {
  test::TempHome home;
  test::HttpServer srv;
  std::string dest = home.file("game/mods/a.jar");
  void SetUp() override { resetDigestMemo(); }
  bool partExists() const { return exists(dest + ".part"); }
};

TEST_F(Download, CheckedBodyLandsAndIsRemembered) {
  srv.serve("/a.jar", "abc");
  // The folder does not exist yet; an upper-case expected digest matches. A pack file is not
  // held up by flushes to stable storage.
  test::FlushRecorder flushes;
  ASSERT_TRUE(downloadTo(srv.url("/a.jar"), dest, Hash{"sha256", test::upperHex(kAbcSha256)}));
  EXPECT_TRUE(flushes.neverFlushed(dest));
  EXPECT_TRUE(flushes.flushes().empty());
  EXPECT_EQ(test::slurp(dest), "abc");
  EXPECT_FALSE(partExists());
  struct stat st;
  ASSERT_EQ(stat(home.file("game/mods").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The check after the download does not read the file again.
  EXPECT_TRUE((Hash{"sha256", kAbcSha256}.matchesFile(dest)));
  EXPECT_EQ(digestMemoHits(), 1u);
}

TEST_F(Download, ExistingDestinationReplacedOnlyByCheckedCopy) {
  home.write("game/mods/a.jar", "old");
  srv.serve("/a.jar", "abc");
  srv.serve("/bad.jar", "abd");
  srv.status("/gone.jar", 404, "not here");
  srv.dropAfter("/drop.jar", std::string(100000, 'x'), 5000);

  auto bad = downloadTo(srv.url("/bad.jar"), dest, Hash{"sha256", test::upperHex(kAbcSha256)});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "내려받은 파일이 손상되어 설치하지 않았습니다.\n다시 실행해 보시고, 반복되면 관리자에게 알려 주세요.\n"
            "(검증값 기대 " +
                test::upperHex(kAbcSha256) + " / 실제 " + *Hash{}.sum("abd") + ")");
  auto gone = downloadTo(srv.url("/gone.jar"), dest, Hash{});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "HTTP 404 (" + srv.url("/gone.jar") + ")");
  EXPECT_FALSE(downloadTo(srv.url("/drop.jar"), dest, Hash{}));
  auto md5 = downloadTo(srv.url("/a.jar"), dest, Hash{"md5", "900150983cd24fb0d6963f7d28e17f72"});
  ASSERT_FALSE(md5);
  EXPECT_EQ(md5.error().message(), "설치 정보가 잘못되었습니다(검증 방식 md5). 관리자에게 알려 주세요.");
  EXPECT_EQ(test::slurp(dest), "old");
  EXPECT_FALSE(partExists());

  ASSERT_TRUE(downloadTo(srv.url("/a.jar"), dest, Hash{"sha256", kAbcSha256}));
  EXPECT_EQ(test::slurp(dest), "abc");
  // Without a digest the body is taken unchecked.
  ASSERT_TRUE(downloadTo(srv.url("/bad.jar"), dest, Hash{}));
  EXPECT_EQ(test::slurp(dest), "abd");
  EXPECT_FALSE(partExists());
}

TEST_F(Download, MismatchWritesNothing) {
  srv.serve("/bad.jar", "abd");
  EXPECT_FALSE(downloadTo(srv.url("/bad.jar"), dest, Hash{"sha1", kAbcSha1}));
  EXPECT_FALSE(exists(dest));
  EXPECT_FALSE(partExists());
  EXPECT_FALSE(exists(home.file("game")));
}

TEST_F(Download, FailedWriteOrRenameLeavesNoPartFile) {
  srv.serve("/a.jar", "abc");
  // The destination is a folder with content: the rename fails, the ".part" file goes again.
  home.write("game/mods/a.jar/inner.txt", "keep");
  auto r = downloadTo(srv.url("/a.jar"), dest, Hash{"sha256", kAbcSha256});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message().rfind("rename " + dest + ".part " + dest + ": ", 0), 0u) << r.error().message();
  EXPECT_FALSE(partExists());
  EXPECT_EQ(home.read("game/mods/a.jar/inner.txt"), "keep");

  // A name that fits but is too long with ".part" appended: nothing is created.
  std::string longDest = home.file("game/" + std::string(252, 'n'));
  EXPECT_FALSE(downloadTo(srv.url("/a.jar"), longDest, Hash{}));
  EXPECT_FALSE(exists(longDest));
  auto list = listDir(home.file("game"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].name, "mods");

  // The file cannot be written in a folder that this call created: the folder goes again.
  EXPECT_FALSE(downloadTo(srv.url("/a.jar"), home.file("game/new/deeper/" + std::string(252, 'n')), Hash{}));
  EXPECT_FALSE(exists(home.file("game/new")));

  // The parent of the destination is a file: the folder cannot be created.
  home.write("plain", "x");
  EXPECT_FALSE(downloadTo(srv.url("/a.jar"), home.file("plain/sub/a.jar"), Hash{}));
  EXPECT_EQ(home.read("plain"), "x");
}

}  // namespace
}  // namespace tolvana
