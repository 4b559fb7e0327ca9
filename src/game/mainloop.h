// The main loop: one pass draws a frame of the current view, feeds the engine sounds,
// paces wall time into game time and runs fixed ticks of 1/128 s that deliver input
// events, turn the controls into the local bike's inputs, step the client and run the
// race tick. Start-up runs it; shutdown follows it. The clock, the event source, the
// frame and the race tick go through mainloop_io so tests can drive the loop.
#pragma once

#include "game/controls.h"
#include "game/subsystems.h"

// The outside world as the loop sees it. mainloop_use_platform points every entry
// at the platform layer and the race; tests replace entries.
struct mainloop_io {
  double (*now)();                        // wall clock, seconds
  void (*sleep)(double seconds);
  int (*event_get)(int* code, int* pressed);
  int (*event_get_before)(int* code, int* pressed, double wall_time);
  int (*frame_begin)(int* width, int* height);  // 1 when a frame may be drawn
  int (*frame_end)();                            // 0 when it could not be presented
  int (*read_pixels)(int width, int height, unsigned char* rgb);  // bottom row first
  void (*draw_view)(int mode);                   // the 3-D view (or title) of a mode
  void (*race_tick)();
  float (*bike_clutch)(const bike* b);
  void (*apply_controls)(bike* b, const control_outputs* out);
  // The mouse position (window pixels) that came with the event last taken; 1, or 0
  // when there is none.
  int (*event_position)(int* x, int* y);
  int (*window_fullscreen)();  // 1 while the window is fullscreen
};
extern mainloop_io loop_io;
void mainloop_use_platform();

constexpr double tick_seconds = 1.0 / 128.0;
constexpr double max_frame_advance = 0.125;

// Held by the main loop from start-up to shutdown (and closed by the fatal paths).
extern window* main_window;
extern audio_context* main_audio;

enum render_modes {
  mode_first_person = 0,
  mode_editor = 2,
  mode_chase = 3,
  mode_free = 4,
  mode_title = 5
};
extern int render_mode;
extern int paused;
extern int viewed_slot;
extern int quit_requested;
extern int spy_mode;
extern int menu_changed;
extern int mouse_button_held;
extern int mouse_pos[2];
extern int window_size[2];

enum menu_key_index {
  menu_key_up,
  menu_key_down,
  menu_key_left,
  menu_key_right,
  menu_key_enter,
  menu_key_keypad_enter,
  menu_key_esc,
  menu_key_pause,
  menu_key_cursor_left,
  menu_key_cursor_right,
  menu_key_page_up,
  menu_key_page_down,
  menu_key_count
};
extern int menu_keys[menu_key_count];
extern const char* const menu_key_names[menu_key_count];

// The binding the Customize Controls screen captures (null for none) and the axes it
// watches meanwhile (null-ended, with their names).
extern control_binding* captured_binding;
extern axis** watched_axes;
extern const char** watched_axis_names;

// The pointer axes "cursor-x" and "cursor-y".
extern axis* cursor_axes[2];

// The frame clock.
struct frame_clock_t {
  double previous_wall;
  double target;    // game time to catch up to
  double stepped;   // game time of the ticks run so far
  double frame_time_min;
  double frame_time_max;
};
extern frame_clock_t frame_clock;
// Standard output carries video frames; capture stops when it breaks.
extern int video_capture_failed;
// The audio capture file of --record-audio.
extern struct stream* audio_capture;

// The frame clock starts now (the last start-up step).
void mainloop_start();
// One pass; 0 when the loop has to end (quit requested or a frame not presented).
int mainloop_pass();
// Runs passes until one ends the loop.
void mainloop_run();
// The pacing step: game seconds this frame advances. Sets *wall_now.
double mainloop_pace(double* wall_now);
// Fixed ticks until the stepped game time reaches the target.
void mainloop_ticks(double wall_now);
// Handles one delivered event (menus, capture, pause, views, bindings).
void mainloop_event(int code, int pressed);
// A signal (SIGINT, SIGTERM) asks the loop to end through the orderly shutdown.
void mainloop_request_quit_from_signal();

void save_screenshot();
