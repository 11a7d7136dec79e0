/*
 * Moves HOME and TMPDIR into a new sandbox folder, and reads test files and fixtures. The
 * environment belongs to the whole process, so guards must be destroyed in the reverse order of
 * their creation for the right values to return.
 */
#include "support/temp_home.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/files.h"
#include "base/paths.h"

namespace tolvana::test {

TempHome::TempHome() {
  const char* h = getenv("HOME");
  const char* t = getenv("TMPDIR");
  // Remembers whether each variable was set at all, since an empty value and an absent one are
  // restored differently.
  hadHome_ = h != nullptr;
  hadTmp_ = t != nullptr;
  if (h) oldHome_ = h;
  if (t) oldTmp_ = t;
  std::string base = t && *t ? t : "/tmp";
  std::string tmpl = base + "/tolvana-test-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  sandbox_ = buf.data();
  root_ = sandbox_ + "/home";
  tmp_ = sandbox_ + "/tmp";
  (void)mkdirAll(root_);
  (void)mkdirAll(tmp_);
  setenv("HOME", root_.c_str(), 1);
  setenv("TMPDIR", tmp_.c_str(), 1);
}

TempHome::~TempHome() {
  if (hadHome_) setenv("HOME", oldHome_.c_str(), 1);
  else unsetenv("HOME");
  if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
  else unsetenv("TMPDIR");
  (void)removeAll(sandbox_);
}

std::string TempHome::file(const std::string& rel) const { return root_ + "/" + rel; }

void TempHome::write(const std::string& rel, const std::string& content) const {
  std::string p = file(rel);
  (void)mkdirAll(dirName(p));
  if (!writeFile(p, content)) throw std::runtime_error("cannot write " + p);
}

std::string TempHome::read(const std::string& rel) const { return slurp(file(rel)); }

std::string slurp(const std::string& path) {
  auto r = readFile(path);
  // A missing file and an empty one look the same here; fixture() throws instead.
  return r ? *r : std::string();
}

std::string fixturePath(const std::string& name) { return std::string(TOLVANA_FIXTURES_DIR) + "/" + name; }

std::string fixture(const std::string& name) {
  auto r = readFile(fixturePath(name));
  if (!r) throw std::runtime_error("missing fixture " + name);
  return *r;
}

}  // namespace tolvana::test
