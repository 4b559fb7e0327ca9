// The five GLSL programs ("lit", "env", "norm_lit", "norm_env", "norm_spec_lit") and
// the current program slot. Slot 0 is the fixed-function pipeline; every drawing
// path that selects a program goes back to slot 0 when it is done.
#pragma once

#include "render/gl_ext.h"

enum shader_slot {
  shader_fixed = 0,
  shader_lit = 1,
  shader_env = 2,
  shader_norm_lit = 3,
  shader_norm_env = 4,
  shader_norm_spec_lit = 5,
  shader_slot_count = 6
};

struct shader_program {
  GLhandleARB program;
  GLhandleARB vertex;
  GLhandleARB fragment;
};
extern shader_program shader_programs[shader_slot_count];
extern int shader_current;  // the selected slot

// The source texts shaders_init builds, per slot (slot 0 unused).
struct shader_source {
  const char* name;
  const char* vertex;
  const char* fragment;
};
extern shader_source shader_sources[shader_slot_count];

// Builds all five programs, all or nothing: 1 on success, 0 (every slot empty) when
// shaders are missing or any program fails to compile or link.
int shaders_init();
// Builds one slot; on failure deletes every program and shader object and empties
// every slot. Compile and link logs go to the log.
int shader_build(int slot, const char* vertex_source, const char* fragment_source, const char* name);
// Makes the slot's program current; slots above 5 and the current slot do nothing.
void shader_use(unsigned slot);
// Uploads the camera rotation (9 floats, row by row) as "envmat" of the two
// environment programs so that envmat × eye direction = world direction. Ends in slot 0.
void shader_set_envmat(const float rotation[9]);
