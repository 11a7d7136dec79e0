// A real terminal for end-to-end tests: a program run in a detached tmux session with a server
// of its own, whose screen (history included) can be read while the program runs and after it
// has ended. The server goes when the object goes out of scope.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvana::test {

class TmuxScreen {
 public:
  // dir receives the start script and the exit status file.
  TmuxScreen(std::string dir, int width, int height);
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  // Starts exe with args in its own folder, with these variables added to the environment.
  void start(const std::string& exe, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env);
  // The rows of the history and the screen, trailing spaces and trailing empty rows dropped;
  // with joinWrapped, a line that the terminal wrapped is one row.
  std::vector<std::string> lines(bool joinWrapped = false) const;
  // The program's exit status once it has ended.
  std::optional<int> exitStatus() const;
  // The program's process id while it runs; 0 when there is none.
  int pid() const;
  // Waits for the end; -1 after the limit.
  int wait(int timeoutSeconds) const;

 private:
  std::string tmux(const std::vector<std::string>& args) const;
  std::string dir_, socket_;
  int width_, height_;
  bool started_ = false;
};

}  // namespace tolvana::test
