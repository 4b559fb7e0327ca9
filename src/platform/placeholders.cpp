// Weak placeholders of the platform layer (see game/placeholder.h).
#include "game/placeholder.h"
#include "platform/sys.h"
