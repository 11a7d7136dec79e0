// The key-binding merge into the player's options file: options whose key the player's file
// lacks are appended in the pack's order, existing lines are never changed, removed or
// reordered, and a player without an options file gets the pack's bytes unchanged. On every
// error the player's file is left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "pack/manifest.h"

namespace tolvana {

// The number of option lines written (all of the pack's when the file was created, the
// appended ones otherwise, 0 when nothing was written).
Result<int64_t> mergeOptionsFile(const Manifest& m, const std::string& optionsPath, const LogFn& logf);

// The lines of text (split at line feeds, trailing carriage returns removed) that have a key.
std::vector<std::string> optionLines(std::string_view text);
// The text before the first colon, trimmed; empty without a colon, with the colon first, or
// with only white space before it.
std::string optionKey(std::string_view line);

// Creates the folder of path, writes bytes to path + ".tolvana.part" and renames that over
// path; the temporary file is removed when the write or the rename fails.
Status writeFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace tolvana
