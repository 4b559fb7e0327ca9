// What the track modules call in other subsystems: the texture cache, image formats,
// collision shapes, the loading screen and the shell's option globals through their
// own headers, and the meshes and the editor entry points, whose headers are not
// written yet (weak stand-ins in placeholders_render.cpp and placeholders_other.cpp).
#pragma once

#include "bike/shape.h"
#include "game/cmdline.h"  // verbose, editor_enabled
#include "render/image.h"
#include "render/texture.h"
#include "ui/hud.h"  // loading_frame

struct model;
struct track_info;
struct terrain;

// Meshes.
model* load_model(const char* name);
const char* model_name(const model* m);

// Editor: started on a freshly loaded track, freed with it.
void editor_init(track_info* tr, terrain* t);
void editor_free();
