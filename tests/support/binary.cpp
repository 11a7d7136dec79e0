/*
 * Starts a program in a child process with its own environment, folder and process group, and
 * collects what it prints. Arguments and environment are laid out before the fork, then the parent
 * feeds standard input and polls both output pipes until they close or the deadline passes. Text
 * arriving on stdout can trigger a signal or a kill on the way. The child is reaped last, and its
 * wait status becomes one number.
 */
#include "support/binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "base/files.h"

extern char** environ;

namespace tolvana::test {

std::string installBinary(const std::string& dir, const std::string& built) {
  (void)mkdirAll(dir);
  std::string dest = dir + "/TolvanaInstaller";
  if (!copyFile(built, dest)) throw std::runtime_error("cannot copy the binary");
  chmod(dest.c_str(), 0755);
  return dest;
}

BinaryRun runBinary(const std::string& exe, const std::vector<std::string>& args, const RunOptions& opts) {
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    std::string key = kv.substr(0, kv.find('='));
    // A variable set in opts.env is dropped here and added below, so its name appears once and the
    // test's value wins, even over unsetEnv.
    bool drop = opts.env.count(key) > 0;
    for (const auto& u : opts.unsetEnv) drop = drop || u == key;
    if (!drop) envStore.push_back(kv);
  }
  for (const auto& [k, v] : opts.env) envStore.push_back(k + "=" + v);
  std::vector<char*> envp;
  // Pointers are taken only once the strings are all stored, since a growing vector would move
  // them.
  for (auto& s : envStore) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{exe};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStore) argv.push_back(s.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // A group of its own lets kill(-pid) reach the processes the program started as well.
    setpgid(0, 0);
    if (opts.input) {
      dup2(in[0], 0);
    } else {
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must not keep in[1], or its own standard input would never reach its end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // exe should be an absolute path, because execve runs after this change of folder.
    std::string dir = exe.substr(0, exe.rfind('/'));
    if (chdir(dir.c_str()) != 0) _exit(127);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held a write end of the output pipes, read would never report their end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A program that exits without reading its input would otherwise end the test process through
  // SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  if (opts.input && !opts.input->empty()) {
    // Small inputs fit the pipe buffer; write them in one go so answers arrive typed ahead.
    ssize_t n = write(in[1], opts.input->data(), opts.input->size());
    (void)n;
  }
  if (!opts.holdInput) close(in[1]);

  BinaryRun r;
  bool signalled = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opts.timeoutSeconds);
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  char buf[8192];
  bool killed = false;
  while (open > 0) {
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (ms <= 0) {
      kill(-pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, 2, ms) < 0) continue;
    for (int k = 0; k < 2; ++k) {
      // A closed pipe with nothing left may report only POLLHUP, and the read is needed to see its
      // end. Finished entries have fd -1, which poll skips.
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
        // All output so far is searched, since the text may be split between two reads.
        if (k == 0 && opts.signalNumber && !signalled && r.out.find(opts.signalWhen) != std::string::npos) {
          kill(pid, opts.signalNumber);
          signalled = true;
        }
        if (k == 0 && !r.killed) {
          long lines = 0;
          if (opts.killAfterLines >= 0)
            for (char ch : r.out) lines += ch == '\n';
          if ((opts.killAfterLines >= 0 && lines >= opts.killAfterLines) ||
              (!opts.killWhen.empty() && r.out.find(opts.killWhen) != std::string::npos)) {
            // The loop goes on after this kill, so output already in the pipes is still collected.
            kill(-pid, SIGKILL);
            r.killed = true;
          }
        }
      } else {
        fds[k].fd = -1;
        --open;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  if (opts.holdInput) close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A process ended by SIGKILL (9) gives 128 + 9 = 137.
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) r.status = 128 + WTERMSIG(status);
  if (killed) r.err += "\n[test] killed after timeout\n";
  return r;
}

}  // namespace tolvana::test
