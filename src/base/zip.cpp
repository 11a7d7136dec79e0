/*
 * Wraps a libzip handle that exactly one ZipArchive owns. open creates it, moves pass it on and
 * leave null behind, and the destructor discards it; the other methods hand it to libzip
 * unchecked, so they must not be called on a moved-from object.
 */
#include "base/zip.h"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace tolvana {

namespace {

struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

Result<ZipArchive> ZipArchive::open(const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string msg = "open " + path + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return fail(msg);
  }
  return ZipArchive(z);
}

ZipArchive& ZipArchive::operator=(ZipArchive&& o) noexcept {
  if (this != &o) {
    // The handle held so far is released before the new one replaces it, or it would leak.
    if (z_) zip_discard(z_);
    z_ = o.z_;
    o.z_ = nullptr;
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  if (z_) zip_discard(z_);
}

uint64_t ZipArchive::entryCount() const {
  zip_int64_t n = zip_get_num_entries(z_, 0);
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

std::optional<std::string_view> ZipArchive::entryName(uint64_t i, Names names) const {
  const char* name = zip_get_name(z_, i, names == Names::Raw ? ZIP_FL_ENC_RAW : 0);
  // The returned view points into memory libzip owns, so it must not outlive the archive.
  if (!name) return std::nullopt;
  return std::string_view(name);
}

std::optional<uint64_t> ZipArchive::entrySize(uint64_t i) const {
  zip_stat_t st;
  zip_stat_init(&st);
  // libzip marks in st.valid which fields it filled; without the size bit st.size means nothing.
  if (zip_stat_index(z_, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
  return st.size;
}

Result<std::string> ZipArchive::read(uint64_t i, size_t limit) const {
  std::string name(entryName(i).value_or(""));
  std::unique_ptr<zip_file_t, ZipFileClose> f(zip_fopen_index(z_, i, 0));
  if (!f) return fail("open " + name + ": " + std::string(zip_strerror(z_)));
  std::string data;
  char buf[1 << 15];
  while (data.size() < limit) {
    // The request shrinks near the limit: with limit 40000, a full first read of 32768 bytes
    // leaves at most 7232 for the next.
    zip_int64_t got = zip_fread(f.get(), buf, std::min(sizeof buf, limit - data.size()));
    if (got < 0) return fail("read " + name + ": " + std::string(zip_file_strerror(f.get())));
    if (got == 0) break;
    data.append(buf, static_cast<size_t>(got));
  }
  return data;
}

}  // namespace tolvana
