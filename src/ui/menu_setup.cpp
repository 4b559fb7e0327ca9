// The Graphics/Sound Setup screen (11): display, detail, camera and volume settings,
// the switch to the chosen video mode, and what the driver offers; and Customize
// Controls (10): the twenty input bindings and the start of a key or axis capture,
// which the main loop finishes. Reached from the main menu.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/util.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/gl_ext.h"
#include "ui/menu.h"
#include "ui/widget_input.h"

namespace {

// Draws two setup screens and handles their keys; both share this back button. Each screen keeps a
// null-terminated list of widget rectangles in row order, built on the first request, and drawing
// refreshes the rectangles behind it. The key handlers first let the code move menu_row, then pass
// it to the widget of that row, so the row numbers, the tables and the drawing loops must agree.
// On the controls screen a chosen row starts a capture, which leaves captured_binding and the two
// watched lists set for the main loop to finish.
widget_button back_to_main = {"Back to Main Menu", {}};
widget_button switch_mode = {"Switch To Selected Mode Now", {}};

// ---- Graphics/Sound Setup ---------------------------------------------------------------

enum graphics_rows {
  // The values serve both as menu_row numbers and as indexes into graphics_list, so they must run
  // from 0 without gaps. From row_ground_detail on, a row is also its full_rows index plus 3.
  row_back,
  row_video_mode,
  row_switch,
  row_ground_detail,
  row_ground_levels,
  row_ground_resolution,
  row_ground_mipmaps,
  row_fbo,
  row_shaders,
  row_model_detail,
  row_model_texture,
  row_roost,
  row_lens_flares,
  row_hide_rider,
  row_rigid_camera,
  row_fov,
  row_fp_height,
  row_fp_angle,
  row_volume,
  graphics_row_count
};

// The full-width rows 3..18 in order, each a choice or a slider.
struct graphics_row {
  // Exactly one of the two pointers is set in each entry. Code tests choice first and otherwise
  // uses slider without a check, so an entry with both null would crash.
  widget_choice* choice;
  widget_slider* slider;
};
// The order must follow the enum from row_ground_detail: entry i is row 3 + i. For example
// row_roost is 11, and entry 11 - 3 = 8 is the roost density slider. Adding a row means changing
// the enum, this table and the loops that count to 16.
const graphics_row full_rows[] = {
    {nullptr, &setting_ground_detail},        {nullptr, &setting_ground_texture_detail},
    {&setting_ground_texture_dim, nullptr},   {&setting_ground_mipmaps, nullptr},
    {&setting_use_fbo, nullptr},              {&setting_use_shader, nullptr},
    {nullptr, &setting_model_detail},         {nullptr, &setting_model_texture_detail},
    {nullptr, &setting_roost_density},        {&setting_lens_flare, nullptr},
    {&setting_hide_rider, nullptr},           {&setting_rigid_camera, nullptr},
    {nullptr, &setting_fov},                  {nullptr, &setting_first_person_height},
    {nullptr, &setting_first_person_angle},   {nullptr, &setting_volume},
};
// One slot per row plus the closing null. As a global it starts out all null, and a null first
// entry means that the list has not been built.
widget_rect* graphics_list[graphics_row_count + 1];

void draw_offer_box(int offered) {
  static const float detected_text[4] = {0.9f, 0.9f, 0.9f, 1}, detected_bg[4] = {0, 1, 0, 0.5f};
  static const float missing_text[4] = {0, 0, 0, 1}, missing_bg[4] = {1, 0, 0, 0.5f};
  // The choice beside this box ends at 31.67 and its frame reaches one border further. This box
  // has a frame of its own, so starting three borders out leaves a gap of one border between the
  // two frames.
  float x = 31.67f + 3 * border;
  glTranslatef(x, 0, 0);
  draw_text_box(offered ? "Detected" : "Not Detected", offered ? detected_text : missing_text,
                offered ? detected_bg : missing_bg, 10.996668f - 3 * border - 0.67f, 0.5f);
  // The shift is undone by hand, so the matrix again agrees with the caller's cursor, which was
  // never told of it.
  glTranslatef(-x, 0, 0);
}

// A null driver string becomes an empty line, so the block of driver lines keeps its height and
// the text calls get a real string.
const char* or_empty(const char* s) { return s ? s : ""; }

// ---- Customize Controls -----------------------------------------------------------------

control_binding* const bindings[20] = {
    &setting_throttle_key,    &setting_front_brake_key, &setting_rear_brake_key, &setting_left_key,
    &setting_right_key,       &setting_clutch_key,      &setting_upshift_key,    &setting_downshift_key,
    &setting_dab_key,         &setting_back_up_key,     &setting_lean_forward_key, &setting_lean_backward_key,
    &setting_pause_key,       &setting_step_key,        &setting_rewind_key,     &setting_skip_key,
    &setting_prev_key,        &setting_next_key,        &setting_console_key,    &setting_screenshot_key,
};
// Row 0 is the back button, rows 1 to 20 are the bindings, and the last slot holds the null.
widget_rect* controls_list[22];

}  // namespace

widget_list graphics_setup_widgets() {
  // Building once is enough: the entries are addresses of rectangles inside global widgets, and
  // drawing updates those rectangles in place.
  if (!graphics_list[0]) {
    graphics_list[0] = &back_to_main.rect;
    graphics_list[1] = &setting_video_mode.rect;
    graphics_list[2] = &switch_mode.rect;
    for (int i = 0; i < 16; i++)
      graphics_list[3 + i] = full_rows[i].choice ? &full_rows[i].choice->rect : &full_rows[i].slider->rect;
    graphics_list[graphics_row_count] = nullptr;
  }
  return graphics_list;
}

// Besides drawing, this refreshes the rectangle of every row on the screen. Shifts and scales made
// after the last row need no undoing, because ui_end pops the matrix.
void draw_graphics_setup_menu() {
  menu_frame f;
  menu_screen_begin(&f, "Graphics/Sound Setup", &back_to_main);
  menu_at(&f, menu_right_x, -1.125f);
  draw_choice(&setting_video_mode, menu_row == row_video_mode, &f.cursor, &f.scale, menu_half, 0, 0.5f);
  menu_at(&f, menu_right_x, -2.5f);
  draw_button(&switch_mode, menu_row == row_switch, &f.cursor, &f.scale, menu_half, 0);
  for (int i = 0; i < 16; i++) {
    int row = row_ground_detail + i;
    menu_at(&f, menu_left_x, -4.375f - menu_step * (float)i);
    int selected = menu_row == row;
    // These two rows are narrower to leave room for the box that tells whether the driver offers
    // the feature. The split keeps the value box near the middle: 31.67 * 0.66303545 is about 21
    // units.
    if (row == row_fbo || row == row_shaders) {
      draw_choice(full_rows[i].choice, selected, &f.cursor, &f.scale, 31.67f, 0, 0.66303545f);
      draw_offer_box(row == row_fbo ? gl_caps.offered_framebuffer_object : gl_caps.offered_shaders);
    } else if (full_rows[i].choice) {
      draw_choice(full_rows[i].choice, selected, &f.cursor, &f.scale, menu_full, 0, 0.5f);
    } else {
      draw_slider(full_rows[i].slider, selected, &f.cursor, &f.scale, menu_full, 0, 0.5f);
    }
  }
  menu_at(&f, 21.333334f, -26.5f);
  text_draw_centered_shadow_rgba(1, 0, 0, 1, -12.5f, 12.5f, "Some settings will not take effect until next restart");
  // Moving before scaling makes this gap a full line; the later steps of -1 are only 0.75 of a
  // line.
  glTranslatef(0, -1, 0);
  glScalef(0.75f, 0.75f, 0.75f);
  const char* lines[4] = {"Driver info:", or_empty(gl_caps.vendor), or_empty(gl_caps.renderer),
                          or_empty(gl_caps.version)};
  for (int i = 0; i < 4; i++) {
    if (i) glTranslatef(0, -1, 0);
    text_draw_centered_shadow_rgba(1, 1, 1, 1, -12.5f, 12.5f, lines[i]);
  }
  ui_end();
}

// Option 1 is the windowed mode at the current window size and never reaches the table. The others
// go full screen with the size found at the same index in video_mode_table, or with 0 by 0 when
// the table is absent or the index lies outside it.
static void switch_to_selected_mode() {
  int i = setting_video_mode.index;
  if (i == 1) {
    menu_io.window_set_mode(main_window, window_width, window_height, 0);
  } else {
    int w = 0, h = 0;
    if (i >= 0 && i < video_mode_table.count && video_mode_table.sizes) {
      w = video_mode_table.sizes[i][0];
      h = video_mode_table.sizes[i][1];
    }
    menu_io.window_set_mode(main_window, w, h, window_flag_fullscreen);
  }
  current_video_mode = i;
}

void graphics_setup_menu_key(int code) {
  // This may change menu_row, so the switch below acts on the row after the move. The limit is the
  // last row, 18.
  menu_step_row(code, graphics_row_count - 1);
  switch (menu_row) {
    case row_back:
      if (button_pressed(&back_to_main, code)) menu_go(menu_main);
      return;
    case row_video_mode: choice_input(&setting_video_mode, code); return;
    case row_switch:
      if (button_pressed(&switch_mode, code)) switch_to_selected_mode();
      return;
    default: break;
  }
  // Rows 0 to 2 have returned above, so the index runs from 0 to 15 as long as menu_row stays
  // within the last row.
  const graphics_row& r = full_rows[menu_row - row_ground_detail];
  if (r.choice) {
    choice_input(r.choice, code);
  } else {
    slider_input(r.slider, code);
    // The integer copy follows the slider at once; the cast drops the fraction, so 7.9 gives 7.
    if (menu_row == row_roost) roost_frequency = (int)setting_roost_density.value;
  }
}

// ---- Customize Controls -------------------------------------------------------------------

widget_list controls_widgets() {
  if (!controls_list[0]) {
    controls_list[0] = &back_to_main.rect;
    for (int i = 0; i < 20; i++) controls_list[1 + i] = &bindings[i]->rect;
    controls_list[21] = nullptr;
  }
  return controls_list;
}

// The first match wins: a running capture hides the old binding, and a key hides an axis. An
// axis_high of 0 counts as positive. The precision limits keep a long name from pushing out the
// direction: 1000 characters, a space and "(Positive)" fit the caller's 1100 bytes.
void control_row_text(const control_binding* binding, char* text, int size) {
  if (binding == captured_binding) snprintf(text, (size_t)size, "<<PRESS A KEY>>");
  else if (binding->bound_key) snprintf(text, (size_t)size, "%.1023s", binding->bound_key);
  else if (binding->axis_name)
    snprintf(text, (size_t)size, "%.1000s %s", binding->axis_name,
             binding->axis_high >= 0 ? "(Positive)" : "(Negative)");
  else snprintf(text, (size_t)size, "None");
}

void draw_control_row(control_binding* binding, int selected, const ui_cursor* cursor, const ui_scale* scale,
                      float width, float align, float split) {
  char text[1100];
  control_row_text(binding, text, sizeof text);
  // Stored before drawing, because controls_menu_key tests the mouse against this rectangle.
  binding->rect = ui_widget_rect(cursor, scale, width);
  const widget_color_pair& l = widget_colors.label;
  draw_text_box(binding->label, l.text, l.bg, width * split - border, align);
  // The label box stops one border before the split and the value box starts one border after it,
  // so their frames meet exactly at the split.
  float dx = width * split + border;
  glTranslatef(dx, 0, 0);
  const widget_color_pair& p = selected ? widget_colors.selected : widget_colors.normal;
  draw_text_box(text, p.text, p.bg, width * (1 - split) - border, align);
  glTranslatef(-dx, 0, 0);
}

void draw_controls_menu() {
  menu_frame f;
  menu_screen_begin(&f, "Customize Controls", &back_to_main);
  // r is the menu row; the binding index is one less because row 0 is the back button.
  for (int r = 1; r <= 20; r++) {
    menu_at(&f, 0, -3.875f - menu_step * (float)(r - 1));
    draw_control_row(bindings[r - 1], menu_row == r, &f.cursor, &f.scale, menu_full, 0, 0.25f);
  }
  ui_end();
}

void menu_capture_axis(control_binding* binding) {
  // Set before looking for devices, so the row shows its prompt and the capture is on even when
  // there is no axis to watch.
  captured_binding = binding;
  const char* const* names = input_device_names(main_window);
  if (verbose >= 1) log_printf("Watching pots\n");
  int n = 0;
  while (names && names[n]) n++;
  // Both a null name list and an empty one end here, with the two watched lists null.
  if (n == 0) {
    watched_axes = nullptr;
    watched_axis_names = nullptr;
    return;
  }
  // The main loop walks both lists up to the first null and frees them: only the
  // axes kept are stored, packed, with a null after the last.
  watched_axes = (axis**)xmalloc(sizeof(axis*) * (size_t)(n + 1));
  watched_axis_names = (const char**)xmalloc(sizeof(const char*) * (size_t)(n + 1));
  int kept = 0;
  for (int i = 0; i < n; i++) {
    axis* h = axis_open(main_window, names[i]);
    // An axis already far from its centre is closed and not watched: a reading of 20000 or -20000
    // is dropped, while 16384 is still kept.
    if (h && std::abs(axis_value(h)) > 0x4000) {
      if (verbose >= 1) log_printf("\t%s Ignored (not centered)\n", names[i]);
      axis_close(h);
      continue;
    }
    // Logged before the null test below, so a device that failed to open still appears in the log.
    if (verbose >= 1) log_printf("\t%s %s\n", names[i], h ? "Ok" : "Failed");
    if (!h) continue;
    watched_axes[kept] = h;
    // Only the pointer is stored, so the device name strings must outlive the capture.
    watched_axis_names[kept] = names[i];
    kept++;
  }
  watched_axes[kept] = nullptr;
  watched_axis_names[kept] = nullptr;
}

void controls_menu_key(int code) {
  menu_step_row(code, 20);
  if (menu_row == 0) {
    if (button_pressed(&back_to_main, code)) menu_go(menu_main);
    return;
  }
  control_binding* b = bindings[menu_row - 1];
  // A click counts only inside the row's rectangle as last drawn, while either Enter key starts
  // the capture wherever the mouse is.
  if (menu_is_key(code, menu_key_enter) || menu_is_key(code, menu_key_keypad_enter) ||
      (menu_is_key(code, menu_key_cursor_left) && mouse_in_rect(&b->rect)))
    menu_capture_axis(b);
}
