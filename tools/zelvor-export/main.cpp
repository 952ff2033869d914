// zelvor-export's entry point: everything happens in exportToolRun.
#include "tools/zelvor-export/export_tool.h"

int main(int argc, char** argv) { return exportToolRun(argc, argv); }
