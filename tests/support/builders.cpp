/*
 * Makes real archives and databases for tests through libzip and SQLite, and throws when a library
 * call fails. Archives are always written to disk; the variant returning bytes writes one in a
 * temporary folder and reads it back.
 */
#include "support/builders.h"

#include <sqlite3.h>
#include <zip.h>

#include <stdexcept>

#include "base/files.h"

namespace tolvana::test {

void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open failed for " + path);
  for (const auto& [name, content] : entries) {
    // The source only points at content without copying it, and libzip reads it at zip_close, so
    // entries must stay alive until then.
    zip_source_t* src = zip_source_buffer_create(content.data(), content.size(), 0, nullptr);
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      // zip_file_add takes over the source only on success, so after a failure it is still ours to
      // free.
      if (src) zip_source_free(src);
      zip_discard(z);
      throw std::runtime_error("zip_file_add failed for " + name);
    }
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    throw std::runtime_error("zip_close failed for " + path);
  }
}

std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto dir = TempDir::create("tolvana-zip-");
  if (!dir) throw std::runtime_error("temp dir");
  std::string p = dir->path() + "/a.zip";
  writeZip(p, entries);
  auto r = readFile(p);
  if (!r) throw std::runtime_error("read zip");
  return *r;
}

void execSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it has to be closed too.
    sqlite3_close(db);
    throw std::runtime_error("sqlite3_open " + path);
  }
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
  std::string m = msg ? msg : "";
  sqlite3_free(msg);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("sqlite: " + m);
}

}  // namespace tolvana::test
