// A stand-in osascript for tests that put a folder first on PATH: call n records its argument
// count in argc.n, its first argument in arg1.n and its script in script.n, then runs the given
// extra shell lines (which may answer and exit themselves), then prints out.n, writes err.n to
// its error output and exits with status.n (0 when absent). The calls so far are in count.
#pragma once

#include <string>

namespace tolvana::test {

// Writes dir/osascript (dir must exist) and makes it executable; false when that fails.
bool writeFakeOsascript(const std::string& dir, const std::string& extraLines = "");

}  // namespace tolvana::test
