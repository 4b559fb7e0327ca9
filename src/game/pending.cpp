// Weak stand-ins for the entries of pending.h (see placeholder.h): harmless defaults
// until the owners' modules are linked.
#include "game/pending.h"

#include <cstring>

#include "game/placeholder.h"

// ---- bike
KV_PLACEHOLDER void bike_free(bike*) {}
KV_PLACEHOLDER void bike_translate(bike*, float, float, float) {}
