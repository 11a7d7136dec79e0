/*
 * Turns an unexpected exception or a fatal signal into a crash line in the log, a dialog and exit
 * status 2. An exception takes the ordinary path through currentFailureText, stackTrace and
 * crashGuard, which may allocate. A signal handler may not, so the FatalSignalGuard constructor
 * builds its texts, argument lists and descriptors beforehand and publishes them through gPrepared
 * before installing onFatalSignal. The destructor takes the handlers out before it lets go of that
 * data.
 */
#include "core/crash_guard.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "base/format.h"
#include "ui/console.h"

extern char** environ;

namespace tolvana {

// Everything the fatal-signal handler needs, made before it can run: it only writes, forks,
// executes and waits.
struct FatalSignalGuard::Prepared {
  int logFd = -1;
  std::string dialogText;  // the crash dialog in the terminal's form
  std::vector<std::string> argvStore, envStore;
  std::vector<char*> argv, envp;  // null-terminated; argv empty without a dialog program
  int devNull = -1;               // the dialog program's standard input and output
  sigset_t noSignals;
};

namespace {

// The guard pairs this list with old_ by index up to kSignals, so a signal added here needs
// kSignals raised too.
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr const char* kCrashTitle = "설치 프로그램 오류";

// Points into the armed guard, which owns the data. There is one slot, so guards must not overlap:
// the end of either would leave it null.
std::atomic<const FatalSignalGuard::Prepared*> gPrepared{nullptr};

// The demangler returns a malloc'd buffer, so it is copied before it is freed; when demangling
// fails the raw name stands. For example, "i" becomes "int".
std::string demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : name;
  std::free(d);
  return out;
}

const char* signalText(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "signal SIGSEGV: segmentation violation";
    case SIGBUS:
      return "signal SIGBUS: bus error";
    case SIGFPE:
      return "signal SIGFPE: floating-point exception";
    case SIGILL:
      return "signal SIGILL: illegal instruction";
    case SIGABRT:
      return "signal SIGABRT: abort";
  }
  return "fatal signal";
}

// Only async-signal-safe calls from here on.
void writeRaw(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

pid_t forkInHandler() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return _Fork();  // no fork handlers, no malloc locks that the failing code may hold
#else
  return fork();
#endif
}

void runDialogProgram(const FatalSignalGuard::Prepared& p) {
  if (p.argv.empty()) return;
  pid_t pid = forkInHandler();
  if (pid == 0) {
    // The signal being handled is blocked here, and execve would pass that mask on to the dialog
    // program.
    sigprocmask(SIG_SETMASK, &p.noSignals, nullptr);
    if (p.devNull >= 0) {
      dup2(p.devNull, 0);
      dup2(p.devNull, 1);
    }
    execve(p.argv[0], p.argv.data(), p.envp.data());
    _exit(127);
  }
  if (pid < 0) return;
  int status = 0;
  // The process exits right after this, so it waits for the dialog program to end; a wait
  // interrupted by a signal is resumed.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void onFatalSignal(int sig) {
  const char* head = "[충돌] ";
  const char* text = signalText(sig);
  void* frames[64];
  int n = backtrace(frames, 64);
  const FatalSignalGuard::Prepared* p = gPrepared.load();
  int fds[2] = {p ? p->logFd : -1, 1};
  for (int fd : fds) {
    if (fd < 0) continue;
    if (fd == 1 && liveLineShown()) writeRaw(fd, "\n", 1);  // below the progress bar
    writeRaw(fd, head, std::strlen(head));
    writeRaw(fd, text, std::strlen(text));
    writeRaw(fd, "\n", 1);
    backtrace_symbols_fd(frames, n, fd);
  }
  if (p) {
    // The terminal text always, so that the player has it even when the dialog program fails.
    writeRaw(1, p->dialogText.data(), p->dialogText.size());
    runDialogProgram(*p);
  }
  _exit(2);
}

alignas(16) char gAltStack[1 << 16];

}  // namespace

std::string currentFailureText() {
  try {
    // Rethrowing lets the clauses below sort the exception by type; with no exception being
    // handled, this would call std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    std::type_info* t = abi::__cxa_current_exception_type();
    return "unknown exception" + (t ? " of type " + demangle(t->name()) : std::string());
  }
}

std::string stackTrace() {
  void* frames[64];
  int n = backtrace(frames, 64);
  char** names = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += "\n";
    out += names ? std::string(names[i]) : textf("frame %d", i);
  }
  std::free(names);
  return out;
}

std::string crashMessage(const std::string& logPath) {
  return "예상하지 못한 문제로 설치 프로그램을 종료합니다.\n\n아래 파일을 운영진에게 보내 주시면 원인을 "
         "확인하겠습니다.\n" +
         (logPath.empty() ? std::string("설치 프로그램이 있는 폴더의 TolvanaInstaller.log") : logPath);
}

CrashDialog crashDialog(const UI& ui, const std::string& logPath) {
  std::string message = crashMessage(logPath);
  return {consoleErrorText(kCrashTitle, message), ui.errorDialogCommand(kCrashTitle, message)};
}

int crashGuard(UI& ui, Logger& lg, const std::string& failure, const std::string& trace) {
  lg.log(textf("[충돌] %v\n%s", failure, trace));
  try {
    ui.error(kCrashTitle, crashMessage(lg.path()));
  } catch (...) {
  }
  lg.close();
  return 2;
}

FatalSignalGuard::FatalSignalGuard(const Logger& lg, const UI& ui) : prepared_(std::make_unique<Prepared>()) {
  void* warm[4];
  backtrace(warm, 4);  // loads the unwinder now, not inside the handler
  Prepared& p = *prepared_;
  p.logFd = lg.fd();
  CrashDialog dialog = crashDialog(ui, lg.path());
  p.dialogText = std::move(dialog.terminalText);
  if (!dialog.command.empty()) {
    p.argvStore = std::move(dialog.command);
    // Pointers are taken only once argvStore is complete, because growing it could move the
    // strings and leave them dangling. The environment below follows the same order.
    for (auto& a : p.argvStore) p.argv.push_back(a.data());
    p.argv.push_back(nullptr);
    for (char** e = environ; e && *e; ++e) p.envStore.emplace_back(*e);
    for (auto& e : p.envStore) p.envp.push_back(e.data());
    p.envp.push_back(nullptr);
    p.devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  }
  sigemptyset(&p.noSignals);
  // Published before the handlers go in, so that a signal right after sigaction finds the data.
  gPrepared = prepared_.get();
  stack_t cur{};
  // After a stack overflow the handler has no room on the normal stack. An alternate stack that is
  // already set is kept, and ownStack_ tells the destructor whether there is one to take down.
  if (sigaltstack(nullptr, &cur) == 0 && (cur.ss_flags & SS_DISABLE)) {
    stack_t ss{};
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof gAltStack;
    ownStack_ = sigaltstack(&ss, nullptr) == 0;
  }
  struct sigaction sa {};
  sa.sa_handler = onFatalSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESETHAND restores the default action on entry, so a second signal of the same kind does
  // not re-enter the handler.
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int i = 0; i < kSignals; ++i) sigaction(kFatal[i], &sa, &old_[i]);
}

FatalSignalGuard::~FatalSignalGuard() {
  // The handlers come out first: until then a signal may still need the alternate stack and
  // gPrepared.
  for (int i = 0; i < kSignals; ++i) sigaction(kFatal[i], &old_[i], nullptr);
  if (ownStack_) {
    stack_t ss{};
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
  }
  gPrepared = nullptr;
  if (prepared_->devNull >= 0) ::close(prepared_->devNull);
}

}  // namespace tolvana
