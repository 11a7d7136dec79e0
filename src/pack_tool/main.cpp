#include <string>
#include <vector>

#include "pack_tool/tool.h"

int main(int argc, char** argv) { return tolvana::packToolMain(std::vector<std::string>(argv + 1, argv + argc)); }
