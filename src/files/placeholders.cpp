// Weak placeholders of the file layer (see game/placeholder.h).
#include "files/datacheck.h"
#include "files/stream.h"
#include "game/placeholder.h"

KV_PLACEHOLDER int stream_scanf(stream*, const char*, ...) { return -1; }
KV_PLACEHOLDER int stream_printf(stream*, const char*, ...) { return -1; }
KV_PLACEHOLDER int startup_check() { return 1; }
