// The menu framework: the current screen and its row, the two dispatchers the main
// loop calls (draw_menu once per frame, menu_key for every press while a menu is
// shown), the mouse hover rule, the menu background, and the layout and key helpers
// that every screen (ui/menu_*.cpp) shares.
#pragma once

#include "ui/widget_draw.h"
#include "ui/widgets.h"

extern int menu_screen;  // -1 none, 0 main menu, 15 console, ...
extern int menu_row;     // selected row of the current screen, 0 after every change

// Screen numbers.
enum menu_screens {
  menu_none = -1,
  menu_main = 0,
  menu_new_race = 1,
  menu_file_list = 2,
  menu_playback = 3,
  menu_series = 4,
  menu_series_standings = 5,
  menu_time_trial = 6,
  menu_bike_setup = 7,
  menu_suspension = 8,
  menu_stability = 9,
  menu_controls = 10,
  menu_graphics = 11,
  menu_multiplayer = 12,
  menu_console = 15,
  menu_quit = 17
};

void draw_menu();
void menu_key(int code);
// A pointer that moved over a widget makes it the hot row; one at rest leaves the row
// keys chose.
void update_menu_hover();
// A mouse press makes the widget under the pointer the hot row, moved or not.
void menu_hover_at_click();
void draw_menu_background();

// The main menu (screen 0).
void draw_main_menu();
void main_menu_key(int code);

// Race menus (ui/menu_race.cpp).
void draw_new_race_menu();
void new_race_menu_key(int code);
void draw_file_list_menu();
void file_list_menu_key(int code);
void draw_playback_menu();
void playback_menu_key(int code);
void draw_time_trial_menu();
void time_trial_menu_key(int code);
// Opens the file chooser (screen 2) on the options of target, returning to the
// current screen.
void file_chooser_open(widget_choice* target, const char* title);
// Fills the Playback Race entries for the current page (start-up, after the demos
// were listed).
void playback_fill_entries();

// Graphics, sound and controls menus (ui/menu_setup.cpp).
void draw_graphics_setup_menu();
void graphics_setup_menu_key(int code);
void draw_controls_menu();
void controls_menu_key(int code);
// One Customize Controls row: the label and what the binding is bound to.
void draw_control_row(control_binding* binding, int selected, const ui_cursor* cursor, const ui_scale* scale,
                      float width, float align, float split);
// The row's text: "<<PRESS A KEY>>" while captured, the key name, the axis name with
// "(Positive)" or "(Negative)", or "None".
void control_row_text(const control_binding* binding, char* text, int size);
// Starts capturing a key or an axis for the binding: every device axis resting near
// its centre is watched; the main loop ends the capture.
void menu_capture_axis(control_binding* binding);

// Bike setup menus (ui/menu_bike.cpp): screens 7, 8 and 9.
void draw_bike_setup_menu(int screen);
void bike_setup_menu_key(int screen, int code);
// The real-unit value shown beside Suspension and Gearing row 1..16 ("%.3f kg/mm",
// "%.2f mm", "%.2f teeth"); 0 and an empty text where the row shows none or the bike
// has no model row.
int menu_suspension_value(int row, char* text, int size);

// The quit screen (screen 17).
void draw_quit_menu();

// The console screen (screen 15), drawn and driven by the console.
void draw_console();
void console_handle_key(int code);

// The rectangles of a screen's widgets in row order, or null when it has none.
widget_list menu_widget_list(int screen);
widget_list main_menu_widgets();
widget_list new_race_widgets();
widget_list file_list_widgets();
widget_list playback_widgets();
widget_list time_trial_widgets();
widget_list graphics_setup_widgets();
widget_list controls_widgets();
widget_list bike_setup_widgets(int screen);

// ---- Shared by the screens ------------------------------------------------------------
// The row step and the layout widths of the menu screens, in layout units.
constexpr float menu_step = 1 + 3 * border;  // 1.375
constexpr float menu_group_gap = 0.5f;
constexpr float menu_narrow = 15;             // titles, back buttons, the left column
constexpr float menu_full = 41.99667f;        // full-width rows (at x 0.33)
constexpr float menu_half = 20.333334f;       // half-width rows
constexpr float menu_right_x = 21.993334f;    // the right column
constexpr float menu_left_x = 0.33f;

// A layout frame and where its origin stands relative to the frame's start (the title).
struct menu_frame {
  ui_cursor cursor;
  ui_scale scale;
  float x, y;
};
// ui_begin, with the position (0, 0) at (x, y) of the 4:3 box.
void menu_frame_begin(menu_frame* f, int rows, float x, float y);
// Moves the origin to (x, y) relative to the frame's start.
void menu_at(menu_frame* f, float x, float y);
// The standard screen head: background, the frame of 32 rows, the title box at
// (0, 0) and the back button at (0, -2), selected on row 0. Leaves the origin there.
void menu_screen_begin(menu_frame* f, const char* title, widget_button* back);

// The press is the menu key ("up", "enter", ...: game/mainloop.h menu_key_index).
int menu_is_key(int code, int which);
// "down" adds 1, "up" subtracts 1; the row is then clamped to 0..last_row.
void menu_step_row(int code, int last_row);
// Changes the screen; the row starts at 0.
void menu_go(int screen);
// Leaves the race server first when connected (every race start does).
void menu_leave_server();

// What the screens call to start races, leave the server and switch the video mode:
// restart_race, client_disconnect and window_set_mode, replaceable by tests.
struct window;
struct menu_io_t {
  void (*restart_race)(const int* assignments, int from_demo, int record_demo, int time_limit, int laps,
                       int robot_skill);
  void (*client_disconnect)();
  int (*window_set_mode)(window* w, int width, int height, int flags);
};
extern menu_io_t menu_io;
