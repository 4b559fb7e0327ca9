// Input half of the widget toolkit: hit tests against the rectangles that drawing
// stores, and the key and mouse rules of buttons, choices, sliders and text fields.
// Codes are the platform's event codes; accept is the menu key "enter" or "keypad
// enter", a click the menu key "cursor-left" (left mouse button). The menus and the
// editor sidebar call these; mouse_pos and menu_keys come from the main loop.
#pragma once

#include "ui/widgets.h"

// Slider drag code: taken like a click (the editor sends it while dragging).
constexpr int slider_drag_code = 16;

// 1 when the mouse lies strictly inside the rectangle.
int mouse_in_rect(const widget_rect* rect);
// Index of the first rectangle of the null-ended list under the mouse, or -1.
int widget_under_mouse(widget_list list);
// 1 for accept, space, or a click inside the button.
int button_pressed(const widget_button* button, int key);
// Steps the index (accept, space, right, click inside: +1; left: -1), wrapping.
void choice_input(widget_choice* choice, int key);
// Left/right step the value; a click on the bar (15 pixels of margin) sets it.
void slider_input(widget_slider* slider, int key);
// Cursor moves, backspace, delete and printable characters (insert or overwrite).
void text_field_input(widget_text_field* field, int key);
