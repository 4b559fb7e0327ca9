// Weak placeholders of the scene renderer (see game/placeholder.h): draws nothing.
#include "game/placeholder.h"
#include "render/scene.h"

KV_PLACEHOLDER void set_projection(float, float) {}
KV_PLACEHOLDER void render_scene(const float*, const float*, int) {}
KV_PLACEHOLDER void render_first_person(dBodyID, int) {}
