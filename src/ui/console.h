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

// The live line: a line drawn on a terminal without a line break and redrawn in place (the
// progress bar). While one is shown, writeStdoutLines puts finished lines above it: the live
// line is cleared, the lines are written, and the live line is drawn again under them. Without
// a live line (always when standard output is not a terminal) writeStdoutLines is writeStdout.
// The live line is drawn with line wrap off: wider than the terminal, it is cut at the edge.
void drawLiveLine(const std::string& text);  // erases the row, writes text, keeps it as the live line
void endLiveLine(const std::string& text);   // writes text, which finishes the line
bool liveLineShown();                        // async-signal-safe
// Finished lines: text ends with a line break.
void writeStdoutLines(const std::string& text);

}  // namespace tolvana
