// The process entry point: options, run log, crash guard, hand-over to list mode or the install
// run, the outcome dialog and the exit status.
#pragma once

namespace tolvana {

int entryMain(int argc, char** argv);

}  // namespace tolvana
