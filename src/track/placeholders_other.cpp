// Weak stand-ins (see game/placeholder.h) for what the track modules call in modules
// not written yet: the editor.
#include "game/placeholder.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_deps.h"

