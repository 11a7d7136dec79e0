#include "pack/transfers.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/strings.h"
#include "pack/http.h"
#include "pack/http_options.h"

namespace tolvana {

namespace {

const char kPartialFolder[] = ".tolvana-partial";
constexpr int64_t kReportEveryMs = 100;

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// The process-wide multi handle: its connection cache outlives every batch, so later requests
// to the same host reuse the connections of earlier ones.
CURLM* sharedMulti() {
  static std::unique_ptr<CURLM, MultiDeleter> multi = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* m = curl_multi_init();
    curl_multi_setopt(m, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(m, CURLMOPT_MAX_HOST_CONNECTIONS, long(kMaxHostConnections));
    curl_multi_setopt(m, CURLMOPT_MAXCONNECTS, long(kMaxHostConnections));
    curl_multi_setopt(m, CURLMOPT_MAX_CONCURRENT_STREAMS, long(kMaxInFlight));
    return std::unique_ptr<CURLM, MultiDeleter>(m);
  }();
  return multi.get();
}

// The temporary files that transfers hold, from their start until their file is installed or
// given up: a second transfer of the same content, or to the same destination, in the same
// moment writes a temporary file of its own instead.
std::set<std::string>& tmpsInUse() {
  static std::set<std::string> s;
  return s;
}

// The folders from dir upwards that do not exist yet, deepest first.
std::vector<std::string> missingFolders(const std::string& dir) {
  std::vector<std::string> out;
  for (std::string d = dir; !d.empty() && d != "." && d != "/" && !exists(d); d = dirName(d)) {
    out.push_back(d);
    if (dirName(d) == d) break;
  }
  return out;
}

void removeFolders(const std::vector<std::string>& deepestFirst) {
  for (const auto& d : deepestFirst) ::rmdir(d.c_str());  // only empty ones go
}

Error corruptError(const Hash& hash, const std::string& got) {
  return Error(
      textf("내려받은 파일이 손상되어 설치하지 않았습니다.\n다시 실행해 보시고, 반복되면 관리자에게 알려 "
            "주세요.\n(검증값 기대 %s / "
            "실제 %s)",
            hash.hex, got));
}

Error sizeError(int64_t actual, int64_t expected) {
  return Error(textf("크기가 다릅니다 (%d / 기대 %d)", actual, expected));
}

// The start offset of a "bytes start-end/total" Content-Range value, or -1.
int64_t rangeStart(const std::string& v) {
  std::string_view s = trimSpace(v);
  if (s.size() < 6 || !equalFold(s.substr(0, 6), "bytes ")) return -1;
  s.remove_prefix(6);
  int64_t n = 0;
  size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) n = n * 10 + (s[i] - '0');
  return i > 0 && i < s.size() && s[i] == '-' ? n : -1;
}

}  // namespace

enum class Kind { File, Answer };
enum class State { Queued, Running, Done };
// Why the body callback stopped a transfer.
enum class Stop { None, Status, Overflow, WriteError, BadRange };

struct Transfers::Item {
  Transfers* owner = nullptr;
  Kind kind = Kind::File;
  State state = State::Queued;
  FileRequest req;
  size_t maxBytes = 0;
  // The attempt in progress.
  CURL* easy = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {0};
  std::string tmp;    // the file the body goes into
  bool keep = false;  // tmp is a partial file kept between attempts
  std::vector<std::string> createdFolders;
  Fd fd;
  std::unique_ptr<Hasher> hasher;
  int64_t offset = 0;    // bytes of tmp that this attempt continues
  int64_t received = 0;  // bytes of the whole file so far, offset included
  int64_t expected = 0;  // the declared size or Content-Length, for the display
  bool started = false;  // the first body byte has arrived
  bool retried = false;  // fetched once more from the start already
  std::string contentRange;
  Stop stop = Stop::None;
  int stopErrno = 0;
  std::string body;  // an answer
  // The outcome.
  bool verified = false;  // a file checked and waiting under tmp for wait()
  Status result;
};

namespace {

using Item = Transfers::Item;

void releaseEasy(Item& it) {
  if (!it.easy) return;
  curl_multi_remove_handle(sharedMulti(), it.easy);
  curl_easy_cleanup(it.easy);
  it.easy = nullptr;
}

// Drops the temporary bytes of an item that will not be continued.
void discardTmp(Item& it) {
  it.fd.reset();
  if (!it.tmp.empty()) ::unlink(it.tmp.c_str());
  removeFolders(it.createdFolders);
  it.createdFolders.clear();
}

void releaseTmp(Item& it) {
  if (!it.tmp.empty()) tmpsInUse().erase(it.tmp);
}

void endItem(Item& it, Status st) {
  releaseEasy(it);
  if (!st) releaseTmp(it);
  it.result = std::move(st);
  it.state = State::Done;
}

void failItem(Item& it, Error e, bool keepBytes) {
  if (keepBytes && it.keep && it.received > 0)
    it.fd.reset();
  else
    discardTmp(it);
  endItem(it, fail(std::move(e)));
}

Status startDigest(Item& it) {
  it.hasher.reset();
  if (it.req.hash.empty()) return {};
  auto h = it.req.hash.newHasher();
  if (!h) return fail(h.error());
  it.hasher = std::move(*h);
  return {};
}

// Reads the first n bytes of the open temporary file into the digest.
Status digestPrefix(Item& it, int64_t n) {
  std::vector<char> buf(size_t(1) << 20);
  int64_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(it.fd.get(), buf.data(), std::min<int64_t>(n - done, int64_t(buf.size())), done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return fail(sysError("read", it.tmp, r < 0 ? errno : EIO));
    if (it.hasher) it.hasher->update(std::string_view(buf.data(), size_t(r)));
    done += r;
  }
  return {};
}

// Empties the temporary file so that the body is taken from its first byte.
Status restartBytes(Item& it) {
  if (::ftruncate(it.fd.get(), 0) != 0) return fail(sysError("truncate", it.tmp, errno));
  it.offset = 0;
  it.received = 0;
  return startDigest(it);
}

size_t onHeader(char* ptr, size_t size, size_t n, void* user) {
  auto* it = static_cast<Item*>(user);
  std::string_view line(ptr, size * n);
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") it->contentRange.clear();
  if (line.size() > 14 && equalFold(line.substr(0, 14), "content-range:"))
    it->contentRange = std::string(trimSpace(line.substr(14)));
  return size * n;
}

// The first piece of a body: only 200, or 206 continuing the kept bytes, is taken.
bool acceptStatus(Item& it) {
  long status = 0;
  curl_easy_getinfo(it.easy, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t len = -1;
  curl_easy_getinfo(it.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
  if (status == 206 && it.offset > 0) {
    if (rangeStart(it.contentRange) != it.offset) {
      it.stop = Stop::BadRange;
      return false;
    }
    if (it.req.size <= 0 && len > 0) it.expected = it.offset + len;
    return true;
  }
  if (status != 200) {
    it.stop = Stop::Status;
    return false;
  }
  if (it.offset > 0) {
    if (auto st = restartBytes(it); !st) {
      it.stop = Stop::WriteError;
      it.stopErrno = st.error().sysErrno;
      return false;
    }
  }
  if (it.kind == Kind::Answer && len > 0) it.body.reserve(std::min<size_t>(size_t(len), it.maxBytes));
  if (it.req.size <= 0 && len > 0) it.expected = len;
  return true;
}

bool writeAll(Item& it, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::pwrite(it.fd.get(), p, n, it.received);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      it.stopErrno = w < 0 ? errno : EIO;
      return false;
    }
    p += w;
    n -= size_t(w);
    it.received += w;
  }
  return true;
}

size_t onBody(char* ptr, size_t size, size_t n, void* user) {
  auto* it = static_cast<Item*>(user);
  const size_t len = size * n;
  if (!it->started) {
    it->started = true;
    if (!acceptStatus(*it)) return 0;
  }
  if (it->kind == Kind::Answer) {
    if (it->body.size() + len > it->maxBytes) {
      it->stop = Stop::Overflow;
      return 0;
    }
    it->body.append(ptr, len);
    it->received += int64_t(len);
    return len;
  }
  if (it->req.size > 0 && it->received + int64_t(len) > it->req.size) {
    it->received = it->req.size + 1;  // read no further than one byte past the declared size
    it->stop = Stop::Overflow;
    return 0;
  }
  if (it->hasher) it->hasher->update(std::string_view(ptr, len));
  const int64_t before = it->received;
  if (!writeAll(*it, ptr, len)) {
    it->stop = Stop::WriteError;
    it->received = before;
    return 0;
  }
  return len;
}

Status setOptions(Item& it) {
  CURL* c = it.easy;
  curl_easy_setopt(c, CURLOPT_URL, it.req.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "TolvanaInstaller/1.0");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, httpTimeoutMs());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, it.errbuf);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &it);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &it);
  curl_easy_setopt(c, CURLOPT_PRIVATE, &it);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  return applySafetyOptions(c);
}

// Starts (or starts again) the network part of an item whose temporary file is ready.
void launch(Item& it) {
  it.easy = curl_easy_init();
  it.errbuf[0] = 0;
  it.started = false;
  it.stop = Stop::None;
  it.contentRange.clear();
  if (!it.easy) return failItem(it, Error("Get " + quote(it.req.url) + ": cannot initialise the HTTP client"), true);
  if (auto st = setOptions(it); !st)
    return failItem(it, Error("Get " + quote(it.req.url) + ": " + st.error().message()), true);
  if (it.offset > 0) {
    std::string range = std::to_string(it.offset) + "-";
    curl_easy_setopt(it.easy, CURLOPT_RANGE, range.c_str());  // copied by libcurl
  }
  curl_multi_add_handle(sharedMulti(), it.easy);
  it.state = State::Running;
}

// Opens the temporary file of a file item and decides where its body starts.
Status prepareFile(Item& it) {
  if (auto st = startDigest(it); !st) return st;
  auto& inUse = tmpsInUse();
  it.keep = !it.req.partial.empty() && !inUse.count(it.req.partial);
  it.tmp = it.keep ? it.req.partial : it.req.dest + ".part";
  for (int n = 1; !it.keep && inUse.count(it.tmp); ++n) it.tmp = it.req.dest + "." + std::to_string(n) + ".part";
  inUse.insert(it.tmp);
  it.createdFolders = missingFolders(dirName(it.tmp));
  if (auto st = mkdirAll(dirName(it.tmp)); !st) return st;
  it.fd = Fd(::open(it.tmp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (it.keep ? 0 : O_TRUNC), 0644));
  if (!it.fd.valid()) return fail(sysError("open", it.tmp, errno));
  struct stat st;
  int64_t have = it.keep && ::fstat(it.fd.get(), &st) == 0 ? int64_t(st.st_size) : 0;
  if (it.req.size > 0 && have > it.req.size) have = 0;
  if (have > 0) {
    if (auto r = digestPrefix(it, have); !r) return r;
  } else if (auto r = restartBytes(it); !r) {
    return r;
  }
  it.offset = have;
  it.received = have;
  it.expected = it.req.size;
  return {};
}

// A body that arrived whole, no longer than its declared size: the digest. A shorter body with
// the right digest is the file (its declared size is what is wrong, and the check reports it).
Status checkFile(Item& it) {
  if (it.hasher) {
    std::string got = it.hasher->hexDigest();
    if (!equalFold(got, it.req.hash.hex)) return fail(corruptError(it.req.hash, got));
  }
  return {};
}

// Fetches the item once more from its first byte; false when that was done already.
bool retryFromStart(Item& it) {
  if (it.retried || it.kind != Kind::File || !it.fd.valid()) return false;
  it.retried = true;
  releaseEasy(it);
  if (auto st = restartBytes(it); !st) {
    failItem(it, st.error(), false);
    return true;
  }
  launch(it);
  return true;
}

void finishFile(Item& it, CURLcode rc, long status) {
  const bool continued = it.offset > 0;
  if (it.stop == Stop::Overflow) return failItem(it, sizeError(it.received, it.req.size), false);
  if (it.stop == Stop::WriteError) return failItem(it, sysError("write", it.tmp, it.stopErrno), false);
  if (it.stop == Stop::BadRange || (status == 416 && continued)) {
    if (retryFromStart(it)) return;
  }
  if (it.stop == Stop::Status || (rc == CURLE_OK && status != 200 && !(status == 206 && continued)))
    return failItem(it, Error(textf("HTTP %d (%s)", status, it.req.url)), true);
  if (rc != CURLE_OK) {
    std::string detail = it.errbuf[0] ? std::string(it.errbuf) : std::string(curl_easy_strerror(rc));
    return failItem(it, Error("Get " + quote(it.req.url) + ": " + detail), true);
  }
  if (!it.started && status == 200 && continued) {
    // An empty 200 answer to a Range request: the file is empty, the kept bytes are not its.
    if (auto st = restartBytes(it); !st) return failItem(it, st.error(), false);
  }
  if (auto st = checkFile(it); !st) {
    if (continued && retryFromStart(it)) return;  // kept bytes that do not belong to this file
    return failItem(it, st.error(), false);
  }
  it.fd.reset();
  it.verified = true;
  endItem(it, {});
}

void finishAnswer(Item& it, CURLcode rc, long status) {
  if (it.stop == Stop::Overflow)
    return endItem(it, fail(textf("Get %q: the answer is larger than %d MiB", it.req.url, it.maxBytes >> 20)));
  if (it.stop == Stop::Status || (rc == CURLE_OK && status != 200))
    return endItem(it, fail(textf("HTTP %d (%s)", status, it.req.url)));
  if (rc != CURLE_OK) {
    std::string detail = it.errbuf[0] ? std::string(it.errbuf) : std::string(curl_easy_strerror(rc));
    return endItem(it, fail("Get " + quote(it.req.url) + ": " + detail));
  }
  endItem(it, {});
}

void finish(Item& it, CURLcode rc) {
  long status = 0;
  curl_easy_getinfo(it.easy, CURLINFO_RESPONSE_CODE, &status);
  if (it.kind == Kind::File)
    finishFile(it, rc, status);
  else
    finishAnswer(it, rc, status);
}

// Starts one queued item; a file whose kept bytes are already complete and correct needs no
// request at all.
void start(Item& it) {
  if (it.kind == Kind::Answer) return launch(it);
  if (auto st = prepareFile(it); !st) return failItem(it, st.error(), false);
  if (it.req.size > 0 && it.offset == it.req.size) {
    if (checkFile(it)) {
      it.fd.reset();
      it.verified = true;
      return endItem(it, {});
    }
    if (auto st = restartBytes(it); !st) return failItem(it, st.error(), false);
    it.retried = true;
  }
  launch(it);
}

// Gives the checked file its final name.
Status install(Item& it) {
  const std::string& dest = it.req.dest;
  const std::vector<std::string> created = missingFolders(dirName(dest));
  auto st = mkdirAll(dirName(dest));
  if (st) st = renamePath(it.tmp, dest);
  it.verified = false;
  releaseTmp(it);
  if (!st) {
    if (!it.keep) ::unlink(it.tmp.c_str());
    removeFolders(created);
    return st;
  }
  if (it.keep) ::rmdir(dirName(it.tmp).c_str());  // the partial folder, when it is now empty
  rememberFileDigest(dest, it.req.hash);
  return {};
}

}  // namespace

Transfers::Transfers(TransferFn progress) : progress_(std::move(progress)) { sharedMulti(); }

Transfers::~Transfers() {
  for (auto& p : items_) {
    Item& it = *p;
    if (it.state == State::Running) {
      releaseEasy(it);
      if (it.keep && it.received > 0)
        it.fd.reset();
      else
        discardTmp(it);
      releaseTmp(it);
    } else if (it.verified) {
      if (!it.keep) discardTmp(it);
      releaseTmp(it);
    }
  }
  if (lastInFlight_ > 0 && progress_) progress_(TransferProgress{});
}

size_t Transfers::addFile(FileRequest r) {
  auto it = std::make_unique<Item>();
  it->owner = this;
  it->kind = Kind::File;
  if (r.label.empty()) r.label = baseName(r.dest);
  it->req = std::move(r);
  items_.push_back(std::move(it));
  return items_.size() - 1;
}

size_t Transfers::addAnswer(const std::string& url, size_t maxBytes) {
  auto it = std::make_unique<Item>();
  it->owner = this;
  it->kind = Kind::Answer;
  it->req.url = url;
  it->req.label = url;
  it->maxBytes = maxBytes;
  items_.push_back(std::move(it));
  return items_.size() - 1;
}

int Transfers::inFlight() const {
  int n = 0;
  for (const auto& p : items_) n += p->state == State::Running;
  return n;
}

void Transfers::startQueued() {
  int running = 0;
  for (auto& p : items_) running += p->state == State::Running;
  for (auto& p : items_) {
    if (running >= kMaxInFlight) break;
    if (p->state != State::Queued) continue;
    start(*p);
    running += p->state == State::Running;
  }
}

void Transfers::report(bool force) {
  if (!progress_) return;
  TransferProgress tp;
  for (auto& p : items_) {
    if (p->state != State::Running) continue;
    if (tp.inFlight++ == 0) tp.label = p->req.label;
    tp.done += p->received;
    tp.total += std::max(p->expected, p->received);
  }
  const int64_t now = nowMs();
  if (tp.inFlight == 0) {
    if (lastInFlight_ == 0) return;
  } else if (!force && now - lastReportMs_ < kReportEveryMs) {
    return;
  }
  lastReportMs_ = now;
  lastInFlight_ = tp.inFlight;
  progress_(tp);
}

// Waits up to timeoutMs for network activity (none when 0), then moves every transfer along and
// takes the outcomes of those that ended.
void Transfers::drive(int timeoutMs) {
  CURLM* m = sharedMulti();
  startQueued();
  if (timeoutMs > 0) curl_multi_poll(m, nullptr, 0, timeoutMs, nullptr);
  int running = 0;
  curl_multi_perform(m, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Item* it = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &it);
    if (!it) continue;
    // The display sees the last bytes of the batch land before it hears that nothing is in flight.
    if (it->owner == this && inFlight() == 1) report(true);
    finish(*it, msg->data.result);
  }
  startQueued();
  report(false);
}

void Transfers::poll(int waitMs) { drive(waitMs); }

bool Transfers::finished(size_t id) const { return items_.at(id)->state == State::Done; }

Status Transfers::wait(size_t id) {
  Item& it = *items_.at(id);
  if (it.state != State::Done) drive(0);
  while (it.state != State::Done) drive(kReportEveryMs);
  report(false);
  if (!it.result) return it.result;
  if (it.kind == Kind::File && it.verified) return install(it);
  return {};
}

Result<std::string> Transfers::waitAnswer(size_t id) {
  if (auto st = wait(id); !st) return fail(st.error());
  return std::move(items_.at(id)->body);
}

std::string partialPath(const std::string& base, const Hash& hash) {
  // The name is made of the digest only when the digest is plain hexadecimal of a known
  // algorithm: a manifest's text never becomes a path of its own.
  std::string algo = asciiLower(hash.algo);
  if (algo.empty()) algo = "sha256";
  if (algo != "sha1" && algo != "sha256" && algo != "sha512") return "";
  const std::string hex = asciiLower(hash.hex);
  if (hex.empty() || hex.size() > 128) return "";
  for (char c : hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "";
  return join(join(base, kPartialFolder), algo + "-" + hex);
}

void removeStalePartials(const std::string& base, const std::set<std::string>& keep) {
  const std::string dir = join(base, kPartialFolder);
  auto entries = listDir(dir);
  if (!entries) return;
  for (const auto& e : *entries) {
    const std::string path = join(dir, e.name);
    if (!keep.count(path) && !tmpsInUse().count(path) && e.isRegular && !e.isSymlink) ::unlink(path.c_str());
  }
  ::rmdir(dir.c_str());  // only when empty
}

}  // namespace tolvana
