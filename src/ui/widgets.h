// Widget records: the static records behind every setting and menu row (buttons,
// choices, sliders, text fields, control bindings) and the setters that the config
// file, the console, the command line and the menus share. Drawing, hit tests and
// input handling of these records live with the menus.
#pragma once

#include <cstdint>

struct axis;  // an opened input axis (platform/input)

// Screen rectangle stored by drawing, window pixels from the top-left corner.
// All zeros before the first draw; all -1 hides the widget from hit tests.
struct widget_rect {
  int32_t x0, y0;  // top-left
  int32_t x1, y1;  // bottom-right
};

// Buttons, labels and file-list entries.
struct widget_button {
  const char* text;  // not owned
  widget_rect rect;
};

// A setting with a fixed list of options. With count 0 there is no current option.
struct widget_choice {
  const char* label;
  const char* const* options;
  int32_t count;
  int32_t index;  // 0..count-1
  widget_rect rect;
};

// A number setting.
struct widget_slider {
  const char* label;
  double value, step, min, max;
  widget_rect rect;
  int32_t bar_x0, bar_x1;  // window-pixel x of the value bar's ends, stored by drawing
};

// A line of text. text points to max_len + 1 bytes, zero-terminated and zero beyond
// the text.
struct widget_text_field {
  const char* label;
  int32_t max_len;
  char* text;
  int32_t cursor;  // 0..strlen(text)
  int32_t insert;  // 1 inserts typed characters, anything else overwrites
  widget_rect rect;
};

// One input binding: a key name or an axis name with the axis values that map to
// 0 and 1. The key code and axis handle are resolved from the names at start-up.
struct control_binding {
  const char* label;
  const char* bound_key;   // interned key name, or null
  int32_t bound_code;      // event code resolved from bound_key
  const char* axis_name;   // interned axis name, or null
  struct axis* axis;       // handle opened for axis_name
  float axis_low = 0.0f;
  float axis_high = 1.0f;
  widget_rect rect;
};

// The rectangles of one screen's widgets in row order, ended by a null entry; the
// index into it is the row number.
typedef widget_rect* const* widget_list;

// Sets all four corners to -1 so that no hit test reaches the widget.
void widget_hide(widget_rect* rect);

// Selects the first option equal to name (case-sensitive) and returns 1; returns 0
// and keeps the index when none matches.
int choice_set_by_name(widget_choice* choice, const char* name);

// The current option's text, or null when the choice has no valid current option.
const char* choice_current(const widget_choice* choice);

// Reads one number ("%f" rules, C locale); NaN and infinity are refused. Returns 0
// and keeps the value when the text does not begin with a number; otherwise stores
// the number clamped to [min, max] (bounds at single precision) and returns 1.
int slider_set_from_string(widget_slider* slider, const char* text);

// Copies at most max_len characters, zero-fills the rest of the buffer and returns
// 1; the cursor is not moved.
int text_field_set(widget_text_field* field, const char* text);
