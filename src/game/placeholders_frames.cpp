// Weak stand-ins (see placeholder.h) of the rider state frame and history that demos
// and the race tick use, until the bike module's own are linked: packed frames are
// zero and nothing is applied.
#include <cstring>

#include "bike/state_frame.h"
#include "bike/state_history.h"
#include "game/placeholder.h"

