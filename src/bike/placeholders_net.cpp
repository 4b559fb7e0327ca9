// Weak stand-ins (see game/placeholder.h) for what the bike setup reads of the network
// client until the client defines it.
#include "game/placeholder.h"

// 1 when the server's rules forbid arcade physics.
KV_PLACEHOLDER int client_arcade_not_allowed = 0;
