// Weak placeholders of the HUD and the menus (see game/placeholder.h): draw nothing.
#include "game/placeholder.h"
#include "ui/hud.h"
#include "ui/menu.h"

KV_PLACEHOLDER void draw_hud(int) {}
KV_PLACEHOLDER void draw_race_overlay(int) {}
KV_PLACEHOLDER void draw_loading_screen(const char*) {}
KV_PLACEHOLDER void draw_overlay_text(int, int, const char*) {}

KV_PLACEHOLDER int menu_screen = -1;
KV_PLACEHOLDER int menu_row = 0;
KV_PLACEHOLDER void draw_menu() {}
KV_PLACEHOLDER void menu_key(int) {}
KV_PLACEHOLDER void update_menu_hover() {}
