// GL entry-point lookup over SDL_GL_GetProcAddress (see gl_proc.h). The renderer
// fetches every extension entry point through it once the context is current.
#include "platform/gl_proc.h"

#include <SDL.h>

void* gl_get_proc_address(const char* name) {
  if (!name) return nullptr;
  return SDL_GL_GetProcAddress(name);
}
