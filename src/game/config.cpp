// The config file "@config" (key=value lines, LF line ends; CR LF accepted on
// reading), the control binding syntax and the Stability presets. Start-up calls
// apply_stability, the skin lists, load_config and then the command line; shutdown
// calls save_config. The menus call apply_stability when the Stability slider moves.
#include "game/config.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <locale.h>
#include <string>

#include "files/search.h"
#include "files/stream.h"
#include "game/settings.h"
#include "game/util.h"
#include "platform/sys.h"
#include "ui/skins.h"
#include "ui/widgets.h"

// ---- Numbers in the C locale ---------------------------------------------------------

// The "C" locale object, made on first use (never freed; one per process).
static locale_t c_locale() {
  static locale_t loc = (locale_t)0;
  if (!loc) loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return loc;
}

int config_scan_float(const char* text, float* out) {
  locale_t loc = c_locale();
  if (!loc) return 0;
  char* end = nullptr;
  errno = 0;
  float v = strtof_l(text, &end, loc);
  if (end == text) return 0;
  if (!std::isfinite(v)) return 0;  // "nan", "inf" and numbers beyond the float range
  *out = v;
  return 1;
}

int config_scan_int(const char* text, int* out) {
  locale_t loc = c_locale();
  if (!loc) return 0;
  char* end = nullptr;
  errno = 0;
  long v = strtol_l(text, &end, 10, loc);
  if (end == text) return 0;
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
  *out = (int)v;
  return 1;
}

int config_format(char* buffer, int size, const char* format, ...) {
  locale_t loc = c_locale();
  locale_t old = loc ? uselocale(loc) : (locale_t)0;
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buffer, (size_t)size, format, ap);
  va_end(ap);
  if (loc) uselocale(old);
  return n;
}

// ---- Control bindings -----------------------------------------------------------------

// Reads "(low,high)" from the start of text as "(%f,%f)" would.
static int scan_axis_range(const char* text, float* low, float* high) {
  if (text[0] != '(') return 0;
  const char* p = text + 1;
  locale_t loc = c_locale();
  if (!loc) return 0;
  char* end = nullptr;
  float a = strtof_l(p, &end, loc);
  if (end == p || *end != ',') return 0;
  p = end + 1;
  float b = strtof_l(p, &end, loc);
  if (end == p) return 0;
  if (!std::isfinite(a) || !std::isfinite(b)) return 0;
  *low = a;
  *high = b;
  return 1;
}

int parse_control_binding(control_binding* binding, const char* value) {
  while (*value == ' ' || (*value >= '\t' && *value <= '\r')) value++;
  binding->bound_key = nullptr;
  binding->bound_code = 0;
  binding->axis_name = nullptr;
  binding->axis = nullptr;
  binding->axis_low = 0.0f;
  binding->axis_high = 1.0f;
  const char* close = strchr(value, ')');
  float low, high;
  if (value[0] == '(' && close && scan_axis_range(value, &low, &high)) {
    binding->axis_low = low;
    binding->axis_high = high;
    binding->axis_name = intern_string(close + 1);
    return 1;
  }
  if (!strncmp(value, "(k)", 3)) value += 3;
  binding->bound_key = intern_string(value);
  return 1;
}

// ---- Stability presets -------------------------------------------------------------------

struct stability_preset {
  widget_slider* setting;
  float p[6];  // levels 0..5
};

static const stability_preset stability_presets[12] = {
    {&setting_leveling, {20, 20, 20, 20, 20, 20}},
    {&setting_roll_damping, {40, 50, 60, 70, 75, 80}},
    {&setting_roll_limit_angle, {90, 45, 45, 40, 35, 35}},
    {&setting_roll_limit_factor, {0, 5, 10, 32, 32, 32}},
    {&setting_steering_damping, {45, 45, 45, 45, 45, 45}},
    {&setting_steering_strength, {75, 75, 75, 75, 75, 75}},
    {&setting_direct_steering, {1, 1, 1, 1, 1, 0}},
    {&setting_max_steering_force, {400, 400, 400, 400, 400, 400}},
    {&setting_slow_damping_speed, {40, 40, 40, 40, 40, 40}},
    {&setting_slow_damping_factor, {1, 1, 1.5f, 2, 2, 2}},
    {&setting_land_damping_falloff, {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f}},
    {&setting_land_damping_factor, {1, 1.5f, 2, 2, 2, 2}},
};

int apply_stability(int stability) {
  float level = (float)stability * 5.0f * 0.01f;
  if (level < 0.0f) level = 0.0f;
  if (level > 5.0f) level = 5.0f;
  int i = (int)std::floor(level);
  if (i < 0) i = 0;
  if (i > 4) i = 4;
  float t = level - (float)i;
  for (const stability_preset& preset : stability_presets) {
    float a = preset.p[i], b = preset.p[i + 1];
    preset.setting->value = (double)(a + t * (b - a));
  }
  return i;
}

// ---- Reading -------------------------------------------------------------------------------

static const char* const legacy_bikes[4][2] = {
    {"crf250", "crf250(2008)"},
    {"kx250f", "kx250f(2008)"},
    {"rmz250", "rmz250(2008)"},
    {"yz250f", "yz250f(2008)"},
};

// Texts are names and server addresses: a control character inside one (a CR of a
// file edited elsewhere, say) would not survive the next save and load the same, so
// they are dropped.
static void drop_control_characters(std::string* text) {
  size_t out = 0;
  for (char c : *text)
    if ((unsigned char)c >= 0x20 && c != 0x7f) (*text)[out++] = c;
  text->resize(out);
}

void config_read_line(const char* line) {
  const char* eq = strchr(line, '=');
  if (!eq) return;
  std::string key(line, (size_t)(eq - line));
  std::string value(eq + 1);
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();

  int index = 0;
  const setting_entry* e = settings_find(key.c_str(), &index);
  if (!e) return;  // unknown keys, "ground_texture_distance" among them
  if (e->kind == setting_kind_text || e->kind == setting_kind_history) drop_control_characters(&value);
  const char* v = value.c_str();

  switch (e->kind) {
    case setting_kind_int: {
      int n;
      if (config_scan_int(v, &n)) *(int*)e->record = n;
      break;
    }
    case setting_kind_number: {
      widget_slider* slider = (widget_slider*)e->record;
      if (slider == &setting_stability) {
        // The presets follow the slider; keys after it in the file override them.
        if (slider_set_from_string(slider, v)) apply_stability((int)slider->value);
      } else {
        slider_set_from_string(slider, v);
      }
      break;
    }
    case setting_kind_choice: {
      widget_choice* choice = (widget_choice*)e->record + index;
      if (choice == &setting_bike) {
        for (const auto& legacy : legacy_bikes)
          if (!strcmp(v, legacy[0])) v = legacy[1];
        choice_set_by_name(choice, v);
        skins_rebuild_bike();
      } else {
        choice_set_by_name(choice, v);
      }
      break;
    }
    case setting_kind_text:
      text_field_set((widget_text_field*)e->record, v);
      break;
    case setting_kind_binding:
      parse_control_binding((control_binding*)e->record, v);
      break;
    case setting_kind_history: {
      char(*history)[server_history_size] = (char(*)[server_history_size])e->record;
      size_t len = strlen(v);
      if (len <= server_history_size - 2) memcpy(history[index], v, len + 1);
      break;
    }
  }
}

void load_config() {
  stream* s = stream_open("@config", "rb");
  if (!s) return;
  char buffer[1024];
  bool continuation = false;
  while (stream_gets(s, buffer, (int)sizeof buffer)) {
    size_t len = strlen(buffer);
    bool complete = len > 0 && buffer[len - 1] == '\n';
    // The rest of an over-long line is not a line of its own: skip it.
    if (!continuation) config_read_line(buffer);
    continuation = !complete;
  }
  stream_close(s);
}

// ---- Writing -------------------------------------------------------------------------------

static void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void append(std::string& out, const char* format, ...) {
  char line[2048];
  locale_t loc = c_locale();
  locale_t old = loc ? uselocale(loc) : (locale_t)0;
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (loc) uselocale(old);
  if (n > 0) out.append(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

// The whole file as text, every key in catalogue order.
static std::string config_text() {
  std::string out;
  char key[64];
  for (int i = 0; i < settings_catalogue_count; i++) {
    const setting_entry* e = &settings_catalogue[i];
    for (int k = 0; k < e->count; k++) {
      if (e->count == 1)
        snprintf(key, sizeof key, "%s", e->key);
      else
        snprintf(key, sizeof key, "%s%02d", e->key, k);
      switch (e->kind) {
        case setting_kind_int:
          append(out, "%s=%d\n", key, *(const int*)e->record);
          break;
        case setting_kind_number:
          append(out, "%s=%f\n", key, ((const widget_slider*)e->record)->value);
          break;
        case setting_kind_choice: {
          // A choice without options (no skins, no display modes) has nothing to write.
          const char* option = choice_current((const widget_choice*)e->record + k);
          if (option) append(out, "%s=%s\n", key, option);
          break;
        }
        case setting_kind_text:
          append(out, "%s=%s\n", key, ((const widget_text_field*)e->record)->text);
          break;
        case setting_kind_binding: {
          const control_binding* b = (const control_binding*)e->record;
          if (b->bound_key)
            append(out, "%s=(k)%s\n", key, b->bound_key);
          else if (b->axis_name)
            append(out, "%s=(%f,%f)%s\n", key, (double)b->axis_low, (double)b->axis_high, b->axis_name);
          break;
        }
        case setting_kind_history: {
          const char(*history)[server_history_size] = (const char(*)[server_history_size])e->record;
          append(out, "%s=%.*s\n", key, server_history_size - 1, history[k]);
          break;
        }
      }
    }
  }
  return out;
}

void save_config() {
  // The temporary file sits in the home folder beside "@config", so that the rename
  // replaces the old file in one step.
  const char* home = search_root(0);
  if (!home) {
    log_printf("Couldn't write the config file: there is no home folder\n");
    return;
  }
  std::string temp_path = std::string(home) + "config.tmp";
  std::string path = std::string(home) + "config";
  std::string text = config_text();
  stream* s = stream_open(temp_path.c_str(), "wb");
  if (!s) {
    log_printf("Couldn't write the config file: %s cannot be created\n", temp_path.c_str());
    return;
  }
  int written = stream_write(s, text.data(), (int)text.size());
  int flushed = stream_flush(s);
  stream_close(s);
  if (written != (int)text.size() || flushed != 0) {
    log_printf("Couldn't write the config file: writing %s failed; the old file is kept\n", temp_path.c_str());
    return;
  }
  if (!file_rename(temp_path.c_str(), path.c_str()))
    log_printf("Couldn't write the config file: renaming %s failed; the old file is kept\n", temp_path.c_str());
}
