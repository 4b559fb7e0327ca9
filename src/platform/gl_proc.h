// OpenGL entry-point lookup for the renderer, and a small hidden GL context for
// programs that have no game window (tests, tools). The renderer never sees SDL.
#pragma once

// Address of a GL function by name, or null. On GLX a non-null address says nothing
// about whether the driver supports it: trust the extension string.
void* gl_get_proc_address(const char* name);

// Opens a hidden window with a compatibility-profile GL context and makes it current;
// 1 on success, 0 without a display or when the context cannot be made.
int gl_hidden_context_open(int width, int height);
void gl_hidden_context_close();
