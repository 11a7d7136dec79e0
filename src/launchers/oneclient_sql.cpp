/*
 * Wraps the SQLite C API in owning handles and Result values: a connection is opened, a statement
 * is prepared on it with its parameters bound, and the caller then steps it and reads the current
 * row. The column readers go by the type a value is stored with, which in SQLite may differ from
 * the declared column type. A statement has to go before its connection, because sqlite3_close
 * refuses while one is still open.
 */
#include "launchers/oneclient_sql.h"

#include <charconv>
#include <cmath>

namespace tolvana::oneclient_sql {

Result<Db> openDb(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Taken over before rc is checked, since SQLite usually hands back a handle even when opening
  // fails and that handle must still be closed.
  Db db(raw);
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return fail(msg);
  }
  return db;
}

Result<Stmt> query(sqlite3* db, const std::string& sql, const std::vector<Param>& params) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return fail(std::string(sqlite3_errmsg(db)));
  }
  Stmt st(raw);
  for (size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, so params[0] binds to index 1.
    int idx = static_cast<int>(i) + 1;
    int rc = std::holds_alternative<int64_t>(params[i])
                 ? sqlite3_bind_int64(raw, idx, std::get<int64_t>(params[i]))
                 : sqlite3_bind_text(raw, idx, std::get<std::string>(params[i]).c_str(),
                                     static_cast<int>(std::get<std::string>(params[i]).size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return fail(std::string(sqlite3_errmsg(db)));
  }
  return st;
}

bool nextRow(sqlite3_stmt* s) { return sqlite3_step(s) == SQLITE_ROW; }

std::optional<std::string> textCol(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  // The text is fetched before its length because fetching may convert the value, and the byte
  // count must describe the converted form.
  const unsigned char* p = sqlite3_column_text(s, i);
  int n = sqlite3_column_bytes(s, i);
  if (!p) return std::string();
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

std::optional<int64_t> intCol(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(s, i);
    case SQLITE_FLOAT: {
      double d = sqlite3_column_double(s, i);
      // The limit lies below 2^63 (about 9.223e18), so the cast cannot overflow. 3.0 gives 3, 3.5
      // gives none.
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
      return std::nullopt;
    }
    case SQLITE_TEXT: {
      auto t = textCol(s, i);
      int64_t v = 0;
      const char* b = t->data();
      const char* e = b + t->size();
      auto [p, ec] = std::from_chars(b, e, v);
      // The number must fill the whole text: "12" gives 12, but "12a" leaves p short of e and
      // gives none.
      if (ec != std::errc() || p != e || t->empty()) return std::nullopt;
      return v;
    }
    default:
      return std::nullopt;
  }
}

std::optional<bool> boolCol(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_TEXT) {
    auto t = textCol(s, i);
    // Text is matched by word, so "2" gives none although the integer 2 is true.
    if (*t == "1" || *t == "true" || *t == "TRUE" || *t == "t") return true;
    if (*t == "0" || *t == "false" || *t == "FALSE" || *t == "f") return false;
    return std::nullopt;
  }
  auto v = intCol(s, i);
  if (!v) return std::nullopt;
  return *v != 0;
}

}  // namespace tolvana::oneclient_sql
