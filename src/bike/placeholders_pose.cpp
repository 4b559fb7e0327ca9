// Weak stand-in (see game/placeholder.h) for the rider pose's feet until that module
// is linked: both feet at the rider body.
#include "bike/bike.h"
#include "game/placeholder.h"

KV_PLACEHOLDER void rider_feet_positions(const bike* b, float left[3], float right[3], float* left_weight,
                                         float* right_weight) {
  const dReal* p = b->bodies[bike_body_rider] ? dBodyGetPosition(b->bodies[bike_body_rider]) : nullptr;
  for (int k = 0; k < 3; k++) left[k] = right[k] = p ? (float)p[k] : 0.0f;
  if (left_weight) *left_weight = 1;
  if (right_weight) *right_weight = 1;
}
