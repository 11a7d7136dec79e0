#include "launchers/launcher.h"
#include "launchers/manual.h"

namespace tolvana {

void registerLaunchers() {
  if (!launcherRegistry().empty()) return;
  Register(std::make_unique<manualLauncher>());
}

}  // namespace tolvana
