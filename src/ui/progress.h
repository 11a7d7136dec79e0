// The progress contract of the install run and its terminal implementation: one line on
// standard output redrawn in place with a 24-cell bar, the percentage, the stage and a detail.
// On a terminal the bar stays the bottom line (log lines go above it) and a large download in
// flight shows its bytes and rate in the detail; elsewhere the bytes are exactly the steps'.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/log.h"

namespace tolvana {

class ProgressUI {
 public:
  virtual ~ProgressUI() = default;
  // True when the display itself has shown the outcome to the player.
  virtual bool done(const std::string& summary) = 0;
  virtual bool fail(const std::string& message) = 0;
  virtual void step(int percent, const std::string& stage, const std::string& detail) = 0;
  // The downloads in flight (for a live display only; may be ignored). Cheap to call often.
  virtual void transfer(const TransferProgress& t) { (void)t; }
};

struct ProgressOptions {
  bool terminal = false;  // standard output is a terminal
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// The display for one run: terminal when standard output is one, the steady clock.
std::unique_ptr<ProgressUI> newProgress();
std::unique_ptr<ProgressUI> newProgress(ProgressOptions opts);

// A transfer callable forwarding to p.transfer; p must outlive it.
TransferFn transferFnOf(ProgressUI& p);

// The byte detail of the downloads in flight: "mods/big.jar 12.3 / 36.7 MB · 5.2 MB/s", with
// " 외 N개" after the label when N more are in flight, without " / size" when the size is
// unknown (0) and without the rate when it is negative (not known yet).
std::string transferDetail(const TransferProgress& t, double bytesPerSecond);

}  // namespace tolvana
