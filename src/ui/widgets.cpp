// Widget record setters shared by the config file (game/config), the console, the
// command line and the menus. The records themselves are static data of their
// owners; nothing here draws or reads input.
#include "ui/widgets.h"

#include <cstring>
#include "game/config.h"

void widget_hide(widget_rect* rect) {
  rect->x0 = rect->y0 = rect->x1 = rect->y1 = -1;
}

int choice_set_by_name(widget_choice* choice, const char* name) {
  if (!choice->options || !name) return 0;
  for (int i = 0; i < choice->count; i++) {
    if (choice->options[i] && !strcmp(choice->options[i], name)) {
      choice->index = i;
      return 1;
    }
  }
  return 0;
}

const char* choice_current(const widget_choice* choice) {
  if (!choice->options || choice->index < 0 || choice->index >= choice->count) return nullptr;
  return choice->options[choice->index];
}

int slider_set_from_string(widget_slider* slider, const char* text) {
  float v;
  if (!config_scan_float(text, &v)) return 0;
  // The bounds are compared at single precision, as the value was read.
  float lo = (float)slider->min, hi = (float)slider->max;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  slider->value = v;
  return 1;
}

int text_field_set(widget_text_field* field, const char* text) {
  int n = field->max_len;
  if (n < 0 || !field->text) return 0;
  size_t len = strnlen(text, (size_t)n);
  memcpy(field->text, text, len);
  memset(field->text + len, 0, (size_t)n - len);
  field->text[n] = 0;
  return 1;
}
