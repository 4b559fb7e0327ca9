// Weak stand-ins (see game/placeholder.h) for the contact and collision entry points
// until their modules are linked.
#include "bike/collide.h"
#include "bike/contact_shapes.h"
#include "bike/contact_terrain.h"
#include "game/placeholder.h"
#include "track/statue_collide.h"

// Each body is empty or returns 0, the value the contact routines give for no touch, so a caller
// carries on as if nothing was hit.
KV_PLACEHOLDER int bike_collide_world(bike*) { return 0; }
KV_PLACEHOLDER int bike_collide_remote(bike*) { return 0; }
KV_PLACEHOLDER int bike_collide_statue(bike*, shape*, dBodyID, const float*, const float*) { return 0; }
KV_PLACEHOLDER int bike_collide_bikes(bike*, bike*, int) { return 0; }
KV_PLACEHOLDER int bike_parts_collide(bike*, shape*, dBodyID, const float*, const float*, int, int) { return 0; }
KV_PLACEHOLDER void bike_limit_distance(dBodyID, const float*, dBodyID, const float*, float) {}
KV_PLACEHOLDER void bike_throw_rider(bike*) {}
// The pointer parameters match the header's float[3] arrays, which decay to pointers; a differing
// type would declare a separate overload.
KV_PLACEHOLDER int shape_collide(shape*, dBodyID, const float*, const float*, shape*, dBodyID, const float*, const float*, int) { return 0; }
// Point, normal and depth stay unwritten, so read them only after a result of 1.
KV_PLACEHOLDER int sphere_terrain_contact(const terrain*, const float*, float, float*, float*, float*) { return 0; }
KV_PLACEHOLDER void track_collide_rider(bike*) {}
