// The console screen: key handling with the line history and scroll-back, running a
// line as a slash command or a chat message, the track information file, and the
// drawing of the ring's last 50 lines with the edit line. The menu dispatcher
// (ui/menu.cpp) calls console_handle_key and draw_console while screen 15 is shown.
#include "game/console.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "files/stream.h"
#include "game/cameras.h"
#include "game/demo.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/util.h"
#include "net/client.h"
#include "render/billboards.h"
#include "render/engine_sound.h"
#include "track/safe_write.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "ui/hud.h"
#include "ui/menu.h"
#include "ui/widget_input.h"

namespace {

// Turns key presses into edits, history browsing, scrolling or a submitted line, all working on
// one shared buffer, edit_text, which console_edit_line points to. On Enter, console_run_line
// copies the buffer and passes it to run_command when it starts with a slash or backslash,
// otherwise to send_chat. Either returns 1 to have the line moved into the history, or 0 to leave
// it in the field for another try. History entry 0 holds the unfinished line, so finished lines
// start at entry 1.
char edit_text[console_edit_max + 1];

constexpr float pi = 3.14159265358979323846f;
constexpr int chat_sub_type = 19;

// A menu key of 0 is unassigned and matches nothing, not even an event code of 0.
int is_key(int code, int which) { return menu_keys[which] != 0 && code == menu_keys[which]; }

// The text from the n-th byte of the line on (the line's end when it is shorter).
const char* from(const char* line, size_t n) {
  // Clamped to the terminator, so a command typed without arguments reads as empty: "/fov" with n
  // = 4 gives "".
  size_t len = strlen(line);
  return line + (n < len ? n : len);
}

bike* viewed_bike() {
  if (viewed_slot < 0 || viewed_slot >= max_riders) return nullptr;
  return rider_slots[viewed_slot];
}

int track_loaded() { return track.folder[0] && current_terrain && current_terrain->heights; }

void save_track_info() {
  if (!track_loaded() || !track_file_name_ok(track.folder) || track.folder[0] == '@') return;
  int index = track_list_find(track.folder);
  const char* long_name = index >= 0 ? track_list.long_names[index] : track.folder;
  std::string name = std::string("@") + track.folder + ".trackinfo";
  safe_write f;
  if (!safe_write_open(&f, name.c_str())) return;
  // Each print result is handed to safe_write_check, and the success message waits for
  // safe_write_close to report that the file was completed.
  safe_write_check(&f, stream_printf(f.s, "dir=%s\n", track.folder));
  safe_write_check(&f, stream_printf(f.s, "longname=%s\n", long_name));
  safe_write_check(&f, stream_printf(f.s, "firstlap=%d\n", first_lap_all));
  safe_write_check(&f, stream_printf(f.s, "normallap=%d\n", normal_lap_all));
  safe_write_check(&f, stream_printf(f.s, "hash="));
  for (unsigned char byte : track_digest) safe_write_check(&f, stream_printf(f.s, "%02x", byte));
  safe_write_check(&f, stream_printf(f.s, "\n"));
  if (safe_write_close(&f)) console_printf("Track info saved to %s.trackinfo", track.folder);
}

void set_bbopt(const char* line) {
  int value;
  // Without a readable number the window keeps its value and the message just reports it, so a
  // bare "/bbopt" is a query.
  if (sscanf(from(line, 6), "%d", &value) == 1) billboard_optimize_lookahead = value;
  console_printf("Billboard optimization window is now %d", billboard_optimize_lookahead);
}

// 0 without a viewed bike (the line stays).
int set_pipe(const char* line) {
  bike* b = viewed_bike();
  if (!b) return 0;
  // Arguments left out take the default of the engine type, not the value of an earlier pipe
  // command: "/pipe 1.5" sets the length and puts the other four values at their defaults.
  pipe_defaults d = bike_is_two_stroke(b) ? pipe_defaults_two_stroke : pipe_defaults_four_stroke;
  float v[3] = {d.length, d.second_length, d.gain};
  int taps[2] = {d.first_tap, d.last_tap};
  float in[3];
  int tin[2];
  int n = sscanf(from(line, 5), "%f %f %f %d %d", &in[0], &in[1], &in[2], &tin[0], &tin[1]);
  for (int i = 0; i < 3 && i < n; i++)
    if (std::isfinite(in[i])) v[i] = in[i];  // a NaN must never reach the synthesis
  for (int i = 3; i < 5 && i < n; i++) taps[i - 3] = tin[i - 3];
  engine_sound* es = slot_engine_sounds[viewed_slot];
  if (es) pipe_set_taps(&es->pipe, v[0], v[1], v[2], taps[0], taps[1]);
  console_print("Pipe updated");
  return 1;
}

void name_demo(const char* line) {
  if (!demo_state.recording || race_state.time_trial) {
    console_print("Not currently recording a demo");
    return;
  }
  const char* p = from(line, 9);
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') p++;
  size_t n = strcspn(p, " \t\n\r\v\f");
  if (n > 1016) {
    console_print("Name too long");
    return;
  }
  std::string name(p, n);
  // The length test must come first, since size() - 7 would wrap round for a shorter name. "lap"
  // becomes "lap.qzdemo"; "lap.qzdemo" stays as it is.
  if (name.size() < 7 || name.compare(name.size() - 7, 7, ".qzdemo") != 0) name += ".qzdemo";
  if (demo_set_name(name.c_str())) console_print("Demo name updated");
}

// 0 without a viewed bike (the line stays).
int aim_camera(const char* line) {
  if (!viewed_bike()) return 0;
  float yaw, pitch;
  // Both angles must be read and finite before the camera is touched. A usage error still returns
  // 1, so the mistyped line goes into the history, where Up recalls it.
  if (sscanf(from(line, 9), "%f %f", &yaw, &pitch) == 2 && std::isfinite(yaw) && std::isfinite(pitch)) {
    free_camera.yaw = yaw * pi / 180.0f;
    free_camera.pitch = pitch * pi / 180.0f;
    free_camera.yaw_rate = free_camera.pitch_rate = 0;
    console_print("Camera aimed");
  } else {
    console_print("Usage: camangle <yaw> <pitch>");
  }
  return 1;
}

void set_fov(const char* line) {
  if (slider_set_from_string(&setting_fov, from(line, 4)))
    console_print("fov set");
  else
    console_print("Usage: fov <degrees>");
}

// 1 when the command line was taken.
int run_command(const char* line) {
  // Matching skips the slash, but the handlers get the whole line, so their argument offsets count
  // it: 5 for "/pipe", 9 for "/camangle".
  const char* c = line + 1;
  if (strcmp(c, "savetrackinfo") == 0) {
    save_track_info();
    return 1;
  }
  if (strcmp(c, "renderstats") == 0) {
    race_overlay_render_stats_on();
    return 1;
  }
  if (strcmp(c, "togglespy") == 0) {
    spy_mode = !spy_mode;
    console_print(spy_mode ? "Spy mode ON" : "Spy mode OFF");
    return 1;
  }
  // From here on only the start of the word is compared, which lets arguments follow; the commands
  // above need an exact match, without even a trailing space.
  if (strncmp(c, "bbopt", 5) == 0) {
    set_bbopt(line);
    return 1;
  }
  if (strncmp(c, "pipe", 4) == 0) return set_pipe(line);
  if (strncmp(c, "namedemo", 8) == 0) {
    name_demo(line);
    return 1;
  }
  if (strncmp(c, "camangle", 8) == 0) return aim_camera(line);
  if (strncmp(c, "fov", 3) == 0) {
    set_fov(line);
    return 1;
  }
  return 0;
}

// 1 when the chat line was taken.
int send_chat(const char* line) {
  // A line exactly 2 seconds after the last one is still refused: after one at 10.0 the next must
  // come later than 12.0. Refused lines leave last_chat_time alone, so retrying does not lengthen
  // the wait.
  if (game_clock <= last_chat_time + console_chat_spacing) {
    console_print("No one likes a spammer");
    return 0;
  }
  // Set before the connection test, so lines typed while offline count towards the spacing too.
  last_chat_time = game_clock;
  if (!client_socket_open) {
    console_print("Not connected to server");
    return 1;
  }
  size_t n = strlen(line);
  client_queue_reliable(chat_sub_type, line, (int)(n < (size_t)console_chat_max ? n : (size_t)console_chat_max));
  return 1;
}

void history_store(int index) {
  snprintf(console_history.entries[index], console_history_entry_size, "%s", edit_text);
}

void history_load(int index) {
  text_field_set(&console_edit_line, console_history.entries[index]);
  // Must follow text_field_set, because the length is taken from the newly loaded text.
  console_edit_line.cursor = (int)strlen(edit_text);
}

}  // namespace

widget_text_field console_edit_line = {"> ", console_edit_max, edit_text, 0, 1, {}};
console_history_t console_history = {{}, 1, 0};
int console_scroll = 0;
double last_chat_time = 0;

void console_reset() {
  memset(&console_history, 0, sizeof console_history);
  console_history.count = 1;
  console_scroll = 0;
  last_chat_time = 0;
  memset(edit_text, 0, sizeof edit_text);
  console_edit_line.cursor = 0;
}

int console_run_line() {
  char line[console_edit_max + 1];
  snprintf(line, sizeof line, "%s", edit_text);
  int taken = line[0] == '/' || line[0] == '\\' ? run_command(line) : send_chat(line);
  if (!taken) return 0;
  // Replaces any draft that browsing stored in entry 0. Running a recalled line adds it again as
  // the newest one; its earlier entry stays in the list.
  snprintf(console_history.entries[0], console_history_entry_size, "%s", line);
  if (console_history.count < console_history_entries) console_history.count++;
  // Goes from the old end down so that each entry is copied before it is overwritten. Once count
  // has reached 100, the oldest line drops out.
  for (int i = console_history.count - 1; i > 0; i--)
    memcpy(console_history.entries[i], console_history.entries[i - 1], console_history_entry_size);
  memset(console_history.entries[0], 0, console_history_entry_size);
  console_history.index = 0;
  text_field_set(&console_edit_line, "");
  console_edit_line.cursor = 0;
  return 1;
}

void console_handle_key(int code) {
  console_history_t& h = console_history;
  if (is_key(code, menu_key_up)) {
    // Stored before the index moves, so the unfinished line, or an edit to a recalled one, is
    // still there on coming back.
    history_store(h.index);
    h.index = h.index + 1 < h.count - 1 ? h.index + 1 : h.count - 1;
    history_load(h.index);
  } else if (is_key(code, menu_key_down)) {
    history_store(h.index);
    h.index = h.index - 1 > 0 ? h.index - 1 : 0;
    history_load(h.index);
  } else if (is_key(code, menu_key_page_up)) {
    // 950 lines scrolled plus 50 shown make the ring's 1000, so the top row stops at the oldest
    // line.
    console_scroll = console_scroll + 1 < console_scroll_max ? console_scroll + 1 : console_scroll_max;
  } else if (is_key(code, menu_key_page_down)) {
    console_scroll = console_scroll - 1 > 0 ? console_scroll - 1 : 0;
  } else if (is_key(code, menu_key_enter) || is_key(code, menu_key_keypad_enter)) {
    console_run_line();
  } else {
    text_field_input(&console_edit_line, code);
  }
}

int console_row_ring_index(int row) {
  // Unscrolled, the bottom row 49 shows write_index - 1. The sum can be negative: write_index 10
  // and row 0 give -40, which has to wrap to 960.
  return ring_index(console_ring.write_index + row - console_scroll - console_shown_lines, console_lines);
}
