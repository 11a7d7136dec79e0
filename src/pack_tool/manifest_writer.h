// The manifest as the operator's tool writes it: stable JSON (keys in one fixed order, two-space
// indent, one final line break, empty fields left out), so the same pack always gives the same
// bytes; and the URL of a published file (the base URL plus each path segment percent-encoded).
#pragma once

#include <string>
#include <string_view>

#include "pack/manifest.h"

namespace tolvana {

std::string manifestJson(const Manifest& m);

// base (one trailing "/" dropped) + "/" + each segment of path percent-encoded.
std::string publishedURL(std::string_view base, std::string_view path);

}  // namespace tolvana
