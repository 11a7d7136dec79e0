/*
 * Finds a program, starts it with posix_spawn and gathers its two output streams through pipes
 * until both end, then collects its exit status. runProcess asks findExecutable for the path
 * first, so a program that is not found is reported before a pipe or process is made.
 */
#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "base/paths.h"
#include "base/strings.h"

extern char** environ;

namespace tolvana {

std::vector<long> parsePidList(std::string_view out) {
  std::vector<long> pids;
  out = trimSpace(out);
  size_t i = 0;
  while (i <= out.size()) {
    size_t k = out.find('\n', i);
    if (k == std::string_view::npos) k = out.size();
    // strtol needs a terminated string, hence the copy; the test of *end below turns away a line
    // such as "12 abc".
    std::string line(trimSpace(out.substr(i, k - i)));
    i = k + 1;
    if (line.empty()) continue;
    char* end = nullptr;
    long pid = std::strtol(line.c_str(), &end, 10);
    if (!end || *end != '\0' || pid <= 0) continue;
    pids.push_back(pid);
  }
  return pids;
}

std::string findExecutable(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* p = std::getenv("PATH");
  std::string path = p ? p : "/usr/bin:/bin";
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string::npos) j = path.size();
    // An empty PATH element, as in "/bin::/usr/bin", stands for the current folder.
    std::string cand = j > i ? path.substr(i, j - i) : std::string(".");
    cand += '/';
    cand += name;
    struct stat st;
    // A folder can also pass the X_OK test, so only regular files count.
    if (stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(cand.c_str(), X_OK) == 0) return cand;
    i = j + 1;
  }
  return "";
}

Result<ProcessResult> runProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail("exec: no command");
  std::string exe = findExecutable(argv[0]);
  if (exe.empty()) return fail("exec: \"" + argv[0] + "\": executable file not found in $PATH");

  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0) return fail(sysError("pipe", argv[0], errno));
  if (pipe(errPipe) != 0) {
    // close may overwrite errno, so it is saved first.
    int e = errno;
    close(outPipe[0]);
    close(outPipe[1]);
    return fail(sysError("pipe", argv[0], e));
  }
  Fd outR(outPipe[0]), outW(outPipe[1]), errR(errPipe[0]), errW(errPipe[1]);
  fcntl(outR.get(), F_SETFD, FD_CLOEXEC);
  fcntl(errR.get(), F_SETFD, FD_CLOEXEC);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, outW.get(), 1);
  posix_spawn_file_actions_adddup2(&fa, errW.get(), 2);
  posix_spawn_file_actions_addclose(&fa, outW.get());
  posix_spawn_file_actions_addclose(&fa, errW.get());

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must let go of its write ends: while one is open, the reads below never see end of
  // file and the loop would not finish.
  outW.reset();
  errW.reset();
  if (rc != 0) return fail(sysError("fork/exec", exe, rc));

  ProcessResult res;
  struct pollfd fds[2] = {{outR.get(), POLLIN, 0}, {errR.get(), POLLIN, 0}};
  int open = 2;
  char buf[8192];
  // Both pipes are watched together, because a child blocked on a full error pipe would never
  // finish the output that a one-by-one reader waits for.
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? res.out : res.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished stream drops out while the other goes on.
        fds[k].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(sysError("wait", exe, errno));
  }
  // A child ended by SIGKILL (9), for example, gives 137.
  if (WIFEXITED(status)) res.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) res.status = 128 + WTERMSIG(status);
  return res;
}

}  // namespace tolvana
