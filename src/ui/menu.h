// The menu framework: the current screen and its row, drawing and keys.
#pragma once

extern int menu_screen;  // -1 none, 0 main menu, 15 console, ...
extern int menu_row;

void draw_menu();
void menu_key(int code);
void update_menu_hover();
