// The bytes of every regular file below a folder, by path relative to it, for before/after
// comparisons of a player's folders.
#pragma once

#include <map>
#include <string>

namespace tolvana::test {

using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& dir);

}  // namespace tolvana::test
