// Weak stand-ins for the entries of pending.h (see placeholder.h): harmless defaults
// until the owners' modules are linked.
#include "game/pending.h"

#include <cstring>

#include "game/placeholder.h"

// ---- bike
KV_PLACEHOLDER void bike_free(bike*) {}
KV_PLACEHOLDER float bike_get_clutch(bike*) { return 1; }
KV_PLACEHOLDER void bike_set_throttle(bike*, float) {}
KV_PLACEHOLDER void bike_set_clutch(bike*, float) {}
KV_PLACEHOLDER void bike_set_front_brake(bike*, float) {}
KV_PLACEHOLDER void bike_set_rear_brake(bike*, float) {}
KV_PLACEHOLDER void bike_set_steer(bike*, float) {}
KV_PLACEHOLDER void bike_set_sit_dab(bike*, float) {}
KV_PLACEHOLDER void bike_set_back_up(bike*, float) {}
KV_PLACEHOLDER void bike_set_lean(bike*, float) {}
KV_PLACEHOLDER void bike_set_shift(bike*, int) {}
KV_PLACEHOLDER void bike_translate(bike*, float, float, float) {}
KV_PLACEHOLDER int bike_collide_world(bike*) { return 0; }
KV_PLACEHOLDER int bike_get_next_gate(bike*) { return 0; }
KV_PLACEHOLDER void* bike_get_rider_body(bike*) { return nullptr; }
