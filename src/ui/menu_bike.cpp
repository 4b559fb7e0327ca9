// The bike setup screens: Bike Setup (7) with the bike, the rider's name, number and
// skins, the main handling sliders and the riding assists; Suspension and Gearing (8)
// with the real-unit value of each setting beside its slider; Advanced Stability Setup
// (9) with the twelve handling values that Stability derives. Every change is kept in
// its setting and, while the viewed rider is the local player, pushed into that bike
// at once. Reached from the main menu; drawn and driven through draw_menu/menu_key.
#include <cstdio>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/bike_setup.h"
#include "game/config.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "net/client.h"
#include "render/font.h"
#include "ui/menu.h"
#include "ui/skins.h"
#include "ui/widget_input.h"

namespace {

widget_button back_to_main = {"Back to Main Menu", {}};
widget_button to_suspension = {"Suspension and Gearing", {}};
widget_button to_stability = {"Advanced Stability Setup", {}};
widget_button back_to_setup = {"Back to Bike Setup Menu", {}};
// Suspension and Advanced Stability each have their own back button, since a button carries its
// own rectangle and each screen's list points at its own.
widget_button back_to_setup2 = {"Back to Bike Setup Menu", {}};

// The viewed bike when the viewed rider is the local player, else null.
bike* local_viewed_bike() {
  // The range check comes first because viewed_slot indexes the two arrays below. On null the
  // callers still change the settings but leave every bike alone.
  if (viewed_slot < 0 || viewed_slot >= max_riders) return nullptr;
  if (slot_kind[viewed_slot] != slot_local) return nullptr;
  return rider_slots[viewed_slot];
}

// ---- Bike Setup ---------------------------------------------------------------------------

constexpr int setup_rows = 24;
// Filled on the first call of bike_setup_widgets; a null first entry means it is not built yet. It
// holds 3 buttons, 3 identity fields, 4 skins, 5 sliders and 9 assists, 24 in all, plus the
// closing null.
widget_rect* setup_list[setup_rows + 1];

struct skin_row {
  widget_choice* choice;
  const char* title;
};
// Entry i is row 6 + i of Bike Setup; the title is what the file chooser shows when it is opened
// from that row.
const skin_row skin_rows[4] = {
    {&setting_rider_texture, "Choose Riding Gear"},
    {&setting_head_texture, "Choose Helmet"},
    {&setting_bike_texture, "Choose Bike Graphics"},
    {&setting_wheel_texture, "Choose Wheel Graphics"},
};
// Entry i is row 10 + i. Stability must stay first, because row 10 has its own key handling that
// derives other settings from it.
widget_slider* const handling_sliders[5] = {&setting_stability, &setting_auto_clutch_rpms, &setting_brake_torque,
                                            &setting_rear_brake_torque, &setting_max_dab_speed};
// Rows 15..23: the left column's five assists, then the right column's four.
widget_choice* const assist_choices[9] = {&setting_arcade,      &setting_front_brake, &setting_rear_brake,
                                          &setting_stop_wheelies, &setting_auto_shift, &setting_auto_dab,
                                          &setting_sticky_dab,  &setting_reverse_steering,
                                          &setting_lean_indicator};

// Stop Wheelies options No, Yes, Front Only as the bike's mode bits.
int stop_wheelies_mode(int index) {
  // Yes (3) includes the bit that Front Only (2) sets alone. An index outside 0..2 gives 0, the
  // same as No.
  static const int modes[3] = {0, 3, 2};
  return index >= 0 && index < 3 ? modes[index] : 0;
}

int opens_chooser(int code) {
  // These presses open the file chooser on a skin row; all others go to choice_input, which works
  // on the option in place.
  return menu_is_key(code, menu_key_enter) || menu_is_key(code, menu_key_keypad_enter) ||
         menu_is_key(code, menu_key_cursor_left) || code == ' ';
}

// ---- Suspension and Gearing -----------------------------------------------------------------

enum shown_unit { unit_none, unit_fork_spring, unit_fork_preload, unit_fork_oil, unit_shock_spring,
                  // The unit selects both the bike_model function and the text format in
                  // menu_suspension_value; unit_none rows show only their slider.
                  unit_shock_preload, unit_countershaft, unit_rear_sprocket };
struct suspension_row {
  widget_slider* slider;
  // The height is stored per row because the rows form groups: neighbours are 1.375 apart
  // (menu_step), and a new group starts after 1.875, which adds menu_group_gap.
  float y;
  shown_unit unit;
};
// Entry i is row i + 1 on the screen, since row 0 is the back button. Drawing, keys, the widget
// list and the value text all rely on this shift.
const suspension_row suspension_rows[16] = {
    {&setting_fork_compression_adjustment, -4.875f, unit_none},
    {&setting_fork_rebound_adjustment, -6.25f, unit_none},
    {&setting_fork_spring_rate_adjustment, -7.625f, unit_fork_spring},
    {&setting_fork_preload_adjustment, -9, unit_fork_preload},
    {&setting_fork_oil_level_adjustment, -10.375f, unit_fork_oil},
    {&setting_shock_compression_adjustment, -12.25f, unit_none},
    {&setting_shock_rebound_adjustment, -13.625f, unit_none},
    {&setting_shock_spring_rate_adjustment, -15, unit_shock_spring},
    {&setting_shock_preload_adjustment, -16.375f, unit_shock_preload},
    {&setting_front_sprocket_adjustment, -18.25f, unit_countershaft},
    {&setting_rear_sprocket_adjustment, -19.625f, unit_rear_sprocket},
    {&setting_rider_yspring, -21.5f, unit_none},
    {&setting_rider_ydamping, -22.875f, unit_none},
    {&setting_rider_zspring, -24.75f, unit_none},
    {&setting_rider_zdamping, -26.125f, unit_none},
    {&setting_rider_mass_distribution, -28, unit_none},
};
// Room for the back button, the 16 sliders and the closing null.
widget_rect* suspension_list[18];

// ---- Advanced Stability Setup -----------------------------------------------------------------

struct stability_row {
  widget_slider* slider;
  // Called with the slider value times scale, and only when there is a local viewed bike.
  void (*set)(bike*, float);
  // Converts from the slider's unit to the one the setter takes. It is 1 except for the roll limit
  // angle, which is set in degrees but passed in radians: 45 degrees is about 0.785.
  float scale;
};
// Entry i is row i + 1 of the screen, as in suspension_rows.
const stability_row stability_rows[12] = {
    {&setting_leveling, bike_set_leveling, 1},
    {&setting_roll_damping, bike_set_roll_damping, 1},
    {&setting_roll_limit_angle, bike_set_roll_limit_angle_rad, (float)setup_degrees_to_radians},
    {&setting_roll_limit_factor, bike_set_roll_limit_factor, 1},
    {&setting_steering_damping, bike_set_steering_damping, 1},
    {&setting_steering_strength, bike_set_steering_strength, 1},
    {&setting_max_steering_force, bike_set_max_steering_force, 1},
    {&setting_direct_steering, bike_set_direct_steering, 1},
    {&setting_slow_damping_speed, bike_set_slow_damping_speed, 1},
    {&setting_slow_damping_factor, bike_set_slow_damping_factor, 1},
    {&setting_land_damping_falloff, bike_set_landing_damping_falloff, 1},
    {&setting_land_damping_factor, bike_set_landing_damping_factor, 1},
};
// Room for the back button, the 12 sliders and the closing null.
widget_rect* stability_list[14];

}  // namespace

widget_list bike_setup_widgets(int screen) {
  if (screen == menu_bike_setup) {
    if (!setup_list[0]) {
      // The order written here defines the row numbers: 0 to 2 buttons, 3 bike, 4 name, 5 number,
      // 6 to 9 skins, 10 to 14 sliders, 15 to 23 assists. draw_bike_setup_menu and bike_setup_key
      // use the same numbers as literals, so a row added in the middle means changing all three.
      widget_rect** l = setup_list;
      *l++ = &back_to_main.rect;
      *l++ = &to_suspension.rect;
      *l++ = &to_stability.rect;
      *l++ = &setting_bike.rect;
      *l++ = &setting_name.rect;
      *l++ = &setting_number.rect;
      for (const skin_row& s : skin_rows) *l++ = &s.choice->rect;
      for (widget_slider* s : handling_sliders) *l++ = &s->rect;
      for (widget_choice* c : assist_choices) *l++ = &c->rect;
      *l = nullptr;
    }
    return setup_list;
  }
  if (screen == menu_suspension) {
    if (!suspension_list[0]) {
      suspension_list[0] = &back_to_setup.rect;
      for (int i = 0; i < 16; i++) suspension_list[1 + i] = &suspension_rows[i].slider->rect;
      suspension_list[17] = nullptr;
    }
    return suspension_list;
  }
  if (screen == menu_stability) {
    if (!stability_list[0]) {
      stability_list[0] = &back_to_setup2.rect;
      for (int i = 0; i < 12; i++) stability_list[1 + i] = &stability_rows[i].slider->rect;
      stability_list[13] = nullptr;
    }
    return stability_list;
  }
  // For any other screen number there is no list, and the hover code then does nothing.
  return nullptr;
}

// The real-unit text shown beside a Suspension and Gearing slider (row 1..16), or
// empty when the row shows none or the bike has no model row.
int menu_suspension_value(int row, char* text, int size) {
  // Cleared first so that each return of 0 leaves an empty string; the buffer must hold at least
  // one character.
  text[0] = 0;
  if (row < 1 || row > 16) return 0;
  const suspension_row& r = suspension_rows[row - 1];
  if (r.unit == unit_none) return 0;
  // The model is looked up by the bike chosen in the menu, not by the bike being ridden, so the
  // values follow the Bike choice at once.
  const bike_model* m = bike_model_find(choice_current(&setting_bike));
  if (!m) return 0;
  // The spring, preload and oil sliders are in percent and the model functions take a fraction: 15
  // becomes 0.15.
  float v = (float)(r.slider->value * 0.01);
  switch (r.unit) {
    case unit_fork_spring: snprintf(text, (size_t)size, "%.3f kg/mm", bike_model_fork_spring_kgmm(m, v)); break;
    case unit_fork_preload: snprintf(text, (size_t)size, "%.2f mm", bike_model_fork_preload_mm(m, v)); break;
    case unit_fork_oil: snprintf(text, (size_t)size, "%.2f mm", bike_model_fork_oil_level_mm(m, v)); break;
    case unit_shock_spring: snprintf(text, (size_t)size, "%.2f kg/mm", bike_model_shock_spring_kgmm(m, v)); break;
    case unit_shock_preload: snprintf(text, (size_t)size, "%.2f mm", bike_model_shock_preload_mm(m, v)); break;
    case unit_countershaft:
      // Sprocket sliders count teeth, so the raw value is added and v is not used: 13 teeth with a
      // setting of 1 shows "14.00 teeth".
      snprintf(text, (size_t)size, "%.2f teeth", bike_model_countershaft_teeth(m) + r.slider->value);
      break;
    case unit_rear_sprocket:
      snprintf(text, (size_t)size, "%.2f teeth", bike_model_rear_sprocket_teeth(m) + r.slider->value);
      break;
    default: return 0;
  }
  return 1;
}

void draw_bike_setup_menu(int screen) {
  menu_frame f;
  if (screen == menu_bike_setup) {
    menu_screen_begin(&f, "Bike Setup", &back_to_main);
    menu_at(&f, 0, -3.375f);
    draw_button(&to_suspension, menu_row == 1, &f.cursor, &f.scale, menu_narrow, 0);
    menu_at(&f, 0, -4.75f);
    draw_button(&to_stability, menu_row == 2, &f.cursor, &f.scale, menu_narrow, 0);
    menu_at(&f, menu_right_x, -3.875f);
    draw_choice(&setting_bike, menu_row == 3, &f.cursor, &f.scale, menu_half, 0, 0.33f);
    menu_at(&f, menu_right_x, -5.25f);
    draw_text_field(&setting_name, menu_row == 4, &f.cursor, &f.scale, menu_half, 0, 0.33f);
    menu_at(&f, menu_right_x, -6.625f);
    draw_text_field(&setting_number, menu_row == 5, &f.cursor, &f.scale, menu_half, 0, 0.33f);
    // Rows 6 to 9 run from y -8.5 down to -12.625.
    for (int i = 0; i < 4; i++) {
      menu_at(&f, menu_left_x, -8.5f - menu_step * (float)i);
      draw_choice(skin_rows[i].choice, menu_row == 6 + i, &f.cursor, &f.scale, menu_full, 0, 0.33f);
    }
    // Rows 10 to 14 run from y -14.5 down to -20.
    for (int i = 0; i < 5; i++) {
      menu_at(&f, menu_left_x, -14.5f - menu_step * (float)i);
      draw_slider(handling_sliders[i], menu_row == 10 + i, &f.cursor, &f.scale, menu_full, 0, 0.5f);
    }
    for (int i = 0; i < 9; i++) {
      // The first five assists fill the left column and the other four start again at the top of
      // the right one: i = 5 is drawn at -21.875 like i = 0, but at menu_right_x.
      int left = i < 5;
      menu_at(&f, left ? menu_left_x : menu_right_x, -21.875f - menu_step * (float)(left ? i : i - 5));
      draw_choice(assist_choices[i], menu_row == 15 + i, &f.cursor, &f.scale, menu_half, 0, 0.67f);
    }
    ui_end();
  } else if (screen == menu_suspension) {
    menu_screen_begin(&f, "Suspension and Gearing", &back_to_setup);
    char text[64];
    for (int i = 0; i < 16; i++) {
      menu_at(&f, 0, suspension_rows[i].y);
      draw_slider(suspension_rows[i].slider, menu_row == 1 + i, &f.cursor, &f.scale, menu_full, 0, 0.5f);
      // Drawn after the slider so that the text lies over it, centred in the right half of the row
      // (21 to 42), which matches the slider's split of 0.5.
      if (menu_suspension_value(1 + i, text, sizeof text))
        text_draw_centered_rgba(0.5f, 0.5f, 0.5f, 0.8f, 20.998335f, 41.99667f, text);
    }
    ui_end();
  } else if (screen == menu_stability) {
    menu_screen_begin(&f, "Advanced Stability Setup", &back_to_setup2);
    for (int i = 0; i < 12; i++) {
      // Rows 1 to 12 are evenly spaced from -4.875 down to -20, so no table of heights is needed
      // here.
      menu_at(&f, 0, -4.875f - menu_step * (float)i);
      draw_slider(stability_rows[i].slider, menu_row == 1 + i, &f.cursor, &f.scale, menu_full, 0, 0.5f);
    }
    ui_end();
  }
}

static void bike_setup_key(int code, bike* b) {
  menu_step_row(code, setup_rows - 1);
  // A copy, because menu_go sets menu_row to 0 while this press is still being handled for the old
  // row.
  const int row = menu_row;
  if (row == 0) {
    if (button_pressed(&back_to_main, code)) menu_go(menu_main);
  } else if (row == 1) {
    if (button_pressed(&to_suspension, code)) menu_go(menu_suspension);
  } else if (row == 2) {
    if (button_pressed(&to_stability, code)) menu_go(menu_stability);
  } else if (row == 3) {
    int before = setting_bike.index;
    choice_input(&setting_bike, code);
    // Only a real change of bike rebuilds the skins and marks the rider info as changed; a press
    // that leaves the index alone costs nothing.
    if (setting_bike.index != before) {
      skins_rebuild_bike();
      client_rider_info_changed = 1;
    }
  } else if (row == 4 || row == 5) {
    text_field_input(row == 4 ? &setting_name : &setting_number, code);
    // Set on every press that reaches the field, without comparing the text, and likewise on the
    // skin rows below.
    client_rider_info_changed = 1;
  } else if (row <= 9) {
    // Row 7, for example, is skin_rows[1], the helmet.
    const skin_row& s = skin_rows[row - 6];
    if (opens_chooser(code)) file_chooser_open(s.choice, s.title);
    else choice_input(s.choice, code);
    client_rider_info_changed = 1;
  } else if (row == 10) {
    // On the Stability row '*' is a shortcut to the advanced screen. It returns at once so that
    // the slider does not also get the character.
    if (code == '*') {
      menu_go(menu_stability);
      return;
    }
    // Only a change of the whole number derives the advanced values again: 50.2 to 50.8 does
    // nothing, 50.8 to 51.1 applies 51. Without the comparison, each press on this row, even just
    // arriving on it, would overwrite values tuned by hand on the advanced screen.
    int s0 = (int)setting_stability.value;
    slider_input(&setting_stability, code);
    int s1 = (int)setting_stability.value;
    if (s1 != s0) apply_stability(s1);
    // Must follow apply_stability, so that the bike is set up from the newly derived values.
    if (b) bike_apply_setup(b);
  } else if (row <= 14) {
    slider_input(handling_sliders[row - 10], code);
    if (b) bike_apply_setup(b);
  } else {
    widget_choice* c = assist_choices[row - 15];
    choice_input(c, code);
    // The choice is already stored in its setting, so without a local bike there is nothing more
    // to do.
    if (!b) return;
    switch (row) {
      // While client_arcade_not_allowed is set the bike gets 0, but the setting keeps the player's
      // own choice.
      case 15: bike_set_arcade_physics(b, client_arcade_not_allowed ? 0 : c->index); break;
      case 16: bike_set_front_brake_antilock(b, c->index); break;
      case 17: bike_set_rear_brake_antilock(b, c->index); break;
      // The option index is not the mode: index 1 (Yes) has to be passed as 3.
      case 18: bike_set_stop_wheelies(b, stop_wheelies_mode(c->index)); break;
      case 19: bike_set_automatic_shifting(b, c->index); break;
      case 20: bike_set_dab_when_stopped(b, c->index); break;
      default: break;  // read where they act: the controls and the HUD
    }
  }
}

void bike_setup_menu_key(int screen, int code) {
  bike* b = local_viewed_bike();  // decided once, before the press is handled
  if (screen == menu_bike_setup) {
    bike_setup_key(code, b);
  } else if (screen == menu_suspension) {
    menu_step_row(code, 16);
    // The back row is handled and left first, so menu_row - 1 below is always a valid index, 0 to
    // 15.
    if (menu_row == 0) {
      if (button_pressed(&back_to_setup, code)) menu_go(menu_bike_setup);
      return;
    }
    slider_input(suspension_rows[menu_row - 1].slider, code);
    // The slider has only changed its setting; this passes the setup on to the bike being ridden.
    if (b) bike_apply_setup(b);
  } else if (screen == menu_stability) {
    menu_step_row(code, 12);
    // As on the suspension screen, leaving here for row 0 keeps the index below within 0 to 11.
    if (menu_row == 0) {
      if (button_pressed(&back_to_setup2, code)) menu_go(menu_bike_setup);
      return;
    }
    const stability_row& r = stability_rows[menu_row - 1];
    slider_input(r.slider, code);
    // Only the value of this row is pushed, through its own setter, instead of applying the whole
    // setup.
    if (b) r.set(b, (float)r.slider->value * r.scale);
  }
}
