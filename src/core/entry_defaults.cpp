// The real collaborators of the entry point; kept apart so that tests of the entry point link
// without the install run.
#include "core/entry.h"
#include "core/run.h"
#include "launchers/launcher.h"
#include "ui/applescript.h"

namespace tolvana {

EntryDeps defaultEntryDeps() {
  EntryDeps d;
  d.platformUI = [](bool batch) { return platformUI(batch); };
  d.listTargets = [](const std::string& url, Logger& lg) { return listTargets(url, lg.fn()); };
  d.run = [](const std::string& url, bool batch, UI& ui, Logger& lg) { return run(url, batch, ui, lg); };
  return d;
}

}  // namespace tolvana
