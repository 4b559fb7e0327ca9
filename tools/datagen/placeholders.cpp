// Weak stand-ins for generator areas that are not written yet: they add no files.
#include "datagen.h"
#include "game/placeholder.h"

KV_PLACEHOLDER int datagen_tracks(const char*) { return 1; }
KV_PLACEHOLDER int datagen_series(const char*) { return 1; }
KV_PLACEHOLDER int datagen_tiles(const char*) { return 1; }
KV_PLACEHOLDER int datagen_shapes(const char*) { return 1; }
KV_PLACEHOLDER int datagen_render(const char*) { return 1; }
KV_PLACEHOLDER int datagen_lines(const char*) { return 1; }
KV_PLACEHOLDER int datagen_scenery(const char*) { return 1; }
