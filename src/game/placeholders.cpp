// Weak placeholders of the game shell's series and cameras
// (see placeholder.h).
#include "game/placeholder.h"
#include "game/series.h"


