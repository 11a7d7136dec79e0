/*
 * Runs a program inside a detached tmux session, so that tests can read its screen as text.
 * start() writes a shell script that launches the program and then saves its exit status to a file
 * in dir_, which exitStatus() and wait() read. Every tmux call goes through one helper that
 * addresses this object's own server.
 */
#include "support/tmux_screen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "base/files.h"
#include "base/process.h"
#include "base/strings.h"
#include "support/temp_home.h"

namespace tolvana::test {

namespace {

// Closes the quotes around each single quote and escapes it, so it's becomes 'it'\''s' and the
// shell expands nothing.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Together with the process id this gives each screen its own socket name, also between test
// processes running at once.
std::atomic<int> gNext{0};

}  // namespace

TmuxScreen::TmuxScreen(std::string dir, int width, int height)
    : dir_(std::move(dir)),
      socket_("tolvana-" + std::to_string(getpid()) + "-" + std::to_string(gNext++)),
      width_(width),
      height_(height) {}

TmuxScreen::~TmuxScreen() {
  if (started_) tmux({"kill-server"});
}

std::string TmuxScreen::tmux(const std::vector<std::string>& args) const {
  // The private socket and the empty configuration keep the user's own tmux sessions and settings
  // out of the test.
  std::vector<std::string> argv{"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = runProcess(argv);
  if (!r) throw std::runtime_error("tmux: " + r.error().message());
  return r->out;
}

void TmuxScreen::start(const std::string& exe, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env) {
  std::string script = "#!/bin/sh\n";
  for (const auto& [k, v] : env) script += "export " + k + "=" + shellQuote(v) + "\n";
  // The program starts after the cd into its folder, so exe should be an absolute path. If the cd
  // fails, the script ends without a status file.
  script += "cd " + shellQuote(exe.substr(0, exe.rfind('/'))) + " || exit 127\n" + shellQuote(exe);
  for (const auto& a : args) script += " " + shellQuote(a);
  // The pane stays open after the program so that its last screen can still be read.
  script += "\necho $? > " + shellQuote(dir_ + "/status") + "\nexec sleep 600\n";
  const std::string path = dir_ + "/start.sh";
  if (!writeFile(path, script)) throw std::runtime_error("cannot write " + path);
  chmod(path.c_str(), 0755);
  tmux({"new-session", "-d", "-x", std::to_string(width_), "-y", std::to_string(height_), path});
  started_ = true;
}

std::vector<std::string> TmuxScreen::lines(bool joinWrapped) const {
  // Captures from the start of the scroll-back to the end of the visible screen, not just what is
  // on view.
  std::vector<std::string> args{"capture-pane", "-p", "-S", "-", "-E", "-"};
  if (joinWrapped) args.push_back("-J");
  std::string text = tmux(args);
  std::vector<std::string> rows;
  size_t i = 0;
  while (i < text.size()) {
    size_t k = text.find('\n', i);
    if (k == std::string::npos) k = text.size();
    std::string row = text.substr(i, k - i);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
    i = k + 1;
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::optional<int> TmuxScreen::exitStatus() const {
  std::string s = slurp(dir_ + "/status");
  // The shell creates the file before echo fills it, so only a trailing newline shows that the
  // number is complete.
  if (s.empty() || s.back() != '\n') return std::nullopt;
  return std::stoi(s);
}

int TmuxScreen::pid() const {
  // The pane runs the start script; the program is its only child.
  std::string shell = tmux({"display-message", "-p", "#{pane_pid}"});
  auto r = runProcess({"pgrep", "-P", std::string(trimSpace(shell))});
  // pgrep fails when there is no child, which is so before the program starts and after it ends,
  // when the shell has turned into sleep.
  if (!r || r->status != 0) return 0;
  return std::atoi(r->out.c_str());
}

int TmuxScreen::wait(int timeoutSeconds) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto st = exitStatus()) return *st;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A shell exit status is never negative, so -1 can only mean that the time ran out.
  return -1;
}

}  // namespace tolvana::test
