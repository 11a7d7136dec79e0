// Log callables take finished lines: a call site formats its message and hands over one line.
// Transfer callables take the byte counts of the downloads in flight, for a live display only
// (never the run log); they are called often and must be cheap.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tolvana {

using LogFn = std::function<void(const std::string&)>;

// The downloads in flight at one moment: label names the file (the first one in manifest order
// when several are in flight), done and total are summed over all of them, inFlight counts them.
// A call with inFlight == 0 means nothing is in flight any more.
struct TransferProgress {
  std::string label;
  int64_t done = 0;
  int64_t total = 0;
  int inFlight = 0;
};

using TransferFn = std::function<void(const TransferProgress&)>;

}  // namespace tolvana
