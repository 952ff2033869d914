// zelvor-export's entry point: everything happens in exportToolRun.
#include <malloc.h>

#include "tools/zelvor-export/export_tool.h"

int main(int argc, char** argv) {
    // Preparing a large object makes and drops many working lists of a few
    // megabytes; kept in the heap instead of returned to the system, each one
    // reuses the pages of the one before rather than having fresh ones
    // cleared by the kernel.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return exportToolRun(argc, argv);
}
