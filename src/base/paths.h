// Lexical path helpers with POSIX semantics ("/" only): nothing here touches the disk except
// homeDir and mustAbs (which reads the working folder). join cleans its result; clean folds
// "a//b/./c/.." to "a/b" and never leaves a trailing slash.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvana {

std::string cleanPath(std::string_view p);
// The one spelling of a path relative to a folder: no empty or "." elements and no leading or
// trailing slash, so "./a", "//a", "/a" and "a/" are all "a". ".." elements stay as written (a
// path holding one is judged by its caller, not folded away here). "" names the folder itself.
std::string canonicalRelPath(std::string_view p);
// Joins the non-empty elements with "/" and cleans the result; "" when all are empty.
// Unlike std::filesystem's operator/, an absolute later element does not replace the base.
std::string joinPath(std::initializer_list<std::string_view> parts);
template <class... S>
std::string join(const S&... parts) {
  return joinPath({std::string_view(parts)...});
}
bool isAbsPath(std::string_view p);
// The absolute, cleaned form of p made against the working folder; p itself when that fails.
std::string mustAbs(std::string_view p);
// The path of target relative to base (both cleaned lexically); ok=false when impossible.
std::string relPath(std::string_view base, std::string_view target, bool* ok);
// True when p (cleaned) is base or lies below it, judged lexically.
bool isWithin(std::string_view base, std::string_view p);
std::string baseName(std::string_view p);  // last element; "." for empty
std::string dirName(std::string_view p);   // all but the last element, cleaned
// The user's home folder: $HOME, else the user database; empty when unknown.
std::string homeDir();
std::string envOr(const char* name, const std::string& fallback);

}  // namespace tolvana
