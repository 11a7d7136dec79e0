// The manual game folder: the one row that lets the player name a game folder directly, the
// clean-up of a typed or pasted path, and the check that accepts a folder as a game folder.
// setupManual fails with a player-facing message and changes nothing on failure; on success it
// only creates the "mods" folder.
#pragma once

#include <string>
#include <vector>

#include "launchers/launcher.h"

namespace tolvana {

class ManualLauncher : public Launcher {
 public:
  std::vector<Target> detect(const Manifest& m) override;
  std::string displayName() const override { return "직접 지정"; }
  std::string id() const override { return "manual"; }
};

// Points the manual row at the folder the player gave, as given: it becomes the label and the
// root, and the setup accepts that folder. Until then the setup fails ("폴더를 선택하지 않았습니다.").
void useManualFolder(Target& t, const std::string& folder);

// The names whose presence makes a folder a game folder, in the order they are checked.
const std::vector<std::string>& gameFolderMarkers();

// Typed text made into a path: quotes, "file://" URLs, "<사용자ID>", $NAME / ${NAME}, "~".
std::string normalizeUserPath(const std::string& s);
// Backslash escapes removed ("\ " gives " ", "\\" gives "\"); a final backslash stays.
std::string unescapeShellPath(const std::string& s);
// Accepts a folder for installing and returns its absolute path, after creating "mods" in it.
Result<std::string> setupManual(const std::string& text);

}  // namespace tolvana
