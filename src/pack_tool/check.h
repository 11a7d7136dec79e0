// `tolvana-pack check`: reads a published manifest (a URL, with the installer's HTTP client, or a
// local file), validates it as the installer does, resolves its Modrinth projects as the
// installer would, and downloads every file (many in flight, on the installer's transfer engine)
// to compare its size and digest. Each body goes to a temporary folder that is removed
// afterwards; nothing else is written. One line per problem, then a summary line.
#pragma once

#include <string>
#include <string_view>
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
// Verifies bytes against source + ".sig" (fetched or read the same way) with the keys, given in
// the installer's setting form.
Status checkSourceSignature(const std::string& source, std::string_view bytes, const std::string& keys);

// Checks every file of a validated manifest (Modrinth projects resolved first) and reports each
// problem through log: "✗ PATH: ..." for an unreachable file, a wrong size, a wrong digest or a
// path given twice, "✗ modrinth[i] PROJECT: ..." for a project that does not resolve. The
// summary line counts earlierProblems too (those the caller reported before).
CheckResult checkFiles(Manifest m, const LogFn& log, size_t earlierProblems = 0);

}  // namespace tolvana
