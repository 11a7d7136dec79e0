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

// The merge itself, without files: existing followed by the pack's option lines whose key
// existing lacks (the first such line per key, in the pack's order), each ended with existing's
// line ending ("\r\n" when existing has one, else "\n"); a last line of existing without a line
// feed gets one first. With nothing to add, text is existing unchanged.
struct OptionsMerge {
  std::string text;
  std::vector<std::string> added;
};
OptionsMerge mergeOptionsText(std::string_view existing, std::string_view pack);

// The lines of text (split at line feeds, trailing carriage returns removed) that have a key.
std::vector<std::string> optionLines(std::string_view text);
// The text before the first colon, trimmed; empty without a colon, with the colon first, or
// with only white space before it.
std::string optionKey(std::string_view line);

// Creates the folder of path, writes bytes to path + ".tolvana.part" and renames that over
// path; the temporary file is removed when the write or the rename fails.
Status writeFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace tolvana
