// The catch-all for unexpected failures: an exception that reaches the entry point is logged
// as "[충돌] <text>\n<stack trace>", shown in the "설치 프로그램 오류" dialog, and ends the
// process with status 2. A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) while the
// guard is armed writes the same kind of line to the log and to standard output, writes the
// crash dialog in its terminal form, shows it in the dialog program when the dialogs use one,
// and exits 2. Everything the handler writes or runs is prepared when the guard is armed.
#pragma once

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "core/logger.h"
#include "ui/dialogs.h"

namespace tolvana {

// The text of the exception being handled; call only inside a catch block.
std::string currentFailureText();

// The calling thread's stack, one frame a line, without a final line break.
std::string stackTrace();

// The message of the crash dialog, naming the log's path (or its usual place when empty).
std::string crashMessage(const std::string& logPath);

// Logs the crash line, shows the crash dialog, closes the log and returns the exit status 2.
// Failures of the dialog itself are swallowed.
int crashGuard(UI& ui, Logger& lg, const std::string& failure, const std::string& trace);

// The crash dialog as a fatal signal shows it: the terminal text, and the command of the
// dialog program (empty when the dialogs are the terminal's).
struct CrashDialog {
  std::string terminalText;
  std::vector<std::string> command;
};
CrashDialog crashDialog(const UI& ui, const std::string& logPath);

// Installs the fatal-signal handlers writing to the log's descriptor and showing the crash
// dialog of ui; the previous handlers come back when the guard goes out of scope.
class FatalSignalGuard {
 public:
  FatalSignalGuard(const Logger& lg, const UI& ui);
  ~FatalSignalGuard();
  FatalSignalGuard(const FatalSignalGuard&) = delete;
  FatalSignalGuard& operator=(const FatalSignalGuard&) = delete;

  struct Prepared;

 private:
  static constexpr int kSignals = 5;
  struct sigaction old_[kSignals];
  bool ownStack_ = false;
  std::unique_ptr<Prepared> prepared_;
};

}  // namespace tolvana
