// Line input for the terminal dialogs. Each read takes exactly one line from the descriptor,
// byte by byte, and leaves everything after it unread, so answers typed (or piped) ahead of the
// questions reach the following questions in order.
#pragma once

#include <string>

namespace tolvana {

struct InputLine {
  std::string text;    // the line without its line break (what was read before the end of input)
  bool ended = false;  // the end of input (or a read error) came before a line break
};

InputLine readInputLine(int fd = 0);

// Writes the text to standard output at once (stdio, flushed), ignoring failures. Every
// terminal writer uses this, so dialog, progress and log output keep their order.
void writeStdout(const std::string& text);

}  // namespace tolvana
