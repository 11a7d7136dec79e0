/*
 * Runs the SQLite wrappers against small database files in a temporary home. One test steps
 * through rows of mixed kinds and compares what the typed readers give; the other provokes
 * failures in prepare, checking their messages, and shows how the open mode decides whether an
 * absent file is an error.
 */
#include "base/sqlite.h"

#include <gtest/gtest.h>

#include "support/builders.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

TEST(Sqlite, BoundParametersAndTypedColumns) {
  test::TempHome home;
  std::string path = home.file("t.db");
  // Columns i and b have no declared type, so SQLite stores each value as given and '12' stays
  // text.
  test::execSql(path, R"sql(
CREATE TABLE t (k TEXT, i, b);
INSERT INTO t VALUES ('a', 7, 1), ('a', '12', 'true'), ('a', NULL, 'f'), ('a', 2.5, 'yes'), ('b', 'x', 0);
)sql");
  auto db = SqliteDb::open(path, SqliteDb::Mode::ReadWrite);
  ASSERT_TRUE(db);
  // The key is bound, never spliced into the SQL.
  auto st =
      db->prepare("SELECT k, i, b FROM t WHERE k = ? AND rowid >= ? ORDER BY rowid", {std::string("a"), int64_t{1}});
  ASSERT_TRUE(st);
  std::vector<std::pair<std::optional<int64_t>, std::optional<bool>>> rows;
  while (st->step()) {
    EXPECT_EQ(st->text(0), "a");
    rows.emplace_back(st->integer(1), st->boolean(2));
  }
  using R = std::pair<std::optional<int64_t>, std::optional<bool>>;
  // The fourth row gives none twice: 2.5 has a fraction and 'yes' is not an accepted word. The 'b'
  // row is kept out by the bound key.
  EXPECT_EQ(rows, (std::vector<R>{{7, true}, {12, true}, {std::nullopt, false}, {std::nullopt, std::nullopt}}));

  auto nul = db->prepare("SELECT NULL, ''");
  ASSERT_TRUE(nul && nul->step());
  EXPECT_TRUE(nul->isNull(0));
  EXPECT_EQ(nul->text(0), std::nullopt);
  EXPECT_EQ(nul->text(1), "");
}

TEST(Sqlite, Errors) {
  test::TempHome home;
  std::string path = home.file("t.db");
  test::execSql(path, "CREATE TABLE t (k TEXT);");
  auto db = SqliteDb::open(path, SqliteDb::Mode::ReadWrite);
  ASSERT_TRUE(db);
  auto missing = db->prepare("SELECT nope FROM t");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no such column: nope");
  auto empty = db->prepare("  ");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "empty statement");

  EXPECT_FALSE(SqliteDb::open(home.file("absent.db"), SqliteDb::Mode::ReadWrite));
  EXPECT_TRUE(SqliteDb::open(home.file("made.db"), SqliteDb::Mode::ReadWriteCreate));
}

}  // namespace
}  // namespace tolvana
