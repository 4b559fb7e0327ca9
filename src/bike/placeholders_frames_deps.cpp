// Stand-ins for the force step's and the rider pose's functions that the state frame
// calls, until their modules are in the tree.
#include "bike/bike.h"
#include "bike/state_frame_deps.h"
#include "game/placeholder.h"

KV_PLACEHOLDER void rider_feet_positions(const bike*, float l[3], float r[3], float* lw, float* rw) { for (int i = 0; i < 3; i++) l[i] = r[i] = 0.0f; if (lw) *lw = 0.0f; if (rw) *rw = 0.0f; }
KV_PLACEHOLDER void bike_step_loose_feet(bike*) {}
