// Weak placeholders of the drivetrain accessors the engine sound reads, until the
// drivetrain exists: the engine stands still.
#include "bike/bike.h"
#include "game/placeholder.h"

float bike_get_rpm(const bike* b);
float bike_engine_torque(const bike* b);

KV_PLACEHOLDER float bike_get_rpm(const bike*) { return 0.0f; }
KV_PLACEHOLDER float bike_engine_torque(const bike*) { return 0.0f; }
