// Test helpers of the menus: the menu keys and the mouse position.
#include "support/menus_keys.h"

#include <cstring>

#include "game/mainloop.h"

void menus_install_keys() {
  memset(menu_keys, 0, sizeof menu_keys);
  menu_keys[menu_key_left] = menus_left;
  menu_keys[menu_key_right] = menus_right;
  menu_keys[menu_key_up] = menus_up;
  menu_keys[menu_key_down] = menus_down;
  menu_keys[menu_key_enter] = menus_enter;
  menu_keys[menu_key_keypad_enter] = menus_keypad_enter;
  menu_keys[menu_key_esc] = menus_esc;
  menu_keys[menu_key_cursor_left] = menus_click;
  menus_mouse(-100, -100);
}

void menus_mouse(int x, int y) {
  mouse_pos[0] = x;
  mouse_pos[1] = y;
}
