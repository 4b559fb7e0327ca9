// Weak placeholders of what the menus call in modules not built yet (see
// game/placeholder.h): the console screen draws nothing and ignores keys; the overlay
// frame only keeps the matrix stack balanced.
#include <GL/gl.h>

#include "game/placeholder.h"
#include "ui/menu.h"

KV_PLACEHOLDER void draw_console() {}
KV_PLACEHOLDER void console_handle_key(int) {}
KV_PLACEHOLDER void overlay_begin(int) { glMatrixMode(GL_MODELVIEW); glPushMatrix(); glLoadIdentity(); }
KV_PLACEHOLDER void ui_end() { glPopMatrix(); }
