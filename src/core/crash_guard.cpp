#include "core/crash_guard.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "base/format.h"

namespace tolvana {

namespace {

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic<int> gLogFd{-1};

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

void onFatalSignal(int sig) {
  const char* head = "[충돌] ";
  const char* text = signalText(sig);
  void* frames[64];
  int n = backtrace(frames, 64);
  int fds[2] = {gLogFd.load(), 1};
  for (int fd : fds) {
    if (fd < 0) continue;
    writeRaw(fd, head, std::strlen(head));
    writeRaw(fd, text, std::strlen(text));
    writeRaw(fd, "\n", 1);
    backtrace_symbols_fd(frames, n, fd);
  }
  _exit(2);
}

alignas(16) char gAltStack[1 << 16];

}  // namespace

std::string currentFailureText() {
  try {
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

int crashGuard(UI& ui, Logger& lg, const std::string& failure, const std::string& trace) {
  lg.log(textf("[충돌] %v\n%s", failure, trace));
  try {
    ui.error("설치 프로그램 오류", crashMessage(lg.path()));
  } catch (...) {
  }
  lg.close();
  return 2;
}

FatalSignalGuard::FatalSignalGuard(const Logger& lg) {
  void* warm[4];
  backtrace(warm, 4);  // loads the unwinder now, not inside the handler
  gLogFd = lg.fd();
  stack_t cur{};
  if (sigaltstack(nullptr, &cur) == 0 && (cur.ss_flags & SS_DISABLE)) {
    stack_t ss{};
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof gAltStack;
    ownStack_ = sigaltstack(&ss, nullptr) == 0;
  }
  struct sigaction sa {};
  sa.sa_handler = onFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int i = 0; i < kSignals; ++i) sigaction(kFatal[i], &sa, &old_[i]);
}

FatalSignalGuard::~FatalSignalGuard() {
  for (int i = 0; i < kSignals; ++i) sigaction(kFatal[i], &old_[i], nullptr);
  if (ownStack_) {
    stack_t ss{};
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
  }
  gLogFd = -1;
}

}  // namespace tolvana
