/*
 * Fills the shared launcher registry with the detectors, once per process.
 */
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
  // Calling this again would otherwise append every detector a second time and list each target
  // twice.
  if (!launcherRegistry().empty()) return;
  registerLauncher(newCurseForgeLauncher());
  registerLauncher(newDawnLauncher());
  registerLauncher(std::make_unique<ManualLauncher>());
  registerLauncher(newModrinthLauncher());
  registerLauncher(newOneclientLauncher());
  // Three objects of one class, told apart by their data folder names.
  registerLauncher(newPrismLauncher("PrismLauncher"));
  registerLauncher(newPrismLauncher("MultiMC"));
  registerLauncher(newPrismLauncher("PolyMC"));
  registerLauncher(newVanillaLauncher());
}

}  // namespace tolvana
