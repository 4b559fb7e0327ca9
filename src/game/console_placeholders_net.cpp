// Weak placeholder (see game/placeholder.h) of the network client's reliable queue,
// which the console's chat uses: nothing is queued until the client exists.
#include "game/console.h"
#include "game/placeholder.h"

KV_PLACEHOLDER int client_queue_reliable(int, const void*, int) { return 0; }
