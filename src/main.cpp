#include "core/entry.h"
#include "launchers/launcher.h"

int main(int argc, char** argv) {
  // The detectors are registered in their fixed order before anything else runs.
  tolvana::registerLaunchers();
  return tolvana::entryMain(argc, argv, tolvana::defaultEntryDeps());
}
