// Weak placeholders of what the menus call in modules not built yet (see
// game/placeholder.h): the console screen draws nothing and ignores keys. The overlay
// frame's stand-in is the race overlay's (placeholders_widget_frame.cpp).
#include <GL/gl.h>

#include "game/placeholder.h"
#include "ui/menu.h"

KV_PLACEHOLDER void draw_console() {}
KV_PLACEHOLDER void console_handle_key(int) {}
KV_PLACEHOLDER void ui_end() { glPopMatrix(); }
