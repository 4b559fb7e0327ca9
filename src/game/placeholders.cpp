// Weak placeholders of the game shell (see placeholder.h).
#include "game/placeholder.h"
#include "game/startup.h"

KV_PLACEHOLDER int game_main(int, char**) { return 0; }
