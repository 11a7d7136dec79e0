// `tolvana-pack check`: reads a published manifest (a URL, with the installer's HTTP client, or a
// local file), validates it as the installer does, resolves its Modrinth projects as the
// installer would, and downloads every file to compare its size and digest. Bodies are held in
// memory and dropped; nothing is written to disk. One line per problem, then a summary line.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "pack/manifest.h"

namespace tolvana {

struct CheckResult {
  size_t files = 0;     // file entries checked
  size_t problems = 0;  // lines reported
  bool ok() const { return problems == 0; }
};

// The manifest bytes from a http:// or https:// URL, or from a file.
Result<std::string> readManifestSource(const std::string& source);

// Checks every file of a validated manifest (Modrinth projects resolved first) and reports each
// problem through log: "✗ PATH: ..." for an unreachable file, a wrong size, a wrong digest or a
// path given twice, "✗ modrinth[i] PROJECT: ..." for a project that does not resolve.
CheckResult checkFiles(Manifest m, const LogFn& log);

}  // namespace tolvana
