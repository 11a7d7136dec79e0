/*
 * Gives each SQLite handle one owner, which frees it on reset, on reassignment or at the end of
 * its life. An open connection prepares a statement with its parameters bound, step moves through
 * the rows, and the column readers look at the current row, so they need a step that returned
 * true.
 */
#include "base/sqlite.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>

namespace tolvana {

SqliteStmt& SqliteStmt::operator=(SqliteStmt&& o) noexcept {
  if (this != &o) {
    reset();
    st_ = o.st_;
    o.st_ = nullptr;
  }
  return *this;
}

void SqliteStmt::reset() {
  if (st_) sqlite3_finalize(st_);
  st_ = nullptr;
}

bool SqliteStmt::step() { return sqlite3_step(st_) == SQLITE_ROW; }

bool SqliteStmt::isNull(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }

std::optional<std::string> SqliteStmt::text(int i) const {
  if (isNull(i)) return std::nullopt;
  const unsigned char* p = sqlite3_column_text(st_, i);
  // The byte count is asked for after the text, since fetching the text may convert the value and
  // change its length.
  int n = sqlite3_column_bytes(st_, i);
  if (!p) return std::string();
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

std::optional<int64_t> SqliteStmt::integer(int i) const {
  switch (sqlite3_column_type(st_, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(st_, i);
    case SQLITE_FLOAT: {
      double d = sqlite3_column_double(st_, i);
      // 3.0 gives 3 and 2.5 gives none. The limit lies just under 2^63 (about 9.22e18), from where
      // on the cast would be undefined.
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
      return std::nullopt;
    }
    case SQLITE_TEXT: {
      auto t = text(i);
      int64_t v = 0;
      const char* b = t->data();
      const char* e = b + t->size();
      auto [p, ec] = std::from_chars(b, e, v);
      // The whole text must be a number in range: "12" gives 12, while "12a" and " 12" give none.
      if (ec != std::errc() || p != e || t->empty()) return std::nullopt;
      return v;
    }
    default:
      return std::nullopt;
  }
}

std::optional<bool> SqliteStmt::boolean(int i) const {
  // Text is settled here and never reaches integer(): the text "2" gives none, while the integer 2
  // gives true.
  if (sqlite3_column_type(st_, i) == SQLITE_TEXT) {
    auto t = text(i);
    if (*t == "1" || *t == "true" || *t == "TRUE" || *t == "t") return true;
    if (*t == "0" || *t == "false" || *t == "FALSE" || *t == "f") return false;
    return std::nullopt;
  }
  auto v = integer(i);
  if (!v) return std::nullopt;
  return *v != 0;
}

Result<SqliteDb> SqliteDb::open(const std::string& path, Mode mode) {
  int flags = SQLITE_OPEN_READWRITE;
  if (mode == Mode::ReadWriteCreate) flags |= SQLITE_OPEN_CREATE;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Owned before the check, because SQLite usually hands back a handle even on failure, and that
  // handle must be closed.
  SqliteDb db(raw);
  if (rc != SQLITE_OK) return fail(Error(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  return db;
}

SqliteDb& SqliteDb::operator=(SqliteDb&& o) noexcept {
  if (this != &o) {
    reset();
    db_ = o.db_;
    o.db_ = nullptr;
  }
  return *this;
}

void SqliteDb::reset() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

Result<SqliteStmt> SqliteDb::prepare(const std::string& sql, const std::vector<SqliteParam>& params) const {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  SqliteStmt st(raw);
  if (rc != SQLITE_OK) return fail(Error(sqlite3_errmsg(db_)));
  // Blank or comment-only SQL compiles without an error to a null statement.
  if (!raw) return fail(Error("empty statement"));
  for (size_t i = 0; i < params.size(); ++i) {
    int idx = static_cast<int>(i) + 1;
    const SqliteParam& p = params[i];
    // SQLITE_TRANSIENT makes SQLite copy the text, so params need not outlive this call.
    rc = std::holds_alternative<int64_t>(p)
             ? sqlite3_bind_int64(raw, idx, std::get<int64_t>(p))
             : sqlite3_bind_text(raw, idx, std::get<std::string>(p).c_str(),
                                 static_cast<int>(std::get<std::string>(p).size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return fail(Error(sqlite3_errmsg(db_)));
  }
  return st;
}

}  // namespace tolvana
