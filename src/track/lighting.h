// Lighting and sky of the loaded track: sun, ambient light, sky box and environment
// textures, fog and lens flares, read from the track's "lighting" file by load_track.
// The scene lights models from it; the terrain shading is computed from the same sun
// and ambient values.
#pragma once

#include "render/texture.h"  // texture_id

struct lens_flare {
  float position[3];
  float screen[2];
  float placement[8][2];
  float colour[8][3];
  float size[8];
  texture_id texture[8];
  int element_count;
  int kind;  // 0 flare_point, 1 flare_vector
  float visibility;
};

struct lighting_t {
  float sun_vector[3];
  float sun_colour[3];
  float ambient[3];
  float global_ambient[3];
  texture_id sky[5];  // north, east, south, west, up
  texture_id environment;
  float fog_colour[4];
  float fog_density;
  lens_flare* flares;
  int flare_count, flare_capacity;
};
extern lighting_t lighting;

// Resets every field to its default and reads the file at path when it opens.
void load_lighting(const char* path);
// Frees the lens flare list.
void free_lens_flares();
// GL seam: applies the fog state (the renderer defines it; nothing without one).
void lighting_apply_fog();
