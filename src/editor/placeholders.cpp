// Weak placeholders of the track editor (see game/placeholder.h).
#include "editor/editor.h"
#include "game/placeholder.h"

KV_PLACEHOLDER void editor_draw() {}
KV_PLACEHOLDER int editor_key(int, int) { return 0; }
KV_PLACEHOLDER void editor_update() {}
