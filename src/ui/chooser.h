// The target choice: the detected targets as rows of a choice list (one row per target, same
// order), and the choice itself through the dialog contract. A disabled row shows its guide and
// the list comes back; the manual row asks for the folder. Nothing here fails: a cancelled
// list or folder question, or input that ended on a row that cannot be installed into, comes
// back as not chosen.
#pragma once

#include <string>
#include <vector>

#include "launchers/launcher.h"
#include "pack/manifest.h"
#include "ui/dialogs.h"

namespace tolvana {

inline constexpr const char manualFolderPrompt[] =
    "게임 폴더를 알려 주세요.\n경로를 붙여넣거나, 오른쪽 찾아보기로 선택하면 됩니다.\nmods · options.txt · saves 가 "
    "들어 있는 폴더입니다.\n\n예)  /Users/<사용자ID>/Library/Application Support/minecraft";

struct TargetChoice {
  Target target;        // a copy; the manual row points at the folder given (useManualFolder)
  bool chosen = false;  // false when the player cancelled
};

std::vector<ChoiceItem> choiceItems(const std::vector<Target>& targets, const Manifest& m);
TargetChoice chooseTargetUI(UI& ui, const std::vector<Target>& targets, const Manifest& m);

}  // namespace tolvana
