#include "launchers/curseforge.h"
#include "launchers/dawn.h"
#include "launchers/launcher.h"
#include "launchers/manual.h"
#include "launchers/modrinth_app.h"
#include "launchers/oneclient.h"
#include "launchers/prism.h"
#include "launchers/vanilla.h"

namespace tolvana {

// The order here is the order of the targets in the player's list.
void registerLaunchers() {
  if (!launcherRegistry().empty()) return;
  Register(newCurseForgeLauncher());
  Register(newDawnLauncher());
  Register(std::make_unique<manualLauncher>());
  Register(newModrinthLauncher());
  Register(newOneclientLauncher());
  Register(newPrismLauncher("PrismLauncher"));
  Register(newPrismLauncher("MultiMC"));
  Register(newPrismLauncher("PolyMC"));
  Register(newVanillaLauncher());
}

}  // namespace tolvana
