// Log callables take finished lines: a call site formats its message and hands over one line.
#pragma once

#include <functional>
#include <string>

namespace tolvana {

using LogFn = std::function<void(const std::string&)>;

}  // namespace tolvana
