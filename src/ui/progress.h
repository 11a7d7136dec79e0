// The progress contract of the install run and its terminal implementation: one line on
// standard output redrawn in place with a 24-cell bar, the percentage, the stage and a detail.
#pragma once

#include <memory>
#include <string>

namespace tolvana {

class ProgressUI {
 public:
  virtual ~ProgressUI() = default;
  // True when the display itself has shown the outcome to the player.
  virtual bool done(const std::string& summary) = 0;
  virtual bool fail(const std::string& message) = 0;
  virtual void step(int percent, const std::string& stage, const std::string& detail) = 0;
};

std::unique_ptr<ProgressUI> newProgress();

}  // namespace tolvana
