// What the OpenGL driver offers: the four driver strings, the extension flags, the
// number of texture units and the extension entry points. Start-up fills it once the
// context is current (gl_init_extensions), logs it (gl_log_driver_strings) and then
// narrows it by the graphics settings (gl_apply_start_settings); every drawing path
// asks gl_caps which branch to take.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

struct gl_caps_t {
  // Driver strings; a query that returns nothing is stored as "NULL".
  const char* vendor;
  const char* renderer;
  const char* version;
  const char* extensions;
  // Extension flags, 0 or 1. fragment_shader is what drawing code tests for
  // "shader programs in use".
  int generate_mipmap;     // GL_SGIS_generate_mipmap
  int framebuffer_object;  // GL_EXT_framebuffer_object
  int multitexture;        // GL_ARB_multitexture
  int fragment_shader;     // GL_ARB_fragment_shader
  int vertex_shader;       // GL_ARB_vertex_shader
  int texture_units;       // 1 without multitexture
  // What the driver offered before the settings switched features off (the
  // Graphics menu shows these).
  int offered_framebuffer_object;
  int offered_shaders;
};
extern gl_caps_t gl_caps;

// Every extension entry point the game fetches by name (null when the driver lacks
// it). Only call one whose feature flag in gl_caps is set.
#define KV_GL_ENTRY(type, name) type name;
struct gl_entry_points {
#include "render/gl_entry_list.h"
};
#undef KV_GL_ENTRY
extern gl_entry_points gl_ep;

// Fills gl_caps and gl_ep; the context must be current. Logs "%d texture units\n"
// when multitexture is present.
void gl_init_extensions();
// Logs "GL_VENDOR: %s\n", "GL_RENDERER: %s\n", "GL_VERSION: %s\n", "GL_EXTENSIONS: %s\n".
void gl_log_driver_strings();
// Start-up's settings step: each argument is 1 for "Yes". Remembers what was
// offered, clears the mipmap, framebuffer and shader flags the settings turn off,
// builds the shader programs when shaders are wanted and present, and clears both
// shader flags when that fails. Returns 1 when shader programs are in use.
int gl_apply_start_settings(int ground_mipmaps, int use_fbo, int use_shader);

// 1 when name appears in the blank-separated list as a whole word (null list: 0).
int gl_extension_listed(const char* list, const char* name);
