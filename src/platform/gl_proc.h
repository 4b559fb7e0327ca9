// OpenGL entry-point lookup for the renderer, which never sees SDL.
#pragma once

// Address of a GL function by name, or null. On GLX a non-null address says nothing
// about whether the driver supports it: trust the extension string.
void* gl_get_proc_address(const char* name);
