// Running an external program: argv[0] is looked up on PATH (no shell is involved), standard
// input is /dev/null, standard output is captured, standard error is captured separately.
// The call waits for the program to end. A program that cannot be started is an Error.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace tolvana {

struct ProcessResult {
  int status = -1;      // exit status; 128 + signal number when killed by a signal
  std::string out;      // standard output
  std::string err;      // standard error
};

Result<ProcessResult> runProcess(const std::vector<std::string>& argv);
// The full path of an executable named name on PATH, or "" when there is none.
std::string findExecutable(const std::string& name);

}  // namespace tolvana
