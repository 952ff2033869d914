// zelvor-info's entry point: everything happens in infoToolRun.
#include "tools/zelvor-info/info_tool.h"

int main(int argc, char** argv) { return infoToolRun(argc, argv); }
