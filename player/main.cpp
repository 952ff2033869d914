// Entry point: until the launcher exists, this only proves the build.
#include <cstdio>

int main() {
    fprintf(stderr, "Zelvor %s\n", ZELVOR_VERSION);
    return 0;
}
