// A fresh temporary folder used as HOME and TMPDIR for one test; the previous values come back
// and the folder is removed when it goes out of scope.
#pragma once

#include <string>

namespace tolvana::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return root_; }   // the home folder
  const std::string& tmp() const { return tmp_; }     // TMPDIR, inside the sandbox
  std::string file(const std::string& rel) const;     // root + "/" + rel
  // Writes a file below the home, creating its folders.
  void write(const std::string& rel, const std::string& content) const;
  std::string read(const std::string& rel) const;

 private:
  std::string root_, tmp_, sandbox_;
  std::string oldHome_, oldTmp_;
  bool hadHome_ = false, hadTmp_ = false;
};

// Reads a whole file, or "" when it cannot be read.
std::string slurp(const std::string& path);
// A file of tests/fixtures/real-world: files written by the real game, launchers and services
// (SOURCES.md there says where each came from).
std::string fixturePath(const std::string& name);
std::string fixture(const std::string& name);

}  // namespace tolvana::test
