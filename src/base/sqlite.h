// Move-only owners of an SQLite connection and of a prepared statement, for reading the
// launchers' database copies: statements take bound parameters only, and the typed column
// reads refuse a value of the wrong kind (a NULL where a text is wanted, a word where a number
// is wanted) so the caller can drop such a row. Errors carry SQLite's own message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tolvana {

using SqliteParam = std::variant<int64_t, std::string>;

// One prepared statement; finalized when it goes out of scope.
class SqliteStmt {
 public:
  SqliteStmt() = default;
  explicit SqliteStmt(sqlite3_stmt* st) : st_(st) {}
  SqliteStmt(SqliteStmt&& o) noexcept : st_(o.st_) { o.st_ = nullptr; }
  SqliteStmt& operator=(SqliteStmt&& o) noexcept;
  SqliteStmt(const SqliteStmt&) = delete;
  SqliteStmt& operator=(const SqliteStmt&) = delete;
  ~SqliteStmt() { reset(); }

  sqlite3_stmt* get() const { return st_; }
  void reset();

  // Steps to the next row: true for a row, false at the end or on a stepping error.
  bool step();

  bool isNull(int i) const;
  std::optional<std::string> text(int i) const;  // NULL gives none
  std::optional<int64_t> integer(int i) const;   // NULL, non-numeric text, a fraction give none
  std::optional<bool> boolean(int i) const;      // integers (non-zero is true) and true/false words

 private:
  sqlite3_stmt* st_ = nullptr;
};

// One connection; closed when it goes out of scope (its statements must be gone by then).
class SqliteDb {
 public:
  enum class Mode { ReadWrite, ReadWriteCreate };

  // Opens the database file by its plain path (no URI forms); ReadWrite creates nothing.
  static Result<SqliteDb> open(const std::string& path, Mode mode);

  SqliteDb() = default;
  SqliteDb(SqliteDb&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
  SqliteDb& operator=(SqliteDb&& o) noexcept;
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;
  ~SqliteDb() { reset(); }

  sqlite3* get() const { return db_; }
  void reset();

  // Prepares sql and binds the parameters in order. A statement that names a missing table or
  // column fails here, and so does SQL with no statement in it ("empty statement").
  Result<SqliteStmt> prepare(const std::string& sql, const std::vector<SqliteParam>& params = {}) const;

 private:
  explicit SqliteDb(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace tolvana
