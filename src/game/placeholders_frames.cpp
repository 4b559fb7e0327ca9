// Weak stand-ins (see placeholder.h) of the rider state frame and history that demos
// and the race tick use, until the bike module's own are linked: packed frames are
// zero and nothing is applied.
#include <cstring>

#include "bike/state_frame.h"
#include "bike/state_history.h"
#include "game/placeholder.h"

KV_PLACEHOLDER void bike_pack_state(const bike*, uint8_t out[rider_state_frame_size]) { memset(out, 0, rider_state_frame_size); }
KV_PLACEHOLDER int bike_unpack_state(bike*, const uint8_t*, int, int, int) { return 0; }
KV_PLACEHOLDER void rider_state_at(int, int, uint8_t out[rider_state_frame_size]) { memset(out, 0, rider_state_frame_size); }
