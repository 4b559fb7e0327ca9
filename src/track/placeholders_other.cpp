// Weak stand-ins (see game/placeholder.h) for what the track modules call in modules
// not written yet: the editor, the level-of-detail error pass,
// the decal grid and the GL side of the terrain and the lighting.
#include "game/placeholder.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_deps.h"

KV_PLACEHOLDER void editor_init(track_info*, terrain*) {}
KV_PLACEHOLDER void editor_free() {}
KV_PLACEHOLDER void terrain_lod_errors(terrain*, int) {}
KV_PLACEHOLDER void shading_upload(terrain*, int) {}
KV_PLACEHOLDER void terrain_gl_setup(terrain*) {}
KV_PLACEHOLDER void terrain_gl_free(terrain*) {}
KV_PLACEHOLDER void lighting_apply_fog() {}
KV_PLACEHOLDER void decal_grid_rebuild(terrain*) {}
