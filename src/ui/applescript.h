// The dialogs as AppleScript programs run by `osascript` (found on PATH, given "-e" and the
// script, no shell), and the choice of the dialog implementation at start-up. MacUI never
// reports an osascript failure: that one call falls back to the terminal dialogs, and the
// next call tries osascript again. A dialog that shows "취소" names it its cancel button, and
// only exit status 1 with the cancel code (-128) in the error output means "cancelled".
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "ui/dialogs.h"

namespace tolvana {

// The terminal dialogs in batch mode or without osascript on PATH, else MacUI (on every
// platform, so that a stand-in osascript can drive it).
std::unique_ptr<UI> platformUI(bool batch);

// Backslash doubled, double quote escaped, CR removed, LF written as backslash + n.
std::string osaEscape(const std::string& text);

// A message dialog with one "확인" button and the stop (error) or note icon; an error when
// osascript could not run or ended with a non-zero status.
Status osaDialog(const std::string& title, const std::string& message, bool isError);
// The script of that dialog.
std::string osaDialogScript(const std::string& title, const std::string& message, bool isError);

class MacUI : public UI {
 public:
  explicit MacUI(std::unique_ptr<UI> fallback);
  FolderAnswer askFolder(const std::string& title, const std::string& message) override;
  ChoiceAnswer choose(const std::string& title, const std::string& message, const std::vector<ChoiceItem>& items,
                      int defaultIndex) override;
  bool confirm(const std::string& title, const std::string& message) override;
  void error(const std::string& title, const std::string& message) override;
  void info(const std::string& title, const std::string& message) override;
  // osascript's path on PATH, "-e" and the error dialog's script; empty without osascript.
  std::vector<std::string> errorDialogCommand(const std::string& title, const std::string& message) const override;

 private:
  std::unique_ptr<UI> fallback_;
};

}  // namespace tolvana
