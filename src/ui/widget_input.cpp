// Hit tests and input rules of the widget records: which widget lies under the mouse,
// whether a press works a button, and how key and mouse presses step choices, set
// sliders and edit text fields. Called by the menu screens and the editor sidebar.
#include "ui/widget_input.h"

#include <cmath>
#include <cstring>

#include "game/mainloop.h"

namespace {

// A menu key left unresolved (0) matches nothing.
int is_menu_key(int key, int which) { return menu_keys[which] != 0 && key == menu_keys[which]; }

int is_accept(int key) { return is_menu_key(key, menu_key_enter) || is_menu_key(key, menu_key_keypad_enter); }
int is_click(int key) { return is_menu_key(key, menu_key_cursor_left); }

}  // namespace

int mouse_in_rect(const widget_rect* rect) {
  if (!rect) return 0;
  int x = mouse_pos[0], y = mouse_pos[1];
  return rect->x0 < x && x < rect->x1 && rect->y0 < y && y < rect->y1;
}

int widget_under_mouse(widget_list list) {
  if (!list) return -1;
  for (int i = 0; list[i]; i++)
    if (mouse_in_rect(list[i])) return i;
  return -1;
}

int button_pressed(const widget_button* button, int key) {
  if (is_accept(key) || key == ' ') return 1;
  return is_click(key) && button && mouse_in_rect(&button->rect);
}

void choice_input(widget_choice* choice, int key) {
  if (!choice || choice->count <= 0) return;
  int index = choice->index;
  if (is_accept(key) || key == ' ' || is_menu_key(key, menu_key_right) ||
      (is_click(key) && mouse_in_rect(&choice->rect)))
    index++;
  else if (is_menu_key(key, menu_key_left))
    index--;
  else
    return;
  if (index < 0) index = choice->count - 1;
  if (index >= choice->count) index = 0;
  choice->index = index;
}

void slider_input(widget_slider* slider, int key) {
  if (!slider) return;
  double v;
  if (is_menu_key(key, menu_key_left)) {
    v = slider->value - slider->step;
  } else if (is_menu_key(key, menu_key_right)) {
    v = slider->value + slider->step;
  } else if (is_click(key) || key == slider_drag_code) {
    int x = mouse_pos[0];
    if (!mouse_in_rect(&slider->rect)) return;
    if (x < slider->bar_x0 - 15 || x > slider->bar_x1 + 15) return;
    // A bar of no width or a slider without a step has no positions to pick from.
    if (slider->bar_x1 <= slider->bar_x0 || !(slider->step > 0)) return;
    double along = (double)(x - slider->bar_x0) / (double)(slider->bar_x1 - slider->bar_x0);
    v = std::floor(along * (slider->max - slider->min) / slider->step + 0.5) * slider->step + slider->min;
  } else {
    return;
  }
  float f = (float)v;
  float lo = (float)slider->min, hi = (float)slider->max;
  if (!(f >= lo)) f = lo;  // also catches NaN
  if (f > hi) f = hi;
  slider->value = f;
}

void text_field_input(widget_text_field* field, int key) {
  if (!field || !field->text || field->max_len <= 0) return;
  char* text = field->text;
  int len = (int)strnlen(text, (size_t)field->max_len);
  // The text may have been replaced since the cursor was last placed.
  if (field->cursor < 0) field->cursor = 0;
  if (field->cursor > len) field->cursor = len;
  int cursor = field->cursor;

  if (is_menu_key(key, menu_key_left)) {
    if (cursor > 0) field->cursor = cursor - 1;
    return;
  }
  if (is_menu_key(key, menu_key_right)) {
    if (cursor < len) field->cursor = cursor + 1;
    return;
  }
  if (key == 8) {
    if (cursor > 0) {
      memmove(text + cursor - 1, text + cursor, (size_t)(len - cursor + 1));
      field->cursor = cursor - 1;
    }
    return;
  }
  if (key == 127) {
    if (cursor < len) memmove(text + cursor, text + cursor + 1, (size_t)(len - cursor));
    return;
  }
  if (key < 32 || key > 126) return;  // only letters, digits, punctuation and the blank
  if (cursor >= field->max_len) return;
  if (field->insert == 1) {
    int tail = field->max_len - 1 - cursor;  // characters cursor..max_len-2 move right
    if (tail > 0) memmove(text + cursor + 1, text + cursor, (size_t)tail);
    text[field->max_len] = 0;
  }
  text[cursor] = (char)key;
  field->cursor = cursor + 1;
}
