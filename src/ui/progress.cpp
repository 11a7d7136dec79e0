// ConsoleProgress: one line on standard output redrawn in place with a carriage return; on a
// terminal it is the live line, so that log lines written meanwhile go above it.
#include "ui/progress.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <optional>

#include "base/format.h"
#include "ui/console.h"

namespace tolvana {

namespace {

// Draws the install run's progress as one console line that is overwritten in place. Steps and
// byte transfers both end in draw, which builds the bar and pads it over the previous line; done
// and fail end that line through finish. Transfers only replace the detail text, so the last
// step's percentage, stage and detail are kept and can be restored.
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
    // A sequence cut off by the end of the string fails here, so its bytes are counted one by one.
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
      // The narrowed second byte rejects overlong forms after E0 and surrogates after ED; the F0
      // and F4 limits below likewise reject overlong forms and values above U+10FFFF.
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

// Tenths of a decimal megabyte, "12.3".
std::string megabytes(int64_t bytes) {
  // Adding half a tenth rounds to nearest: 1,050,000 bytes give 11 tenths, "1.1". Negative counts
  // become 0.
  int64_t tenths = (std::max<int64_t>(bytes, 0) + 50000) / 100000;
  return textf("%d.%d", tenths / 10, tenths % 10);
}

class ConsoleProgress : public ProgressUI {
 public:
  explicit ConsoleProgress(ProgressOptions opts) : opts_(std::move(opts)) {}

  void step(int percent, const std::string& stage, const std::string& detail) override {
    percent_ = percent;
    stage_ = stage;
    detail_ = detail;
    showingBytes_ = false;
    draw(detail);
  }

  void transfer(const TransferProgress& t) override {
    if (!opts_.terminal) return;
    // An unknown total is 0, so the bytes already received can also qualify a transfer as large.
    // Exactly 1 MiB is still small.
    if (t.inFlight <= 0 || std::max(t.total, t.done) <= kLargeTransfer) {
      samples_.clear();
      // The flag makes this restore the step once, not on each later call.
      if (showingBytes_) step(percent_, stage_, detail_);
      return;
    }
    // The summed bytes can drop when a download leaves the set; keeping older samples would give a
    // negative rate.
    if (!samples_.empty() && t.done < samples_.back().done) samples_.clear();  // one left the set
    const auto now = opts_.now();
    // Returning before the sample is stored also keeps samples at least 100 ms apart, which bounds
    // the queue.
    if (lastDraw_ && now - *lastDraw_ < kRedrawGap) return;
    lastDraw_ = now;
    samples_.push_back({now, t.done});
    while (samples_.size() > 2 && now - samples_[1].at >= kRateWindow) samples_.pop_front();
    // With samples at 0, 100, 1000 and 3000 ms, the first two are dropped and the rate spans 1000
    // to 3000 ms. A single sample has no span and leaves rate_ unchanged.
    const auto span = std::chrono::duration<double>(now - samples_.front().at).count();
    if (span > 0) rate_ = static_cast<double>(t.done - samples_.front().done) / span;
    showingBytes_ = true;
    draw(transferDetail(t, rate_));
  }

  bool done(const std::string&) override {
    // On a terminal the row is erased as well, for what wide characters covered beyond lastLen.
    finish(std::string(opts_.terminal ? "\r\x1b[2K" : "") + "\r" + std::string(lastLen_, ' ') + "\r" + "\x1b[32m" +
           repeat("█", kCells) + " 100%  완료" + "\x1b[0m\n");
    // False tells the caller that this display has not itself presented the outcome.
    return false;
  }

  bool fail(const std::string&) override {
    finish("\n");
    return false;
  }

 private:
  static constexpr int64_t kLargeTransfer = 1 << 20;
  static constexpr auto kRedrawGap = std::chrono::milliseconds(100);
  static constexpr auto kRateWindow = std::chrono::seconds(2);
  struct Sample {
    std::chrono::steady_clock::time_point at;
    int64_t done;
  };

  void draw(const std::string& detail) {
    // Out-of-range percentages are drawn as an empty or a full bar rather than breaking the line.
    int filled = std::clamp(percent_ * kCells / 100, 0, kCells);
    std::string line = "\r\x1b[36m" + repeat("█", filled) + repeat("░", kCells - filled) + "\x1b[0m " +
                       textf("%3d%%", percent_) + "  " + stage_;
    if (!detail.empty()) line += " · " + detail;
    size_t len = codePoints(line);
    // A carriage return erases nothing, so leftovers need blanks: 43 code points after 68 get 25
    // spaces. Escape codes are counted too, but equally in each drawn line.
    if (lastLen_ > len) {
      line += std::string(lastLen_ - len, ' ');
      len = lastLen_;
    }
    // Stores the padded length, so it never shrinks and done can blank the widest line.
    lastLen_ = len;
    if (opts_.terminal) {
      drawLiveLine(line);
    } else {
      writeStdout(line);
    }
  }

  void finish(const std::string& text) {
    if (opts_.terminal) {
      endLiveLine(text);
    } else {
      writeStdout(text);
    }
  }

  ProgressOptions opts_;
  size_t lastLen_ = 0;
  int percent_ = 0;
  std::string stage_, detail_;
  bool showingBytes_ = false;
  // Set by transfer draws only; steps are never throttled.
  std::optional<std::chrono::steady_clock::time_point> lastDraw_;
  std::deque<Sample> samples_;
  double rate_ = -1;  // bytes per second; negative until known
};

}  // namespace

std::string transferDetail(const TransferProgress& t, double bytesPerSecond) {
  std::string out = t.label;
  // The label names one download, so the suffix counts the others.
  if (t.inFlight > 1) out += textf(" 외 %d개", t.inFlight - 1);
  out += " " + megabytes(t.done);
  if (t.total > 0) out += " / " + megabytes(t.total);
  out += " MB";
  if (bytesPerSecond >= 1e6) {
    out += " · " + megabytes(static_cast<int64_t>(bytesPerSecond)) + " MB/s";
  } else if (bytesPerSecond >= 0) {
    // Adding 0.5 before truncation rounds to the nearest kB: 850,400 gives 850.
    out += textf(" · %d kB/s", static_cast<int64_t>(bytesPerSecond / 1000 + 0.5));
  }
  return out;
}

std::unique_ptr<ProgressUI> newProgress(ProgressOptions opts) {
  return std::make_unique<ConsoleProgress>(std::move(opts));
}

std::unique_ptr<ProgressUI> newProgress() {
  ProgressOptions opts;
  opts.terminal = ::isatty(STDOUT_FILENO) == 1;
  return newProgress(std::move(opts));
}

TransferFn transferFnOf(ProgressUI& p) {
  return [&p](const TransferProgress& t) { p.transfer(t); };
}

}  // namespace tolvana
