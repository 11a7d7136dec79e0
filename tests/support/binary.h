// Runs the real installer binary for end-to-end tests: the binary is copied into the test's own
// folder (so its log lands there), started with the sandbox's HOME and TMPDIR, fed standard
// input, and its output and exit status captured. A run that hangs is killed after a limit.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvana::test {

struct BinaryRun {
  int status = -1;  // exit status; 128 + signal when killed
  std::string out, err;
  bool killed = false;  // killed by killAfterLines or killWhen
};

struct RunOptions {
  std::optional<std::string> input;           // standard input; nullopt = closed (/dev/null)
  std::map<std::string, std::string> env;     // extra variables (added to the current ones)
  std::vector<std::string> unsetEnv;
  int timeoutSeconds = 120;
  int killAfterLines = -1;  // SIGKILL the process once this many lines arrived on stdout
  std::string killWhen;     // SIGKILL the process once stdout contains this text
  // Sends signalNumber to the process (not its group) once stdout contains signalWhen.
  std::string signalWhen;
  int signalNumber = 0;
  bool holdInput = false;  // keep standard input open (after input) until the process ends
};

// Copies the built binary (or another build of the installer) into dir and returns its path.
std::string installBinary(const std::string& dir, const std::string& built = TOLVANA_BINARY);
BinaryRun runBinary(const std::string& exe, const std::vector<std::string>& args, const RunOptions& opts = {});

}  // namespace tolvana::test
