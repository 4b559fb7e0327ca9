// Weak placeholders of the robot line store (see game/placeholder.h).
#include "game/placeholder.h"
#include "robots/lines.h"

KV_PLACEHOLDER int lines_file_index = -1;
KV_PLACEHOLDER void lines_save(const char*) {}
KV_PLACEHOLDER void lines_clear() {}
