// Weak placeholders of the menu screens not built yet (see game/placeholder.h): they
// draw nothing and ignore keys.
#include "game/placeholder.h"
#include "ui/menu.h"

KV_PLACEHOLDER void draw_bike_setup_menu(int) {}
KV_PLACEHOLDER void bike_setup_menu_key(int, int) {}
KV_PLACEHOLDER widget_list bike_setup_widgets(int) { return nullptr; }
