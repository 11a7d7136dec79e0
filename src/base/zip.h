// A move-only, read-only view of a ZIP archive (jars, bundle archives) over libzip: entries in
// central-directory order, their names and sizes, and an entry's bytes up to a limit. Nothing
// is ever written to the archive; errors read like "open PATH: <libzip's message>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

struct zip;

namespace tolvana {

class ZipArchive {
 public:
  // How entry names are given: the stored bytes, or as libzip guesses them (a name that is
  // not UTF-8 is then converted from CP437).
  enum class Names { Raw, Guessed };

  // Opens the archive at path read-only. Any file is tried: callers that must not block on a
  // FIFO or device check for a regular file first.
  static Result<ZipArchive> open(const std::string& path);

  ZipArchive(ZipArchive&& o) noexcept : z_(o.z_) { o.z_ = nullptr; }
  ZipArchive& operator=(ZipArchive&& o) noexcept;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  uint64_t entryCount() const;  // entries are numbered 0 .. entryCount()-1 in directory order
  // The name of entry i; none when libzip has none for it (a deleted or unreadable entry).
  std::optional<std::string_view> entryName(uint64_t i, Names names = Names::Raw) const;
  // The uncompressed size the directory records for entry i, when it records one.
  std::optional<uint64_t> entrySize(uint64_t i) const;
  // At most limit bytes of entry i (fewer when it is shorter). Errors: "open NAME: ..." when the
  // entry cannot be opened, "read NAME: ..." when its data cannot be read (NAME as stored).
  Result<std::string> read(uint64_t i, size_t limit = std::numeric_limits<size_t>::max()) const;

 private:
  explicit ZipArchive(struct zip* z) : z_(z) {}
  struct zip* z_ = nullptr;
};

}  // namespace tolvana
