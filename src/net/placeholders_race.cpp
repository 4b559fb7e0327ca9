// Weak stand-ins of the client values the race reads (see
// game/placeholder.h): no client slot, nothing heard.
#include "game/placeholder.h"
#include "game/race_online.h"

KV_PLACEHOLDER int client_slot = 40;
KV_PLACEHOLDER int client_slot_last_tick[40];
