// Entry point: everything, the command line included, lives in player/.
#include "player/command_line.h"

int main(int argc, char** argv) { return zelvorMain(argc, argv); }
