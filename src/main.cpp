#include "core/entry.h"

int main(int argc, char** argv) { return tolvana::entryMain(argc, argv, tolvana::defaultEntryDeps()); }
