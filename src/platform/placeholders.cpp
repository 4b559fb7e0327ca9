// Weak placeholders of the platform layer (see game/placeholder.h).
#include "game/placeholder.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "platform/window.h"

static const display_mode no_modes[1] = {{0, 0, 0}};
KV_PLACEHOLDER const display_mode* display_modes() { return no_modes; }
KV_PLACEHOLDER void display_mode_nearest(const display_mode*, int, int, int* w, int* h) { *w = 640; *h = 480; }
KV_PLACEHOLDER window* gl_window_open(const char*, int, int, int, int, int, int, int) { return nullptr; }
KV_PLACEHOLDER void gl_window_close(window*) {}
KV_PLACEHOLDER window_frame* gl_frame_begin(window*) { return nullptr; }
KV_PLACEHOLDER int gl_frame_end(window*) { return 0; }
KV_PLACEHOLDER int window_set_mode(window*, int, int, int) { return 1; }
KV_PLACEHOLDER window* window_open_virtual(int, int) { return nullptr; }
KV_PLACEHOLDER void window_set_cursor_position(window*, int, int) {}
KV_PLACEHOLDER int event_get(window*, int*, int*) { return 0; }
KV_PLACEHOLDER int event_get_before(window*, int*, int*, int, int) { return 0; }
KV_PLACEHOLDER int post_event(window*, int, int, int, int) { return 0; }
KV_PLACEHOLDER int post_event_now(window*, int, int) { return 0; }
KV_PLACEHOLDER int key_code(window*, int*, const char*) { return 0; }
KV_PLACEHOLDER const char* key_name(window*, int) { return nullptr; }
KV_PLACEHOLDER axis* axis_open(window*, const char*) { return nullptr; }
KV_PLACEHOLDER void axis_close(axis*) {}
KV_PLACEHOLDER int axis_value(axis*) { return 0; }
KV_PLACEHOLDER int input_alias(const char*, const char*) { return 0; }
KV_PLACEHOLDER const char* const* input_device_names(window*) { static const char* none[1] = {nullptr}; return none; }
KV_PLACEHOLDER int virtual_device_add(window*, const char*, int, int, int) { return 0; }
KV_PLACEHOLDER void virtual_device_axis(window*, int, int, int) {}
KV_PLACEHOLDER void virtual_device_button(window*, int, int, int) {}
KV_PLACEHOLDER const char* input_device_name(window*, int) { return nullptr; }
