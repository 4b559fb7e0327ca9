// What the OpenGL driver offers (gl_caps) and the extension entry points (gl_ep).
// Start-up calls gl_init_extensions once the context is current, then
// gl_log_driver_strings and gl_apply_start_settings.
#include "render/gl_ext.h"

#include <cstring>

#include "platform/gl_proc.h"
#include "platform/sys.h"
#include "render/shaders.h"

// Until gl_init_extensions runs, every flag is 0, the strings are printable literals and
// texture_units is 1, so code that reads gl_caps early sees a driver without extensions.
gl_caps_t gl_caps = {"NULL", "NULL", "NULL", "NULL", 0, 0, 0, 0, 0, 1, 0, 0};
gl_entry_points gl_ep;

// A plain strstr would also accept a name that is only part of a longer one, so each hit must have
// the list's start or a blank before it and a blank or the end after it. A name containing a blank
// is refused because it could match across two entries.
int gl_extension_listed(const char* list, const char* name) {
  if (!list || !name || !*name || strchr(name, ' ')) return 0;
  size_t n = strlen(name);
  const char* p = list;
  while ((p = strstr(p, name)) != nullptr) {
    int starts = p == list || p[-1] == ' ';
    int ends = p[n] == ' ' || p[n] == 0;
    if (starts && ends) return 1;
    // The hit was only part of a longer name; the search goes on behind it, which is still inside
    // the string.
    p += n;
  }
  return 0;
}

static const char* gl_string(GLenum which) {
  const GLubyte* s = glGetString(which);
  return s ? (const char*)s : "NULL";
}

void gl_init_extensions() {
  gl_caps.vendor = gl_string(GL_VENDOR);
  gl_caps.renderer = gl_string(GL_RENDERER);
  gl_caps.version = gl_string(GL_VERSION);
  const GLubyte* ext = glGetString(GL_EXTENSIONS);
  gl_caps.extensions = ext ? (const char*)ext : "NULL";
  // The list stays null when the query fails, so every flag becomes 0 and the "NULL" placeholder
  // is never searched.
  const char* list = ext ? (const char*)ext : nullptr;
  gl_caps.generate_mipmap = gl_extension_listed(list, "GL_SGIS_generate_mipmap");
  gl_caps.framebuffer_object = gl_extension_listed(list, "GL_EXT_framebuffer_object");
  gl_caps.multitexture = gl_extension_listed(list, "GL_ARB_multitexture");
  gl_caps.fragment_shader = gl_extension_listed(list, "GL_ARB_fragment_shader");
  gl_caps.vertex_shader = gl_extension_listed(list, "GL_ARB_vertex_shader");
  gl_caps.offered_framebuffer_object = gl_caps.framebuffer_object;
  gl_caps.offered_shaders = gl_caps.fragment_shader;
  gl_caps.texture_units = 1;
  if (gl_caps.multitexture) {
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    gl_caps.texture_units = units > 0 ? units : 1;
    log_printf("%d texture units\n", gl_caps.texture_units);
  }
// The entry list expands to one assignment per entry point. They are fetched whatever the flags
// say, so test the flag and not the pointer.
#define KV_GL_ENTRY(type, name) gl_ep.name = (type)gl_get_proc_address(#name);
#include "render/gl_entry_list.h"
#undef KV_GL_ENTRY
}

void gl_log_driver_strings() {
  // The extension list runs to several kilobytes; it goes to the log as one
  // argument, never through a buffer of ours.
  log_printf("GL_VENDOR: %s\n", gl_caps.vendor);
  log_printf("GL_RENDERER: %s\n", gl_caps.renderer);
  log_printf("GL_VERSION: %s\n", gl_caps.version);
  log_printf("GL_EXTENSIONS: %s\n", gl_caps.extensions);
}

int gl_apply_start_settings(int ground_mipmaps, int use_fbo, int use_shader) {
  // Copied before anything below clears a flag. A second call without gl_init_extensions in
  // between would record the already narrowed flags as the offer.
  gl_caps.offered_framebuffer_object = gl_caps.framebuffer_object;
  gl_caps.offered_shaders = gl_caps.fragment_shader;
  if (!ground_mipmaps) gl_caps.generate_mipmap = 0;
  if (!use_fbo) gl_caps.framebuffer_object = 0;
  if (!use_shader) {
    gl_caps.fragment_shader = 0;
    gl_caps.vertex_shader = 0;
  } else if (gl_caps.fragment_shader && !shaders_init()) {
    gl_caps.fragment_shader = 0;
    gl_caps.vertex_shader = 0;
  }
  return gl_caps.fragment_shader;
}
