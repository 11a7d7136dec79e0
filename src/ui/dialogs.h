// The dialog contract every question and message to the player goes through, the row record
// of a choice list, and the terminal implementation ConsoleUI (batch mode, no osascript, and
// the fall-back of the AppleScript dialogs). Terminal operations never fail.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tolvana {

struct ChoiceItem {
  std::string title;
  std::string sub;
  bool disabled = false;
  std::string tag;
  std::string guide;
  bool recommended = false;
  bool notice = false;
  bool separator = false;
  std::string sepText;
  std::string badge;
  std::string group;
  bool grouped = false;
  std::string plainOverride;

  // plainOverride when set, else Title + " — " + Sub (also when Sub is empty).
  std::string plain() const { return plainOverride.empty() ? title + " — " + sub : plainOverride; }
};

struct FolderAnswer {
  std::string folder;
  bool confirmed = false;
};

struct ChoiceAnswer {
  int index = 0;
  bool confirmed = false;
  // True when the answer came from the end of input rather than from the player (a closed or
  // exhausted standard input); a chooser must not ask again forever in that case.
  bool inputEnded = false;
};

class UI {
 public:
  virtual ~UI() = default;
  virtual FolderAnswer askFolder(const std::string& title, const std::string& message) = 0;
  virtual ChoiceAnswer choose(const std::string& title, const std::string& message,
                              const std::vector<ChoiceItem>& items, int defaultIndex) = 0;
  virtual bool confirm(const std::string& title, const std::string& message) = 0;
  virtual void error(const std::string& title, const std::string& message) = 0;
  virtual void info(const std::string& title, const std::string& message) = 0;
  // The whole command (program path first) that shows the error dialog in another program,
  // for a fatal-signal handler that can only fork and exec; empty when this process draws the
  // dialog itself.
  virtual std::vector<std::string> errorDialogCommand(const std::string& title, const std::string& message) const {
    (void)title;
    (void)message;
    return {};
  }
};

std::unique_ptr<UI> newConsoleUI();
// What Error of the terminal dialogs writes: "[오류: title]", the message, a line break.
std::string consoleErrorText(const std::string& title, const std::string& message);

}  // namespace tolvana
