// The dialog contract every question and message to the player goes through, the row record
// of a choice list, and the terminal implementation consoleUI (batch mode, no osascript, and
// the fall-back of the AppleScript dialogs). Terminal operations never fail.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tolvana {

struct ChoiceItem {
  std::string Title;
  std::string Sub;
  bool Disabled = false;
  std::string Tag;
  std::string Guide;
  bool Recommended = false;
  bool Notice = false;
  bool Separator = false;
  std::string SepText;
  std::string Badge;
  std::string Group;
  bool Grouped = false;
  std::string plain;

  // plain when set, else Title + " — " + Sub (also when Sub is empty).
  std::string Plain() const { return plain.empty() ? Title + " — " + Sub : plain; }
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
  virtual FolderAnswer AskFolder(const std::string& title, const std::string& message) = 0;
  virtual ChoiceAnswer Choose(const std::string& title, const std::string& message,
                              const std::vector<ChoiceItem>& items, int defaultIndex) = 0;
  virtual bool Confirm(const std::string& title, const std::string& message) = 0;
  virtual void Error(const std::string& title, const std::string& message) = 0;
  virtual void Info(const std::string& title, const std::string& message) = 0;
};

std::unique_ptr<UI> newConsoleUI();

}  // namespace tolvana
