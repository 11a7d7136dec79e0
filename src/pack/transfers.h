// Many HTTP transfers in flight at once on libcurl's multi interface, driven on the caller's one
// thread. A batch queues requests, starts them in the order they were added (at most
// kMaxInFlight at a time; HTTP/2 streams on one connection where the server offers them, else up
// to kMaxHostConnections connections per host, kept for reuse by the whole process) and hands
// each result back when the caller waits for it, so results are taken in the caller's order.
// A file streams into a temporary file while its digest is computed and takes its final name
// only in wait(), after the digest check (and, while it arrives, the check that it is no longer
// than its declared size); on failure nothing appears under that name.
// Partial bytes of a file with a digest are kept under a name tied to that digest and continued
// by the next attempt with a Range request. An in-memory answer is capped (kMaxAnswerBytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "pack/digest.h"

namespace tolvana {

// 16 requests in flight keep a 100 Mbit/s link with a 40 ms round trip busy even when every file
// is a few kilobytes (16 files of 60 KB on average are twice the link's bytes in flight); more
// connections than that only add slow starts and load on the server.
constexpr int kMaxInFlight = 16;
constexpr int kMaxHostConnections = 16;
// The largest answer held in memory: the manifest, the Modrinth and Fabric meta answers.
constexpr size_t kMaxAnswerBytes = size_t(32) << 20;

struct FileRequest {
  std::string url;
  std::string dest;
  Hash hash;
  int64_t size = 0;     // the declared size; 0 when unknown. A longer body fails at size + 1 bytes
  std::string partial;  // where bytes are kept between attempts (partialPath); empty: dest + ".part",
                        // removed on any failure
  std::string label;    // what the progress callable names; the file name of dest when empty
};

class Transfers {
 public:
  explicit Transfers(TransferFn progress = nullptr);
  // Stops what is still in flight: a kept partial file stays for the next attempt, everything
  // else that this batch wrote and did not install is removed.
  ~Transfers();
  Transfers(const Transfers&) = delete;
  Transfers& operator=(const Transfers&) = delete;

  size_t addFile(FileRequest r);
  size_t addAnswer(const std::string& url, size_t maxBytes = kMaxAnswerBytes);
  // Drives every transfer until this one has finished. A file is then installed under its dest
  // (folders created 0755, file 0644), or the error is returned and dest is as it was.
  Status wait(size_t id);
  Result<std::string> waitAnswer(size_t id);
  // Moves the transfers along, waiting at most waitMs for the network (0: between other work
  // on the same thread).
  void poll(int waitMs = 0);
  // True once this transfer's outcome is known (wait() then returns at once).
  bool finished(size_t id) const;

  struct Item;

 private:
  void drive(int timeoutMs);
  int inFlight() const;
  void startQueued();
  void report(bool force);
  std::vector<std::unique_ptr<Item>> items_;
  TransferFn progress_;
  int64_t lastReportMs_ = 0;
  int lastInFlight_ = 0;
};

// The file that keeps the partial bytes of a download with this expected digest, in a hidden
// folder of base (the folder the file goes into, on the same file system); empty when the digest
// is empty or not plain hexadecimal of sha1, sha256 or sha512 (such a file is fetched whole).
std::string partialPath(const std::string& base, const Hash& hash);
// Removes every partial file of base whose path is not in keep (paths as partialPath makes
// them), and the folder itself once it is empty.
void removeStalePartials(const std::string& base, const std::set<std::string>& keep);

}  // namespace tolvana
