// Builders for test inputs: ZIP/jar archives written with libzip, SQLite databases made from
// SQL text with the real library.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tolvana::test {

// Writes a ZIP archive at path with the entries (name, content) in the given order.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
// The bytes of such an archive.
std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries);
// Creates (or opens) the SQLite database at path and runs the SQL script; throws on error.
void execSql(const std::string& path, const std::string& sql);

}  // namespace tolvana::test
