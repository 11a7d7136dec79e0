// ConsoleUI: the terminal dialogs on standard input and standard output.
#include "ui/console.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "base/format.h"
#include "base/strings.h"
#include "ui/dialogs.h"

namespace tolvana {

InputLine readInputLine(int fd) {
  InputLine line;
  for (;;) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      line.ended = true;
      return line;
    }
    if (c == '\n') return line;
    line.text.push_back(c);
  }
}

void writeStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

namespace {

std::string gLiveLine;
std::atomic<bool> gLiveShown{false};  // read by the fatal-signal handler

}  // namespace

void drawLiveLine(const std::string& text) {
  // The row is erased first: padding with spaces cannot blank what wide characters covered.
  // Line wrap is off while the line is drawn, so that a line wider than the terminal is cut at
  // its edge instead of taking a second row that a carriage return cannot reach again.
  gLiveLine = "\x1b[?7l" + text + "\x1b[?7h";
  writeStdout("\r\x1b[2K" + gLiveLine);
  gLiveShown = true;
}

void endLiveLine(const std::string& text) {
  writeStdout(gLiveShown ? "\x1b[?7l" + text + "\x1b[?7h" : text);  // as wide as the live line
  gLiveLine.clear();
  gLiveShown = false;
}

bool liveLineShown() { return gLiveShown; }

void writeStdoutLines(const std::string& text) {
  if (!gLiveShown) return writeStdout(text);
  // Carriage return and erase-line, the lines, then the live line again on the fresh row below.
  writeStdout("\r\x1b[2K" + text + gLiveLine);
}

namespace {

// A decimal integer with an optional sign; false for anything else (also on overflow).
bool parseInt(const std::string& s, long long* out) {
  std::string_view v = s;
  bool neg = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return false;
  long long x = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  if (ec != std::errc() || p != v.data() + v.size()) return false;
  *out = neg ? -x : x;
  return true;
}

class ConsoleUI : public UI {
 public:
  FolderAnswer askFolder(const std::string& title, const std::string& message) override {
    writeStdout("[" + title + "]\n" + message + "\n");
    writeStdout("게임 폴더 경로 (그냥 엔터 = 취소): ");
    std::string text(trimSpace(readInputLine().text));
    if (text.empty()) return {};
    return {text, true};
  }

  ChoiceAnswer choose(const std::string& title, const std::string& message, const std::vector<ChoiceItem>& items,
                      int defaultIndex) override {
    std::string head = "[" + title + "] " + message + "\n";
    for (size_t i = 0; i < items.size(); ++i) head += textf("  %d) %s\n", i + 1, items[i].plain());
    writeStdout(head);
    const long long count = static_cast<long long>(items.size());
    for (;;) {
      writeStdout(textf("번호 입력 (1-%d, 엔터=%d, 0=취소): ", count, defaultIndex + 1));
      InputLine in = readInputLine();
      std::string text(trimSpace(in.text));
      if (text.empty()) return {defaultIndex, true, in.ended};
      long long v = 0;
      if (parseInt(text, &v)) {
        if (v == 0) return {0, false, false};
        if (v >= 1 && v <= count) return {static_cast<int>(v - 1), true, false};
      }
      writeStdout("  잘못 입력하셨습니다.\n");
    }
  }

  bool confirm(const std::string& title, const std::string& message) override {
    writeStdout("[" + title + "] " + message + "\n");
    writeStdout("계속할까요? (y/N): ");
    std::string text(trimSpace(readInputLine().text));
    return text == "y" || text == "Y" || text == "yes" || text == "예";
  }

  void error(const std::string& title, const std::string& message) override {
    writeStdout(consoleErrorText(title, message));
  }

  void info(const std::string& title, const std::string& message) override {
    writeStdout("[" + title + "]\n" + message + "\n");
  }
};

}  // namespace

std::string consoleErrorText(const std::string& title, const std::string& message) {
  return "[오류: " + title + "]\n" + message + "\n";
}

std::unique_ptr<UI> newConsoleUI() { return std::make_unique<ConsoleUI>(); }

}  // namespace tolvana
