// The command line of `tolvana-pack`: the first argument names the command (build, check,
// keygen, sign); its
// one-dash options may stand before or after its one positional argument. A bad option, a
// missing value or a missing argument prints the usage on standard error and gives status 2;
// a failed command prints "[실패] " and its message and gives 1; success gives 0.
#pragma once

#include <string>
#include <vector>

namespace tolvana {

int packToolMain(const std::vector<std::string>& args);

}  // namespace tolvana
