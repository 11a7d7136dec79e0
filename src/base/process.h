// Running an external program: argv[0] is looked up on PATH (no shell is involved), standard
// input is /dev/null, standard output is captured, standard error is captured separately.
// The call waits for the program to end. A program that cannot be started is an Error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tolvana {

struct ProcessResult {
  int status = -1;      // exit status; 128 + signal number when killed by a signal
  std::string out;      // standard output
  std::string err;      // standard error
};

Result<ProcessResult> runProcess(const std::vector<std::string>& argv);
// The process ids in pgrep's output: one decimal number per line, surrounding space allowed;
// a line that is anything else, or a number that is not positive, is left out.
std::vector<long> parsePidList(std::string_view out);
// The full path of an executable named name on PATH, or "" when there is none.
std::string findExecutable(const std::string& name);

}  // namespace tolvana
