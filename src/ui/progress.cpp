// ConsoleProgress: one line on standard output redrawn in place with a carriage return.
#include "ui/progress.h"

#include <algorithm>

#include "base/format.h"
#include "ui/console.h"

namespace tolvana {

namespace {

constexpr int kCells = 24;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The number of Unicode code points; each byte of an invalid sequence counts as one.
size_t codePoints(const std::string& s) {
  size_t count = 0, i = 0;
  auto cont = [&](size_t k, unsigned char lo, unsigned char hi) {
    if (k >= s.size()) return false;
    auto c = static_cast<unsigned char>(s[k]);
    return c >= lo && c <= hi;
  };
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len = 1;
    if (c >= 0xC2 && c <= 0xDF && cont(i + 1, 0x80, 0xBF)) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      if (cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF)) len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      if (cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) && cont(i + 3, 0x80, 0xBF)) len = 4;
    }
    i += len;
    ++count;
  }
  return count;
}

class ConsoleProgress : public ProgressUI {
 public:
  void step(int percent, const std::string& stage, const std::string& detail) override {
    // Out-of-range percentages are drawn as an empty or a full bar rather than breaking the line.
    int filled = std::clamp(percent * kCells / 100, 0, kCells);
    std::string line = "\r\x1b[36m" + repeat("█", filled) + repeat("░", kCells - filled) + "\x1b[0m " +
                       textf("%3d%%", percent) + "  " + stage;
    if (!detail.empty()) line += " · " + detail;
    size_t len = codePoints(line);
    if (lastLen_ > len) {
      line += std::string(lastLen_ - len, ' ');
      len = lastLen_;
    }
    lastLen_ = len;
    writeStdout(line);
  }

  bool done(const std::string&) override {
    writeStdout("\r" + std::string(lastLen_, ' ') + "\r" + "\x1b[32m" + repeat("█", kCells) + " 100%  완료" +
                "\x1b[0m\n");
    return false;
  }

  bool fail(const std::string&) override {
    writeStdout("\n");
    return false;
  }

 private:
  size_t lastLen_ = 0;
};

}  // namespace

std::unique_ptr<ProgressUI> newProgress() { return std::make_unique<ConsoleProgress>(); }

}  // namespace tolvana
