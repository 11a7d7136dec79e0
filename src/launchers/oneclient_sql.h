// Small SQLite helpers for reading OneClient's database copy: move-only owners of the
// connection and of a statement, prepared statements with bound parameters, and typed column
// reads that refuse a value of the wrong kind (a NULL where a text is wanted, a word where a
// number is wanted), so the caller can drop such a row.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"

namespace tolvana::oneclient_sql {

struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;

struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// Opens the database file at path as an ordinary database (no URI interpretation).
Result<Db> openDb(const std::string& path);

using Param = std::variant<int64_t, std::string>;

// Prepares sql and binds the parameters in order. Errors carry SQLite's message; a statement
// that names a missing table or column fails here.
Result<Stmt> query(sqlite3* db, const std::string& sql, const std::vector<Param>& params = {});

// Steps to the next row: true for a row, false at the end or on a stepping error.
bool nextRow(sqlite3_stmt* s);

std::optional<std::string> textCol(sqlite3_stmt* s, int i);  // NULL gives none
std::optional<int64_t> intCol(sqlite3_stmt* s, int i);       // NULL, non-numeric text give none
std::optional<bool> boolCol(sqlite3_stmt* s, int i);         // integers: non-zero is true

}  // namespace tolvana::oneclient_sql
