// Weak placeholders of the game shell's series and cameras
// (see placeholder.h).
#include "game/placeholder.h"
#include "game/series.h"

KV_PLACEHOLDER int load_series() { return 1; }
KV_PLACEHOLDER void series_update_standings() {}

