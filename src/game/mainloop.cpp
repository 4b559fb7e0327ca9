// The main loop (see mainloop.h): frame, engine sound, pacing, fixed ticks with event
// delivery and controls, warp restarts, terrain refresh and console expiry; plus the
// video capture and the screenshot.
#include "game/mainloop.h"

#include <GL/gl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "files/search.h"
#include "files/stream.h"
#include "game/camera.h"
#include "game/cmdline.h"
#include "game/demo.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/util.h"
#include "net/client.h"
#include "platform/sys.h"
#include "render/scene.h"
#include "ui/hud.h"
#include "ui/menu.h"

// Drives the whole program in passes: each one settles the view mode, draws, feeds the engine
// sounds, waits as the pacing asks and then steps fixed ticks until frame_clock.stepped has caught
// up with frame_clock.target. A tick takes the input events up to its own moment, turns them into
// controls for the viewed bike or camera, updates the network client and may run one race tick.
// The clock, window and race are largely reached through the pointers in loop_io, which
// mainloop_start fills if they are unset, so it must run before the first pass. render_mode,
// menu_screen, paused and viewed_slot decide who receives an event and whether the race moves.
window* main_window;
audio_context* main_audio;
int render_mode = mode_title;
int paused;
int viewed_slot;
int quit_requested;
int spy_mode;
int menu_changed;
int mouse_button_held;
int mouse_pos[2];
int window_size[2];
int menu_keys[menu_key_count];
const char* const menu_key_names[menu_key_count] = {
    "up",  "down",  "left",        "right",        "enter",   "keypad enter",
    "esc", "pause", "cursor-left", "cursor-right", "page up", "page down"};
control_binding* captured_binding;
axis** watched_axes;
const char** watched_axis_names;
axis* cursor_axes[2];
frame_clock_t frame_clock = {0, 0, 0, 1.0, 0};
int video_capture_failed;
stream* audio_capture;

static volatile sig_atomic_t quit_signalled;

// Does no more than set a sig_atomic_t flag, which a signal handler may do at any moment;
// mainloop_pass turns it into quit_requested at the start of its next pass.
void mainloop_request_quit_from_signal() { quit_signalled = 1; }

// ---- helpers

static int track_loaded() { return track.folder[0] != 0; }

// Null when the index is out of range or the slot is empty; fix_mode then moves to the free
// camera.
static bike* viewed_bike() {
  return viewed_slot >= 0 && viewed_slot < max_riders ? rider_slots[viewed_slot] : nullptr;
}

// Looks at the slot's kind only, so a caller that needs the bike still has to test it for null.
static int viewed_is_local() {
  return viewed_slot >= 0 && viewed_slot < max_riders && slot_kind[viewed_slot] == 0;
}

static int extra_pressed(int which, int code, int pressed) {
  return pressed && binding_matches(extra_bindings[which], code);
}

// ---- the platform side of mainloop_io

static double platform_now() {
  int s = 0, us = 0;
  clock_now(&s, &us);
  return s + us * 1e-6;
}

// A negative time becomes zero, and the microseconds are held below a full second. 2.25 gives 2
// and 250000.
static void split_seconds(double t, int* s, int* us) {
  if (t < 0) t = 0;
  *s = (int)t;
  *us = (int)((t - *s) * 1e6);
  if (*us > 999999) *us = 999999;
}

static void platform_sleep(double seconds) {
  int s, us;
  split_seconds(seconds, &s, &us);
  sleep_for(s, us);
}

static int platform_event_get(int* code, int* pressed) {
  return main_window ? event_get(main_window, code, pressed) : 0;
}

static int platform_event_get_before(int* code, int* pressed, double t) {
  int s, us;
  split_seconds(t, &s, &us);
  return main_window ? event_get_before(main_window, code, pressed, s, us) : 0;
}

static int platform_event_position(int* x, int* y) { return main_window ? event_position(main_window, x, y) : 0; }

static int platform_window_fullscreen() { return main_window ? window_is_fullscreen(main_window) : 0; }

static int platform_frame_begin(int* width, int* height) {
  window_frame* f = main_window ? gl_frame_begin(main_window) : nullptr;
  if (!f) return 0;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  *width = f->width;
  *height = f->height;
  return 1;
}

static int platform_frame_end() { return main_window ? gl_frame_end(main_window) : 0; }

static int platform_read_pixels(int width, int height, unsigned char* rgb) {
  // OpenGL pads rows to 4 bytes by default. A width of 5 has 15-byte rows, and padding them to 16
  // would run past a buffer of width * 3 bytes per row.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return 1;
}

static void platform_draw_view(int mode) {
  bike* b = viewed_bike();
  switch (mode) {
    // This mode needs a bike; fix_mode, run before each draw, has already left it if the viewed
    // slot is empty.
    case mode_first_person:
      render_first_person(bike_get_rider_body(b), viewed_slot);
      if (show_hud) draw_hud(viewed_slot);
      break;
    case mode_chase:
      chase_camera_render();
      if (show_hud) draw_hud(viewed_slot);
      break;
    case mode_free:
      free_camera_render();
      break;
    case mode_editor:
      editor_draw();
      break;
    default:
      draw_loading_screen("");
      break;
  }
}

mainloop_io loop_io;

void mainloop_use_platform() {
  loop_io.now = platform_now;
  loop_io.sleep = platform_sleep;
  loop_io.event_get = platform_event_get;
  loop_io.event_get_before = platform_event_get_before;
  loop_io.event_position = platform_event_position;
  loop_io.window_fullscreen = platform_window_fullscreen;
  loop_io.frame_begin = platform_frame_begin;
  loop_io.frame_end = platform_frame_end;
  loop_io.read_pixels = platform_read_pixels;
  loop_io.draw_view = platform_draw_view;
  loop_io.race_tick = race_tick;
  loop_io.bike_clutch = bike_get_clutch;
  loop_io.apply_controls = controls_apply;
}

void mainloop_start() {
  // A loop_io whose now is already set is kept whole, so a caller that fills in its own functions
  // must supply the others as well.
  if (!loop_io.now) mainloop_use_platform();
  // The first pass measures its elapsed time from here; from zero it would see one huge frame.
  frame_clock.previous_wall = loop_io.now();
}

// ---- capture

static void capture_video_frame(int width, int height) {
  // After one failed write video_capture_failed stays set, and later frames are not attempted.
  if (video_capture_failed || width <= 0 || height <= 0) return;
  size_t row = (size_t)width * 3;
  unsigned char* rgb = (unsigned char*)malloc(row * (size_t)height);
  if (!rgb) return;  // this frame is skipped
  if (loop_io.read_pixels(width, height, rgb)) {
    int ok = fprintf(stdout, "P6\n%d %d\n255\n", width, height) > 0;
    // The frame buffer's rows come bottom first; the image starts at the top.
    for (int y = height - 1; ok && y >= 0; y--) ok = fwrite(rgb + row * (size_t)y, 1, row, stdout) == row;
    // Flushing pushes the buffered bytes out now, so a closed output is noticed on this very
    // frame.
    if (ok) ok = fflush(stdout) == 0;
    if (!ok) {
      video_capture_failed = 1;
      log_printf("Video capture stopped: standard output is closed\n");
    }
  }
  free(rgb);
}

// Negative means the existing files have not been scanned yet.
static int screenshot_number = -1;

void save_screenshot() {
  // The first screenshot looks for the highest number in use: with screenshot004.png and
  // screenshot011.png present the next is 12, with none it is 0. Later ones only count up.
  if (screenshot_number < 0) {
    int largest = -1;
    const char* const* names = list_files();
    for (int i = 0; names && names[i]; i++) {
      const char* base = strrchr(names[i], '/');
      base = base ? base + 1 : names[i];
      unsigned n;
      if (sscanf(base, "screenshot%u", &n) == 1 && (int)n > largest) largest = (int)n;
    }
    screenshot_number = largest + 1;
  }
  // The number is used up even if saving fails below.
  int n = screenshot_number++;
  int width = window_size[0], height = window_size[1];
  int written = 0;
  if (width > 0 && height > 0) {
    unsigned char* rgb = (unsigned char*)malloc((size_t)width * height * 3);
    if (rgb) {
      loop_io.read_pixels(width, height, rgb);
      char name[64];
      snprintf(name, sizeof name, "@screenshot%03d.png", n);
      written = write_png_rgb(name, rgb, width, height);
      free(rgb);
    }
  }
  // Say "Saved" only for a file that was really written.
  if (written)
    console_printf("Saved \"screenshot%03d.png\"", n);
  else
    console_printf("Can't save \"screenshot%03d.png\"", n);
}

// ---- pacing

static void frame_stats(double elapsed) {
  if (elapsed < frame_clock.frame_time_min) frame_clock.frame_time_min = elapsed;
  if (elapsed > frame_clock.frame_time_max) frame_clock.frame_time_max = elapsed;
}

// Returns how much game time this pass should add, and sets wall_now to the moment that amount was
// measured.
double mainloop_pace(double* wall_now) {
  for (;;) {
    double now = loop_io.now();
    double elapsed = now - frame_clock.previous_wall;
    if (lock_fps > 0) {
      double period = 1.0 / lock_fps;
      if (elapsed < period) {
        loop_io.sleep(period - elapsed);
        now = loop_io.now();
        elapsed = now - frame_clock.previous_wall;
      }
      frame_stats(elapsed);
      *wall_now = now;
      // With a locked rate the game advances by the period, not by the time really passed. At 50
      // frames per second a frame that took 0.05 s still adds 0.02 s, so the game slows down and
      // skips nothing.
      return period;
    }
    frame_stats(elapsed);
    // Warp does not wait at all and adds 100 ticks per pass.
    if (warp_mode) {
      *wall_now = now;
      return 100 * tick_seconds;
    }
    if (elapsed >= tick_seconds) {
      *wall_now = now;
      // The cap keeps a long stall from being made up by a burst of ticks.
      return elapsed < max_frame_advance ? elapsed : max_frame_advance;
    }
    // The loop measures again after sleeping, since a sleep can end early.
    loop_io.sleep(tick_seconds - elapsed);
  }
}

static double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

static double server_follow_factor() {
  double d = ((double)client_last_server_tick - race_state.tick - 1) / 128.0;
  if (d >= 0) {
    if (race_state.tick < race_state.start_tick) return 1 + 3 * clampd(d, 0, 1);
    return 1 + 0.125 * clampd(8 * d, 0, 1);
  }
  return 0.5 + 0.5 * clampd(d + 1, 0, 1);
}

// ---- events

static void end_capture() {
  if (watched_axes) {
    for (int i = 0; watched_axes[i]; i++) axis_close(watched_axes[i]);
    free(watched_axes);
  }
  free(watched_axis_names);
  watched_axes = nullptr;
  watched_axis_names = nullptr;
  captured_binding = nullptr;
  if (verbose >= 1) log_printf("Done watching pots\n");
}

static void cycle_view() {
  if (render_mode == mode_editor) {
    // The terrain must be up to date before the bikes are tested against it.
    terrain_update_all(current_terrain);
    for (int i = 0; i < max_riders; i++) {
      bike* b = rider_slots[i];
      if (!b) continue;
      // Each bike is lifted 0.125, then 0.25 at a time until it touches nothing, and lowered 0.125
      // again. One that was clear ends where it began; one that needed two steps ends 0.5 higher.
      bike_translate(b, 0, 0.125f, 0);
      while (bike_collide_world(b)) {
        bike_translate(b, 0, 0.25f, 0);
        // Drops the contact joints of the test, so that none is left for the next physics step.
        dJointGroupEmpty(contact_group);
      }
      bike_translate(b, 0, -0.125f, 0);
    }
    dJointGroupEmpty(contact_group);
    render_mode = mode_chase;
  } else if (render_mode == mode_first_person) {
    render_mode = editor_enabled ? mode_editor : mode_chase;
  } else if (render_mode == mode_chase) {
    render_mode = mode_free;
  } else if (render_mode != mode_title) {
    render_mode = mode_first_person;
  }
}

static void change_viewed_bike(int step) {
  // A viewed slot that is not in the order counts as one past the end. With 6 riders both steps
  // then lead to the last one: 5 going back, 7 cut to 5 going on.
  int pos = race_state.order_count;
  for (int i = 0; i < race_state.order_count; i++)
    if (race_state.order_table[i].slot == viewed_slot) {
      pos = i;
      break;
    }
  if (race_state.order_count <= 0) return;
  int next = pos + step;
  if (next < 0) next = 0;
  if (next > race_state.order_count - 1) next = race_state.order_count - 1;
  // While the own rider is viewed the view is locked to it, except online with client_race_slot 40
  // or in spy mode.
  if (!viewed_is_local() || (client_socket_open && client_race_slot == 40) || spy_mode)
    viewed_slot = race_state.order_table[next].slot;
}

// The menu screen at the start of the tick; an event that finds another one sets menu_changed.
static int tick_menu_screen;

// Offers an event to one taker after another: a binding being captured, the menu, the editor, then
// the game keys. Whoever takes it returns, and the rest do not see it.
void mainloop_event(int code, int pressed) {
  // The window's close button ends the game through the orderly shutdown.
  if (code == 0xDEAD && pressed) quit_requested = 1;

  if (menu_screen != tick_menu_screen) {
    menu_changed = 1;
    tick_menu_screen = menu_screen;
  }
  // Comes before all the returns below, so a key released while the menu is open is still
  // registered as released.
  controls_key_event(code, pressed);
  if (code == menu_keys[menu_key_cursor_left]) mouse_button_held = pressed;
  // Only the editor view hands events to the editor; a button let go anywhere else
  // still ends what its press began there (a stroke kept working under the menu and
  // went on wherever the mouse moved next).
  if (!pressed && (captured_binding || menu_screen >= 0 || render_mode != mode_editor))
    editor_button_released(code);

  if (captured_binding) {
    if (!pressed) return;
    // Esc cancels the capture and leaves the old binding as it was, so it cannot be bound itself.
    if (code == menu_keys[menu_key_esc]) {
      end_capture();
      return;
    }
    const char* name = key_name(main_window, code);
    if (!name) return;  // nothing to call it by: keep listening
    control_binding* b = captured_binding;
    b->bound_key = intern_string(name);
    b->bound_code = code;
    // A binding holds a key or an axis, not both; capture_axes clears the key in the same way.
    b->axis_name = nullptr;
    if (b->axis) {
      axis_close(b->axis);
      b->axis = nullptr;
    }
    end_capture();
    return;
  }

  // Closes whatever screen is open, or opens screen 0. Opening does not return, so menu_key below
  // receives this same press.
  if (pressed && code == menu_keys[menu_key_esc]) {
    menu_screen = menu_screen < 0 ? 0 : -1;
    menu_row = 0;
  }
  if (menu_screen >= 0) {
    if (pressed) {
      menu_key(code);
      // A menu action can leave no track loaded, and then only the title view is possible.
      if (!track_loaded()) render_mode = mode_title;
    }
    return;
  }
  if (render_mode != mode_editor && extra_pressed(binding_chat, code, pressed)) {
    menu_screen = 15;
    menu_row = 0;
    return;
  }
  if (render_mode == mode_title) return;
  if (render_mode == mode_editor && editor_key(code, pressed)) return;

  // Pausing is refused as soon as a server address is set.
  if (extra_pressed(binding_pause, code, pressed) && !server_address[0]) paused = !paused;
  else if (extra_pressed(binding_step, code, pressed) && paused) loop_io.race_tick();
  if (pressed && code == 9) cycle_view();
  // No test is needed here: demo_seek does nothing unless the race is pure playback.
  if (extra_pressed(binding_rewind, code, pressed)) demo_seek(-1);
  if (extra_pressed(binding_skip, code, pressed)) demo_seek(+1);
  if (extra_pressed(binding_previous_bike, code, pressed)) change_viewed_bike(-1);
  if (extra_pressed(binding_next_bike, code, pressed)) change_viewed_bike(+1);
  if (render_mode != mode_editor && extra_pressed(binding_screenshot, code, pressed)) save_screenshot();
}

static void capture_axes() {
  if (!captured_binding || !watched_axes) return;
  int best = -1;
  double best_value = 0, best_magnitude = 0;
  for (int i = 0; watched_axes[i]; i++) {
    double v = axis_value(watched_axes[i]) / 32768.0;
    double m = v < 0 ? -v : v;
    if (m > best_magnitude) {
      best_magnitude = m;
      best_value = v;
      best = i;
    }
  }
  // Only an axis pushed past half its range is taken, so slight movement binds nothing: a raw
  // 20000 is 0.61 and counts, 16384 is exactly 0.5 and does not.
  if (best < 0 || best_magnitude <= 0.5) return;
  control_binding* b = captured_binding;
  if (b->axis) axis_close(b->axis);
  b->axis_name = intern_string(watched_axis_names[best]);
  b->axis = watched_axes[best];
  b->bound_key = nullptr;
  b->bound_code = 0;
  float sign = best_value < 0 ? -1.0f : 1.0f;
  // The limits carry the sign of the push. An axis pushed to the negative side gets -0.0625 and
  // -0.9375, which leaves a sixteenth of the range free at both ends.
  b->axis_low = 0.0625f * sign;
  b->axis_high = 0.9375f * sign;
  // The chosen axis stays open for the binding; the others close with the capture.
  for (int i = best; watched_axes[i]; i++) {
    // The closing null moves down as well, so end_capture still finds the end of the list.
    watched_axes[i] = watched_axes[i + 1];
    watched_axis_names[i] = watched_axis_names[i + 1];
  }
  end_capture();
}

// ---- ticks

// Hands one taken event to mainloop_event. A mouse button acts where it went down or
// up, not where the cursor was when the frame read it: the button's own position
// becomes mouse_pos, and on a press the menu row under it becomes the hot one, before
// the event is handled (the editor finds its hot widget from mouse_pos itself). In the
// editor view a key acts where the mouse was when it was pressed too: the sidebar
// widget under it takes it, and 'd' or 'x' copy or delete there.
static void deliver_event(int code, int pressed) {
  int x, y;
  int button = code >= event_mouse_left && code <= event_mouse_right;
  int editor_key_event = render_mode == mode_editor && menu_screen < 0 && !captured_binding;
  if ((button || editor_key_event) && loop_io.event_position && loop_io.event_position(&x, &y)) {
    mouse_pos[0] = x;
    mouse_pos[1] = y;
    if (pressed && menu_screen >= 0) menu_hover_at_click();
  }
  mainloop_event(code, pressed);
}

static void one_tick(double wall_now) {
  frame_clock.stepped += tick_seconds;
  // The wall time this tick stands for, with target matching wall_now. If target is 2.5 ticks
  // ahead, the three ticks stand for 1.5 and 0.5 ticks before now and half a tick after it.
  double tick_wall = wall_now - (frame_clock.target - frame_clock.stepped);
  controls_clear_sums();
  tick_menu_screen = menu_screen;

  int code, pressed;
  // An earlier tick leaves newer events for the ticks that follow; the one that reaches the
  // present takes all that remain.
  if (tick_wall < wall_now) {
    while (loop_io.event_get_before(&code, &pressed, tick_wall)) deliver_event(code, pressed);
  } else {
    while (loop_io.event_get(&code, &pressed)) deliver_event(code, pressed);
  }

  // Runs after the events, so a key pressed in this tick wins over an axis, having already ended
  // the capture.
  capture_axes();
  controls_read_axes();
  controls_sum();

  int menu_shown = menu_screen >= 0;
  // Offline, a menu over the own rider freezes the whole tick; with a server address the race has
  // to go on.
  if (menu_shown && viewed_is_local() && !server_address[0]) return;
  if (render_mode == mode_editor) {
    editor_update();
    // Without a connection the race stands still in the editor; with one, the tick carries on
    // below.
    if (!client_socket_open) return;
    paused = 0;
  } else if (!menu_shown && render_mode != mode_title) {
    if (viewed_is_local()) {
      if (race_state.time_trial && setting_index_or("Backing Up Aborts Attempt", 1) == 1 &&
          channel_sums[channel_back_up] > 0.5f)
        reset_time_trial();
      // Looked up only after the possible reset, so no pointer from before it is used.
      bike* b = viewed_bike();
      if (b) {
        control_outputs out =
            controls_compute(channel_sums, loop_io.bike_clutch(b), setting_index_or("Reversed Steering", 1) == 1,
                             setting_index_or("Sticky Sit/Dab", 0) == 1);
        loop_io.apply_controls(b, &out);
      }
    } else if (render_mode == mode_chase) {
      chase_camera_control(channel_sums);
    } else if (render_mode == mode_free) {
      free_camera_control(channel_sums);
    }
  }
  if (server_address[0]) paused = 0;
  // Can leave the program without a track, which is why the mode is checked again before the race
  // tick.
  update_client();
  if (!track_loaded()) render_mode = mode_title;

  if (!paused && render_mode != mode_title && client_race_clock_running()) {
    loop_io.race_tick();
    // One block goes out per race tick run here, which ties the sound to game time; a single step
    // while paused adds none.
    if (audio_capture && main_audio) {
      const unsigned char* block = audio_readback(main_audio);
      if (block) stream_write(audio_capture, block, 690 * 2);
    }
  }
}

// Time beyond a whole tick is carried over: with target 2.5 ticks ahead three ticks run, and the
// next pass starts half a tick in credit.
void mainloop_ticks(double wall_now) {
  while (frame_clock.target > frame_clock.stepped) one_tick(wall_now);
}

// ---- one pass

static void fix_mode() {
  bike* b = viewed_bike();
  if (track_loaded() && render_mode == mode_title) render_mode = mode_first_person;
  if (viewed_is_local() && render_mode != mode_editor && render_mode != mode_first_person &&
      render_mode != mode_chase)
    render_mode = mode_first_person;
  if (!b) render_mode = mode_free;
  if (!track_loaded()) render_mode = mode_title;
}

static int draw_frame() {
  int width = 0, height = 0;
  // Returning 1 keeps the game running while there is nothing to draw on; only a failing frame_end
  // stops the loop.
  if (!loop_io.frame_begin(&width, &height)) return 1;  // nothing drawable this pass
  window_size[0] = width;
  window_size[1] = height;
  // Only a window that really is windowed gives the saved windowed size (the choice may
  // read "Windowed" while the window is still, or again, fullscreen).
  if (setting_index_or("Video Mode", 1) == 1 && !(loop_io.window_fullscreen && loop_io.window_fullscreen())) {
    window_width = width;
    window_height = height;
  }
  set_projection((float)width, (float)height);
  loop_io.draw_view(render_mode);
  if (show_hud) draw_race_overlay(viewed_slot);
  // Captured before the pause text and the menu are drawn, so neither gets into the video.
  if (record_video && !paused && render_mode != mode_title) capture_video_frame(width, height);
  if (paused && show_pause_text) draw_overlay_text(30, 1, "Paused");
  if (viewed_is_local() && client_socket_open && client_race_slot == 40)
    draw_overlay_text(30, 28, "Warmup mode - collisions disabled");
  draw_menu();
  if (gl_finish) glFinish();
  return loop_io.frame_end();
}

static void feed_engine_sounds() {
  if (!main_audio) return;
  float gain;
  // The own rider falls silent under a menu, while a watched race goes on at a quarter. With
  // Volume 4 that is 0.25 * 0.4 = 0.1.
  if (paused || render_mode == mode_editor) gain = 0;
  else if (menu_screen >= 0) gain = viewed_is_local() ? 0.0f : 0.25f;
  else gain = 1;
  gain *= (float)(setting_value_or("Volume", 10) * 0.1);
  for (int i = 0; i < max_riders; i++)
    if (rider_slots[i] && slot_engine_sounds[i])
      engine_sound_update(rider_slots[i], slot_engine_sounds[i], i, gain);
  audio_frame(main_audio);
}

static void warp_restart() {
  if (race_state.order_count <= 0) return;
  int gates = race_state.order_table[0].gates;
  int laps = 0;
  // The leader's finished laps, where the first lap has its own gate count. With 12 gates in the
  // first lap and 10 in the others, 32 gates give (32 - 12) / 10 + 1 = 3.
  if (gates >= first_lap_all && normal_lap_all > 0) laps = (gates - first_lap_all) / normal_lap_all + 1;
  if (race_state.final_lap > laps) return;
  // Moves each gate assignment one slot on and the last to the front, so the next race starts with
  // the gates shifted round.
  int last = gate_assignments[max_riders - 1];
  for (int i = max_riders - 1; i > 0; i--) gate_assignments[i] = gate_assignments[i - 1];
  gate_assignments[0] = last;
  restart_race(gate_assignments, 0, setting_index_or("Record Demo", 0),
               setting_time_limit_ticks(), (int)setting_value_or("Laps", 5),
               setting_index_or("Robot Skill", 0));
}

int mainloop_pass() {
  if (quit_signalled) quit_requested = 1;
  if (quit_requested) return 0;
  fix_mode();
  if (!draw_frame()) return 0;
  feed_engine_sounds();

  double now;
  double advance = mainloop_pace(&now);
  // Scaled before it is added, so the tick clock and game_clock both follow the server.
  if (client_socket_open) advance *= server_follow_factor();
  frame_clock.target += advance;
  game_clock += advance;
  // Taken from the pacing, not read afresh, so the time the ticks below need counts towards the
  // next frame.
  frame_clock.previous_wall = now;

  if (cursor_axes[0]) mouse_pos[0] = axis_value(cursor_axes[0]);
  if (cursor_axes[1]) mouse_pos[1] = axis_value(cursor_axes[1]);
  static int last_mouse[2];
  if (menu_screen >= 0) {
    // With the button held, each movement repeats the press, which lets a menu item be dragged; a
    // mouse at rest repeats nothing.
    if (!mouse_button_held) update_menu_hover();
    else if (mouse_pos[0] != last_mouse[0] || mouse_pos[1] != last_mouse[1])
      menu_key(menu_keys[menu_key_cursor_left]);
  }
  last_mouse[0] = mouse_pos[0];
  last_mouse[1] = mouse_pos[1];

  // Cleared just before the ticks, so afterwards it tells of changes seen in this pass.
  menu_changed = 0;
  mainloop_ticks(now);

  if (warp_mode && render_mode != mode_title) warp_restart();
  if (render_mode != mode_title) {
    terrain_update_step(current_terrain);
    console_expire();
  }
  return 1;
}

void mainloop_run() {
  while (mainloop_pass()) {
  }
}
