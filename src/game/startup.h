// Start-up, command line and shutdown of the game.
#pragma once

// Runs the whole program: start-up, the main loop, shutdown. Returns the exit code.
int game_main(int argc, char** argv);
