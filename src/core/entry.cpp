#include "core/entry.h"

namespace tolvana {

int entryMain(int, char**) { return 0; }

}  // namespace tolvana
