// GL entry-point lookup over SDL_GL_GetProcAddress, and the hidden GL context that
// renderer tests and tools use when no game window is open.
#include "platform/gl_proc.h"

#include <SDL.h>

#include "platform/sys.h"

void* gl_get_proc_address(const char* name) {
  if (!name) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

static SDL_Window* hidden_window;
static SDL_GLContext hidden_context;

int gl_hidden_context_open(int width, int height) {
  if (hidden_window) return 1;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log_printf("Can't start video: %s\n", SDL_GetError());
    return 0;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  hidden_window = SDL_CreateWindow("Kelvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!hidden_window) {
    log_printf("Can't create window: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
  }
  hidden_context = SDL_GL_CreateContext(hidden_window);
  if (!hidden_context) {
    log_printf("Couldn't create OpenGL context: %s\n", SDL_GetError());
    SDL_DestroyWindow(hidden_window);
    hidden_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
  }
  SDL_GL_MakeCurrent(hidden_window, hidden_context);
  return 1;
}

void gl_hidden_context_close() {
  if (!hidden_window) return;
  SDL_GL_MakeCurrent(hidden_window, nullptr);
  SDL_GL_DeleteContext(hidden_context);
  SDL_DestroyWindow(hidden_window);
  hidden_window = nullptr;
  hidden_context = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
