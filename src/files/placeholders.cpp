// Weak placeholders of the file layer (see game/placeholder.h).
#include "files/datacheck.h"
#include "game/placeholder.h"

KV_PLACEHOLDER int startup_check() { return 1; }
