// zelvor-pack's entry point: everything happens in packToolRun.
#include "tools/zelvor-pack/pack_tool.h"

int main(int argc, char** argv) { return packToolRun(argc, argv); }
