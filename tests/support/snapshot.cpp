/*
 * Walks the folder tree and reads each file into one map; empty folders and folders that cannot be
 * listed leave no entry.
 */
#include "support/snapshot.h"

#include "base/files.h"

namespace tolvana::test {

namespace {
void walk(const std::string& root, const std::string& rel, Snapshot& out) {
  auto entries = listDir(rel.empty() ? root : root + "/" + rel);
  if (!entries) return;
  for (const auto& e : *entries) {
    std::string r = rel.empty() ? e.name : rel + "/" + e.name;
    // Linked folders are not descended into, so a link to a parent cannot cause endless recursion.
    if (e.isDir && !e.isSymlink) walk(root, r, out);
    else if (auto data = readFile(root + "/" + r)) out[r] = *data;
  }
}
}  // namespace

Snapshot snapshot(const std::string& dir) {
  Snapshot s;
  walk(dir, "", s);
  return s;
}

}  // namespace tolvana::test
