// Drawing half of the widget toolkit: the layout frame that every menu screen and the
// editor sidebar draw in, the theme colours, and the drawing of buttons, labels, list
// entries, choices, sliders and text fields. Each layout widget stores its window
// rectangle (and a slider its bar ends) before it draws, for the hit tests of
// ui/widget_input.h. The menus and the editor call these once per frame.
#pragma once

#include "ui/widgets.h"

// Frame width around every text box, in layout units (one unit = one text line).
constexpr float border = 0.125f;

struct widget_color_pair {
  float bg[4];
  float text[4];
};
// The theme: fixed colour pairs of every widget role.
struct widget_colors_t {
  widget_color_pair list_normal;
  widget_color_pair list_marked;
  widget_color_pair normal;    // buttons, choice options, slider bars, text fields
  widget_color_pair selected;  // the same on the current row
  widget_color_pair label;     // label parts, slider values, editor texts
  widget_color_pair title;     // green title label
  widget_color_pair title_selected;
};
extern const widget_colors_t widget_colors;

// Layout cursor (x, y) in units from the window's top-left corner, and pixels per unit
// (sx, sy = -sx: layout y grows upwards, pixel y downwards).
struct ui_cursor {
  float x, y;
};
struct ui_scale {
  float sx, sy;
};

// Pushes the matrix and sets up a 4:3 layout rows units high centred in the view, its
// origin at (x, y) units from the box's top-left corner.
void ui_begin(int rows, float x, float y, ui_cursor* cursor, ui_scale* scale);
// Moves the GL origin and the cursor by (dx, dy) units.
void ui_move(ui_cursor* cursor, const ui_scale* scale, float dx, float dy);
// Pushes the matrix and sets up a frame lines text lines high whose first line sits
// at the top-left corner of the view (the race overlay, the notices, the loading
// screen and the main menu draw in it).
void overlay_begin(int lines);
// Pops the matrix that ui_begin or overlay_begin pushed.
void ui_end();

// The window rectangle of a widget drawn at the cursor with the given width.
widget_rect ui_widget_rect(const ui_cursor* cursor, const ui_scale* scale, float width);

// One filled quad in an RGBA colour (texturing off, alpha blending for the quad).
void draw_rect(const float* color, float x0, float y0, float x1, float y1);
// A framed box one unit high with the text inside; a text wider than width widens it.
void draw_text_box(const char* text, const float* text_color, const float* bg_color, float width, float align);
void draw_label(widget_button* button, int selected, const ui_cursor* cursor, const ui_scale* scale, float width,
                float align, const float* text_color, const float* bg_color);
void draw_button(widget_button* button, int selected, const ui_cursor* cursor, const ui_scale* scale, float width,
                 float align);
// flags bit 0: a marked (striped) entry.
void draw_list_item(widget_button* button, int current, const ui_cursor* cursor, const ui_scale* scale, float width,
                    float align, int flags);
void draw_choice(widget_choice* choice, int selected, const ui_cursor* cursor, const ui_scale* scale, float width,
                 float align, float split);
void draw_slider(widget_slider* slider, int selected, const ui_cursor* cursor, const ui_scale* scale, float width,
                 float align, float split);
void draw_text_field(widget_text_field* field, int selected, const ui_cursor* cursor, const ui_scale* scale,
                     float width, float align, float split);
// The edit cursor block under the character at position (nothing past the text's end).
void draw_text_cursor(const widget_text_field* field, float r, float g, float b, int position);
