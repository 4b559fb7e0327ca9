// Weak stand-ins for game-shell globals the renderer reads (see game/placeholder.h);
// the shell's own definitions replace them.
#include "game/placeholder.h"

KV_PLACEHOLDER int verbose = 0;
