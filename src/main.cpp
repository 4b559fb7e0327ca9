// Program entry: everything happens in the game shell.
#include "game/startup.h"

int main(int argc, char** argv) { return game_main(argc, argv); }
