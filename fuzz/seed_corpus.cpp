// Writes the seed corpus of one fuzz target into a folder (see seeds.h).
// Usage: seed_corpus <target> <folder> [testdata folder]
#include <cstdio>

#include "seeds.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: seed_corpus <target> <folder> [testdata folder]\n");
        return 2;
    }
    int written = fuzzseeds::writeSeeds(argv[1], argv[2], argc > 3 ? argv[3] : "");
    if (written < 0) {
        fprintf(stderr, "seed_corpus: no seeds for %s\n", argv[1]);
        return 2;
    }
    return 0;
}
