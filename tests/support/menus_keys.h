// Test helpers of the menus: the menu keys as the platform codes them (arrows, Enter,
// keypad Enter, Esc, the left mouse button), installed into menu_keys, and a pointer
// mover.
#pragma once

#include "platform/input.h"

constexpr int menus_left = event_key_base + 0x14B;
constexpr int menus_right = event_key_base + 0x14D;
constexpr int menus_up = event_key_base + 0x148;
constexpr int menus_down = event_key_base + 0x150;
constexpr int menus_enter = event_key_base + 0x1C;
constexpr int menus_keypad_enter = event_key_base + 0x11C;
constexpr int menus_esc = event_key_base + 0x01;
constexpr int menus_click = event_mouse_left;

// Sets menu_keys to the codes above (the others 0) and parks the mouse off-window.
void menus_install_keys();
void menus_mouse(int x, int y);
