// Weak placeholders of the menus (see game/placeholder.h): no menu is drawn.
#include "game/placeholder.h"
#include "ui/menu.h"

KV_PLACEHOLDER int menu_screen = -1;
KV_PLACEHOLDER int menu_row = 0;
KV_PLACEHOLDER void draw_menu() {}
KV_PLACEHOLDER void menu_key(int) {}
KV_PLACEHOLDER void update_menu_hover() {}
