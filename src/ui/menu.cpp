// The menu framework and the main menu: the screen number and selected row, the
// dispatch of drawing and key presses to the screens, the hover rule that lets the
// mouse pick a row, the dimmed menu background with the version text, the layout and
// key helpers of every screen, the main menu (screen 0) and the quit screen (17).
// The main loop calls draw_menu, menu_key and update_menu_hover.
#include "ui/menu.h"

#include <GL/gl.h>

#include "game/mainloop.h"
#include "game/race.h"
#include "game/util.h"
#include "net/client.h"
#include "platform/window.h"
#include "render/camera.h"
#include "render/font.h"
#include "ui/hud.h"
#include "ui/menu_multiplayer.h"
#include "ui/menu_series.h"
#include "ui/widget_input.h"

// Any negative value means that no menu is up: draw_menu returns at once and menu_key finds no
// matching case.
int menu_screen = -1;
// This is also an index into the current screen's widget list, because the hover code stores the
// list position here directly. A screen's list order must therefore match the row numbers its draw
// and key functions use.
int menu_row = 0;
menu_io_t menu_io = {restart_race, client_disconnect, window_set_mode};

// ---- Shared helpers -------------------------------------------------------------------

void menu_frame_begin(menu_frame* f, int rows, float x, float y) {
  // Each drawing function that begins a frame closes it with ui_end.
  ui_begin(rows, x, y, &f->cursor, &f->scale);
  f->x = 0;
  f->y = 0;
}

void menu_at(menu_frame* f, float x, float y) {
  // ui_move takes a relative step, so the last position is subtracted: going from (0, -2) to (0,
  // -3.375) moves by -1.375. Move the frame only through this function, or x and y go stale and
  // later rows land in the wrong place.
  ui_move(&f->cursor, &f->scale, x - f->x, y - f->y);
  f->x = x;
  f->y = y;
}

void menu_screen_begin(menu_frame* f, const char* title, widget_button* back) {
  draw_menu_background();
  menu_frame_begin(f, 32, 0, -(1 + border));
  const widget_color_pair& l = widget_colors.label;
  draw_text_box(title, l.text, l.bg, menu_narrow, 0);
  menu_at(f, 0, -2);
  // Row 0 is the back button on every screen that uses this head, so its other widgets count from
  // row 1.
  draw_button(back, menu_row == 0, &f->cursor, &f->scale, menu_narrow, 0);
}

// A zero entry in menu_keys matches nothing, which keeps a press with code 0 from being taken for
// that key.
int menu_is_key(int code, int which) { return menu_keys[which] != 0 && code == menu_keys[which]; }

void menu_step_row(int code, int last_row) {
  // Key handlers call this first and then act on menu_row, so the same press is also offered to
  // the newly selected row.
  if (menu_is_key(code, menu_key_down)) menu_row++;
  else if (menu_is_key(code, menu_key_up)) menu_row--;
  // The row stops at the ends instead of wrapping: on the main menu, down on row 8 gives 9 and is
  // cut back to 8. The lower bound is checked last, so the result is never negative.
  if (menu_row > last_row) menu_row = last_row;
  if (menu_row < 0) menu_row = 0;
}

// The row is reset because an index from a long screen, such as row 23 of Bike Setup, could lie
// past the end of a shorter one. Callers that still need the old row must read it before this
// call.
void menu_go(int screen) {
  menu_screen = screen;
  menu_row = 0;
}

void menu_leave_server() {
  if (client_socket_open) menu_io.client_disconnect();
}

// ---- Background --------------------------------------------------------------------------

void draw_menu_background() {
  const float ex = view_extent.half_width, ey = view_extent.half_height;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Starting from the identity keeps the quad filling the view whatever transformation the caller
  // had set.
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_TEXTURE_2D);
  // At alpha 0.5 each scene colour is halved and 0.1 is added, so white (1.0) becomes 0.6 and
  // black becomes 0.1.
  glColor4f(0.2f, 0.2f, 0.2f, 0.5f);
  glBegin(GL_QUADS);
  glVertex3f(-ex, ey, -1);
  glVertex3f(-ex, -ey, -1);
  glVertex3f(ex, -ey, -1);
  glVertex3f(ex, ey, -1);
  glEnd();
  // The second identity puts the origin in the bottom right corner for the right-aligned version
  // text. Scaling by half the height over 16 makes one text unit 1/32 of the view height at any
  // window size.
  glLoadIdentity();
  glTranslatef(ex, -ey, -1);
  float s = ey / 16;
  glScalef(s, s, s);
  text_draw_right_shadow_rgba(0.75f, 0.75f, 0.75f, 1, 0, "2011-02-20 snapshot");
  glPopMatrix();
}

// ---- Main menu ---------------------------------------------------------------------------

namespace {

constexpr int main_menu_rows = 9;
// This table, main_targets and main_list are parallel: entry i of each belongs to row i, so a new
// button needs an entry at the same place in all three.
widget_button main_buttons[main_menu_rows] = {
    {"New Race", {}},    {"Playback Race", {}}, {"Points Series", {}},
    {"Time Trial", {}},  {"Multiplayer", {}},   {"Bike Setup", {}},
    {"Graphics/Sound Setup", {}}, {"Customize Controls", {}}, {"Quit", {}},
};
// The screen each button opens.
constexpr int main_targets[main_menu_rows] = {
    menu_new_race, menu_playback, menu_series, menu_time_trial, menu_multiplayer,
    menu_bike_setup, menu_graphics, menu_controls, menu_quit,
};
// The extra null entry ends the list for code that walks it.
widget_rect* main_list[main_menu_rows + 1] = {
    &main_buttons[0].rect, &main_buttons[1].rect, &main_buttons[2].rect, &main_buttons[3].rect,
    &main_buttons[4].rect, &main_buttons[5].rect, &main_buttons[6].rect, &main_buttons[7].rect,
    &main_buttons[8].rect, nullptr,
};

}  // namespace

widget_list main_menu_widgets() { return main_list; }

void draw_main_menu() {
  draw_menu_background();
  menu_frame f;
  menu_frame_begin(&f, 32, 0, -4.5f);
  for (int i = 0; i < main_menu_rows; i++) {
    // Row i stands at -1.375 * i, so the ninth button is at -11.
    menu_at(&f, 0, -(float)i * menu_step);
    draw_button(&main_buttons[i], menu_row == i, &f.cursor, &f.scale, menu_narrow, 0);
  }
  // The menu's own frame is closed before the overlay opens one with a different row count; the
  // ui_end at the bottom closes the overlay.
  ui_end();

  overlay_begin(40);
  glTranslatef(0, -37, 0);
  // The notice is opaque until game_clock reaches 9, fades over the next unit and is skipped from
  // 10 on; at 9.25 the alpha is 0.75.
  double a = 10 - game_clock;
  if (a < 0) a = 0;
  if (a > 1) a = 1;
  if (a > 0) {
    text_draw_centered_shadow_rgba(1, 1, 1, (float)a, 0, 53.333332f,
                                   "Although this software depicts real objects and places, it is not");
    glTranslatef(0, -1, 0);
    text_draw_centered_shadow_rgba(1, 1, 1, (float)a, 0, 53.333332f,
                                   "endorsed by or affiliated with any of the subjects depicted.");
  }
  ui_end();
}

void main_menu_key(int code) {
  menu_step_row(code, main_menu_rows - 1);
  if (!button_pressed(&main_buttons[menu_row], code)) return;
  // The target is read before menu_go, which sets menu_row to 0.
  int target = main_targets[menu_row];
  menu_go(target);
  // The quit screen takes any press as a yes, so menu_key must ignore further presses until
  // menu_changed is cleared.
  if (target == menu_quit) menu_changed = 1;
}

// ---- Quit screen -------------------------------------------------------------------------

void draw_quit_menu() {
  draw_menu_background();
  menu_frame f;
  // With 25 rows the 4:3 box is 33.33 units wide, so x 16.67 is its middle and the lines are
  // centred from -12.5 to 12.5 around it.
  menu_frame_begin(&f, 25, 16.666666f, -10);
  const char* lines[4] = {"Kelvane", "Thanks for riding.", "Your settings are saved when the game ends.",
                          "Press any key to exit or ESC to keep playing"};
  const float at[4] = {0, -1.5f, -2.5f, -4};
  for (int i = 0; i < 4; i++) {
    menu_at(&f, 0, at[i]);
    text_draw_centered_shadow_rgba(1, 1, 1, 1, -12.5f, 12.5f, lines[i]);
  }
  ui_end();
}

// ---- Dispatch ----------------------------------------------------------------------------

widget_list menu_widget_list(int screen) {
  switch (screen) {
    case menu_main: return main_menu_widgets();
    case menu_new_race: return new_race_widgets();
    case menu_file_list: return file_list_widgets();
    case menu_playback: return playback_widgets();
    case menu_series: return series_menu_widgets();
    case menu_series_standings: return series_standings_widgets();
    case menu_time_trial: return time_trial_widgets();
    case menu_bike_setup:
    case menu_suspension:
    case menu_stability: return bike_setup_widgets(screen);
    case menu_controls: return controls_widgets();
    case menu_graphics: return graphics_setup_widgets();
    case menu_multiplayer: return multiplayer_widgets();
    // Screens without widgets, such as the console and the quit screen, give null, and hovering
    // then leaves the row alone.
    default: return nullptr;
  }
}

void draw_menu() {
  // Returning before the state is pushed keeps the push and the glPopAttrib at the end balanced.
  // For the same reason the cases below break and do not return.
  if (menu_screen < 0) return;
  hud_push_flat_state();
  switch (menu_screen) {
    case menu_main: draw_main_menu(); break;
    case menu_new_race: draw_new_race_menu(); break;
    case menu_file_list: draw_file_list_menu(); break;
    case menu_playback: draw_playback_menu(); break;
    case menu_series: draw_series_menu(); break;
    case menu_series_standings: draw_series_standings(); break;
    case menu_time_trial: draw_time_trial_menu(); break;
    case menu_bike_setup:
    case menu_suspension:
    case menu_stability: draw_bike_setup_menu(menu_screen); break;
    case menu_controls: draw_controls_menu(); break;
    case menu_graphics: draw_graphics_setup_menu(); break;
    case menu_multiplayer: draw_multiplayer_menu(); break;
    case menu_console: draw_console(); break;
    case menu_quit: draw_quit_menu(); break;
    default: break;
  }
  glPopAttrib();
}

void menu_key(int code) {
  // At most one screen change per tick: the press that opened a screen never acts on it.
  if (menu_changed) return;
  switch (menu_screen) {
    case menu_main: main_menu_key(code); break;
    case menu_new_race: new_race_menu_key(code); break;
    case menu_file_list: file_list_menu_key(code); break;
    case menu_playback: playback_menu_key(code); break;
    case menu_series: series_menu_key(code); break;
    case menu_series_standings: series_standings_key(code); break;
    case menu_time_trial: time_trial_menu_key(code); break;
    case menu_bike_setup:
    case menu_suspension:
    case menu_stability: bike_setup_menu_key(menu_screen, code); break;
    case menu_controls: controls_menu_key(code); break;
    case menu_graphics: graphics_setup_menu_key(code); break;
    case menu_multiplayer: multiplayer_menu_key(code); break;
    case menu_console: console_handle_key(code); break;
    // The code is not looked at: whatever press reaches this screen ends the game.
    case menu_quit: quit_requested = 1; break;
    default: break;
  }
}

static void hover_at_pointer(int moved_only) {
  // While a binding is being captured the pointer must not move the selection to another row.
  if (captured_binding) return;
  // The start values lie far outside a window, so the first call counts as a movement.
  static int last[2] = {-1000000, -1000000};
  if (moved_only && mouse_pos[0] == last[0] && mouse_pos[1] == last[1]) return;
  // The position is stored even when the screen has no widgets, so a pointer that then rests does
  // not take the row when a menu opens.
  last[0] = mouse_pos[0];
  last[1] = mouse_pos[1];
  widget_list list = menu_widget_list(menu_screen);
  if (!list) return;
  int i = widget_under_mouse(list);
  // A pointer between widgets keeps the row that was selected before.
  if (i >= 0) menu_row = i;
}

void update_menu_hover() { hover_at_pointer(1); }

void menu_hover_at_click() { hover_at_pointer(0); }
