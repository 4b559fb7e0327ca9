// Weak stand-ins for the mesh cache (see game/placeholder.h): no model loads.
#include "game/placeholder.h"
#include "track/track_deps.h"

KV_PLACEHOLDER model* load_model(const char*) { return nullptr; }
KV_PLACEHOLDER const char* model_name(const model*) { return nullptr; }
