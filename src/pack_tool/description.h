// The pack description, tolvana-pack.json in the pack folder: the manifest's fields that are not
// files, copied as given, and the rules that give each file its policy (first match wins, "*"
// inside one path segment, "**" across segments). Also the path rule every pack path must pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pack/manifest.h"

namespace tolvana {

inline constexpr const char* kDescriptionName = "tolvana-pack.json";

struct PackRule {
  std::string match;      // a glob over the manifest path
  std::string overwrite;  // "always", "once", "never" or "optional"; empty leaves the policy out
  std::string key;
};

struct PackDescription {
  Manifest fields;  // name, profileName, minecraft, loader, server, modrinth, remove; no files
  std::vector<PackRule> rules;
};

// Reads the description; a missing file gives an empty one. A rule without "match" or with an
// unknown policy is refused, naming the rule.
Result<PackDescription> readDescription(const std::string& path);

// True when the glob matches the whole path: "*" is any run of bytes without "/", "**" any run
// of bytes ("**/" also matches no folder at all); every other byte stands for itself.
bool globMatch(std::string_view pattern, std::string_view path);
// The first rule that matches the path, if any.
const PackRule* firstRule(const std::vector<PackRule>& rules, std::string_view path);

// Why a pack path cannot be published, or nothing when it can: it must be relative, made of
// non-empty segments other than "." and "..", with no backslash and no control character.
std::optional<std::string> packPathProblem(std::string_view path);

}  // namespace tolvana
