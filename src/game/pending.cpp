// Weak stand-ins for the entries of pending.h (see placeholder.h): harmless defaults
// until the owners' modules are linked.
#include "game/pending.h"

#include <cstring>

#include "game/placeholder.h"

// ---- track
KV_PLACEHOLDER track_info track;
KV_PLACEHOLDER int load_track() { return 0; }
KV_PLACEHOLDER void free_track() {}
KV_PLACEHOLDER track_list_t track_list;
KV_PLACEHOLDER int collect_tracks() { return 0; }
KV_PLACEHOLDER int track_list_find(const char*) { return -1; }
KV_PLACEHOLDER terrain* current_terrain;
KV_PLACEHOLDER void terrain_update_step(terrain*) {}
KV_PLACEHOLDER void terrain_update_all(terrain*) {}
KV_PLACEHOLDER int first_lap_all;
KV_PLACEHOLDER int normal_lap_all;
KV_PLACEHOLDER int track_list_present() { return 0; }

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
