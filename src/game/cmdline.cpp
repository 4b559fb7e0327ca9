// The command line: match_option and the option table, in matching order, with the
// values every option sets; and the detail values derived from the graphics settings
// (render_tuning). Called by start-up before the track scan.
#include "game/cmdline.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/search.h"
#include "game/subsystems.h"
#include "platform/sys.h"

// Holds the option values as globals and fills them in two passes: render_tuning_derive computes
// detail values from the graphics settings, then parse_command_line walks the arguments and
// overwrites what the user named. The derive pass begins by restoring defaults, so running it
// after parsing would wipe out the detail options. Arguments apply from left to right, a later one
// replacing an earlier one. match_option is the only step that recognises and consumes options;
// what it leaves is either the demo file or an error.
int texture_mip_drop;
int ground_texture_mip_drop;
int ground_texture_size;
float terrain_detail;
float lod_scale;
float lod_bias;
int roost_frequency;
float erode;
int verbose;
int flat_shading;
int no_vertex_arrays;
int practice_mode;
int learn_flag = 1;
int editor_enabled;
int window_width = 640;
int window_height = 480;
int lineup_rotation;
double fake_lag;
int fake_loss;
int draw_fps;
int draw_time;
int draw_ping = 1;
int draw_render_stats;
char server_address[256];
char server_password[256];
int server_password_set;
char start_track[256];
char demo_file_arg[1024];
int no_sound;
int warp_mode;
float lock_fps;
char record_audio_file[1024];
int record_video;
int show_pause_text = 1;
int show_hud = 1;
int colour_depth = 16;
int gl_finish;
int accurate_skip;
// A point relative to the bike's frame body, which chase_camera_place turns into the world
// position the camera looks at.
float chase_center[3] = {0.0f, 2.52f, 0.52f};

// Shared by cmdline_reset and render_tuning_derive. Several of these globals have no initialiser,
// so terrain_detail and lod_scale are 0 until one of the two has run.
static void render_tuning_defaults() {
  roost_frequency = 1000;
  ground_texture_size = 128;
  erode = 0;
  terrain_detail = 0.02f;
  lod_bias = 0;
  lod_scale = 1;
  texture_mip_drop = 0;
  ground_texture_mip_drop = 0;
}

// The values repeat the initialisers above, so a changed default has to be changed in both places.
// The window size goes back to 640 x 480 too, losing any size set earlier.
void cmdline_reset() {
  render_tuning_defaults();
  verbose = 0;
  flat_shading = 0;
  no_vertex_arrays = 0;
  practice_mode = 0;
  learn_flag = 1;
  editor_enabled = 0;
  window_width = 640;
  window_height = 480;
  lineup_rotation = 0;
  fake_lag = 0;
  fake_loss = 0;
  draw_fps = 0;
  draw_time = 0;
  draw_ping = 1;
  draw_render_stats = 0;
  server_address[0] = 0;
  server_password[0] = 0;
  server_password_set = 0;
  start_track[0] = 0;
  demo_file_arg[0] = 0;
  no_sound = 0;
  warp_mode = 0;
  lock_fps = 0;
  record_audio_file[0] = 0;
  record_video = 0;
  show_pause_text = 1;
  show_hud = 1;
  colour_depth = 16;
  gl_finish = 0;
  accurate_skip = 0;
  chase_center[0] = 0.0f;
  chase_center[1] = 2.52f;
  chase_center[2] = 0.52f;
}

static double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// A label that finds no slider silently yields the fallback, so a renamed setting shows up as a
// fixed value, not as an error.
static double slider_or(const char* label, double fallback) {
  widget_slider* s = setting_slider(label);
  return s ? s->value : fallback;
}

void render_tuning_derive() {
  render_tuning_defaults();
  double ground_detail = slider_or("Ground Geometric Detail", 50);
  // A detail of 0 would divide by zero; it means "as coarse as it gets".
  terrain_detail = ground_detail > 0 ? (float)(0.125 / ground_detail) : 0.125f;
  // The slider counts levels to keep, this value counts levels to drop: 9 gives 1, and 10 gives 0.
  // The cast drops fractions, so 8.5 also gives 1.
  ground_texture_mip_drop = (int)clampd(10 - slider_or("Ground Texture Levels", 9), 0, 10);
  widget_choice* resolution = setting_choice("Ground Texture Resolution");
  int res_index = resolution ? resolution->index : 2;
  // Index 0..5 maps to 32..1024, with 2 giving 128. The check also keeps the shift count valid.
  if (res_index < 0 || res_index > 5) res_index = 2;
  ground_texture_size = 32 << res_index;
  double model_detail = slider_or("Model Geometric Detail", 50);
  double scale = clampd(100 - model_detail, 0, 100) * 0.02;
  // Cubing applies only below detail 50, where scale passes 1: detail 50 gives 1, 25 gives 1.5 and
  // then 3.375, and 0 gives 8. Above 50 it falls linearly, to 0 at 100.
  if (scale > 1) scale = scale * scale * scale;
  lod_scale = (float)scale;
  // The bias is 50 up to detail 10, 25 at detail 20, and 0 from 30 upwards.
  lod_bias = (float)(50 - 50 * clampd((model_detail - 10) * 0.05, 0, 1));
  texture_mip_drop = (int)clampd(10 - slider_or("Model Texture Detail", 9), 0, 10);
  roost_frequency = (int)slider_or("Roost Density", 250);
}

int match_option(option_cursor* c, const char* name, const char** value) {
  // Once "--" has been seen nothing matches again, so the remaining arguments all fall through to
  // the file handling.
  if (c->options_ended || c->left <= 0) return 0;
  const char* arg = c->current[0];
  if (!value) {
    // Options without a value need an exact match, so "--nosound=1" is not accepted here.
    if (strcmp(arg, name) != 0) return 0;
    c->current++;
    c->left--;
    return 1;
  }
  // Only a call for an option with a value consumes "--". It returns 0 because no option matched,
  // yet the cursor has moved, so callers must check left again before reading current.
  if (strcmp(arg, "--") == 0) {
    c->options_ended = 1;
    c->current++;
    c->left--;
    return 0;
  }
  size_t n = strlen(name);
  if (strcmp(arg, name) == 0) {
    c->current++;
    c->left--;
    // The next argument is taken whatever it looks like: in "--track --editor" the track is named
    // "--editor".
    if (c->left > 0) {
      *value = c->current[0];
      c->current++;
      c->left--;
    } else {
      *value = nullptr;
    }
    return 1;
  }
  // Testing for '=' right after the name keeps a longer option with the same beginning from
  // matching. "--track=" gives an empty string, not null. The text points into argv and is not
  // copied.
  if (strncmp(arg, name, n) == 0 && arg[n] == '=') {
    *value = arg + n + 1;
    c->current++;
    c->left--;
    return 1;
  }
  return 0;
}

// Number conversions of option values; both refuse what is not a finite number.
static int scan_int(const char* text, int* out) {
  int v;
  // Text after the number is ignored, so "12abc" reads as 12. On failure *out is untouched, which
  // lets callers that ignore the result keep the old value.
  if (!text || sscanf(text, "%d", &v) != 1) return 0;
  *out = v;
  return 1;
}

static int scan_float(const char* text, float* out) {
  float v;
  // sscanf accepts "nan" and "inf" for %f. A NaN would pass through clampd as well, because both
  // of its comparisons would be false.
  if (!text || sscanf(text, "%f", &v) != 1 || !std::isfinite(v)) return 0;
  *out = v;
  return 1;
}

// Cuts text that is too long at size - 1 characters and always terminates it; a missing value
// becomes an empty string.
static void copy_text(char* dest, size_t size, const char* text) {
  snprintf(dest, size, "%s", text ? text : "");
}

// The returned 1 is used directly as the program's exit code.
static int bad_arg(const char* option) {
  fprintf(stderr, "Bad arg for %s\n", option);
  return 1;
}

// One argument against the table; 1 when an option matched (result in *exit_code
// when the program has to end), 0 when none did.
static int match_one(option_cursor* c, int* exit_code) {
  const char* v = nullptr;
  int i;
  float f;
  *exit_code = -1;

  if (match_option(c, "--fugly", nullptr)) { flat_shading = 1; return 1; }
  if (match_option(c, "--nosound", nullptr)) { no_sound = 1; return 1; }
  if (match_option(c, "--novertexarrays", nullptr)) { no_vertex_arrays = 1; return 1; }
  if (match_option(c, "--nolearn", nullptr)) { learn_flag = 0; return 1; }
  if (match_option(c, "--debug", nullptr)) { verbose = 1; return 1; }
  if (match_option(c, "--super-debug", nullptr)) { verbose = 2; return 1; }
  if (match_option(c, "--practice", nullptr)) { practice_mode = 1; return 1; }
  if (match_option(c, "--warp", nullptr)) { warp_mode = 1; return 1; }
  if (match_option(c, "--texture-detail", &v)) {
    if (!scan_int(v, &i)) { *exit_code = bad_arg("--texture-detail"); return 1; }
    // Sets both values, so "--ground-texture-detail 1 --texture-detail 3" ends with 3 for each,
    // while the opposite order leaves the ground at 1.
    texture_mip_drop = ground_texture_mip_drop = i < 0 ? 0 : i > 4 ? 4 : i;
    return 1;
  }
  if (match_option(c, "--ground-texture-detail", &v)) {
    if (!scan_int(v, &i)) { *exit_code = bad_arg("--ground-texture-detail"); return 1; }
    ground_texture_mip_drop = i < 0 ? 0 : i > 4 ? 4 : i;
    return 1;
  }
  if (match_option(c, "--roostfrequency", &v)) {
    if (!scan_int(v, &i)) { *exit_code = bad_arg("--roostfrequency"); return 1; }
    roost_frequency = i < 0 ? 0 : i > 1000 ? 1000 : i;
    return 1;
  }
  if (match_option(c, "--erode", &v)) {
    if (!scan_float(v, &f)) { *exit_code = bad_arg("--erode"); return 1; }
    erode = (float)clampd(f, 0, 1);
    return 1;
  }
  if (match_option(c, "--detail", &v)) {
    if (!scan_float(v, &f)) { *exit_code = bad_arg("--detail"); return 1; }
    terrain_detail = f;
    return 1;
  }
  if (match_option(c, "--max-detail-distance", &v)) {
    if (!scan_float(v, &f)) { *exit_code = bad_arg("--max-detail-distance"); return 1; }
    return 1;
  }
  if (match_option(c, "--lod-scale", &v)) {
    if (!scan_float(v, &f)) { *exit_code = bad_arg("--lod-scale"); return 1; }
    lod_scale = (float)clampd(f, 1e-6, 1e6);
    return 1;
  }
  if (match_option(c, "--lod-bias", &v)) {
    if (!scan_float(v, &f)) { *exit_code = bad_arg("--lod-bias"); return 1; }
    lod_bias = f;
    return 1;
  }
  if (match_option(c, "--lock-fps", &v)) {
    // A rate the loop can honour: below one frame a second each frame would sleep for
    // ages and run thousands of ticks, above a thousand game time would all but stop;
    // either way the game would stop answering a quit. 0 (or less) turns it off.
    if (!scan_float(v, &f) || (f > 0 && (f < lock_fps_min || f > lock_fps_max))) {
      *exit_code = bad_arg("--lock-fps");
      return 1;
    }
    lock_fps = f;
    return 1;
  }
  if (match_option(c, "--fake-lag", &v)) {
    if (!scan_float(v, &f)) { *exit_code = bad_arg("--fake-lag"); return 1; }
    // Given in milliseconds and stored in seconds: 250 becomes 0.25, and anything above 1000 is
    // held at 1 second.
    fake_lag = clampd(f * 0.001, 0, 1);
    return 1;
  }
  if (match_option(c, "--fake-loss", &v)) {
    if (!scan_int(v, &i)) { *exit_code = bad_arg("--fake-loss"); return 1; }
    fake_loss = i < 0 ? 0 : i > 100 ? 100 : i;
    return 1;
  }
  if (match_option(c, "--record-audio", &v)) { copy_text(record_audio_file, sizeof record_audio_file, v); return 1; }
  if (match_option(c, "--record-video", nullptr)) { record_video = 1; return 1; }
  // An unreadable number is not an error here: the previous value stays. Width and height below
  // behave the same way.
  if (match_option(c, "--rotate-lineup", &v)) { scan_int(v, &lineup_rotation); return 1; }
  if (match_option(c, "--editor", nullptr)) { editor_enabled = 1; return 1; }
  if (match_option(c, "--hidden-pause", nullptr)) { show_pause_text = 0; return 1; }
  if (match_option(c, "--hidden-hud", nullptr)) { show_hud = 0; return 1; }
  // The value is still consumed; otherwise the 4 in "--bikes 4" would be taken as the demo file.
  if (match_option(c, "--bikes", &v)) { fputs("--bikes doesn't do anything anymore\n", stderr); return 1; }
  if (match_option(c, "--width", &v)) { scan_int(v, &window_width); return 1; }
  if (match_option(c, "--height", &v)) { scan_int(v, &window_height); return 1; }
  // atoi turns unreadable text into 0, and a missing value is passed as "" because atoi must not
  // be given null. The draw options below follow the same pattern.
  if (match_option(c, "--depth", &v)) { colour_depth = atoi(v ? v : ""); return 1; }
  if (match_option(c, "--draw-fps", &v)) { draw_fps = atoi(v ? v : ""); return 1; }
  if (match_option(c, "--draw-time", &v)) { draw_time = atoi(v ? v : ""); return 1; }
  if (match_option(c, "--draw-ping", &v)) { draw_ping = atoi(v ? v : ""); return 1; }
  if (match_option(c, "--draw-render-stats", &v)) { draw_render_stats = atoi(v ? v : ""); return 1; }
  if (match_option(c, "--accurate-skip", nullptr)) { accurate_skip = 1; return 1; }
  if (match_option(c, "--track", &v)) { copy_text(start_track, sizeof start_track, v); return 1; }
  if (match_option(c, "--connect", &v)) {
    const char* address = v ? v : "";
    // A leading scheme of 8 characters is skipped, so an address pasted as a link and a bare one
    // store the same text.
    if (strncmp(address, "kelvane:", 8) == 0) address += 8;
    copy_text(server_address, sizeof server_address, address);
    return 1;
  }
  if (match_option(c, "--password", &v)) {
    // An empty password is still a password: the login proof is made from it.
    copy_text(server_password, sizeof server_password, v);
    // "--password=" counts as given with empty text, but "--password" as the last argument has no
    // value and leaves this 0.
    server_password_set = v != nullptr;
    return 1;
  }
  if (match_option(c, "--chase-center", &v)) {
    float x, y, z;
    // The numbers go into locals first, so a value that fails on its third part leaves
    // chase_center unchanged.
    if (!v || sscanf(v, "%f,%f,%f", &x, &y, &z) != 3 || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(z)) {
      *exit_code = bad_arg("--chase-center");
      return 1;
    }
    chase_center[0] = x;
    chase_center[1] = y;
    chase_center[2] = z;
    return 1;
  }
  if (match_option(c, "--open-home", nullptr)) {
    open_home_folder();
    *exit_code = 0;
    return 1;
  }
  if (match_option(c, "--glfinish", nullptr)) { gl_finish = 1; return 1; }
  return 0;
}

int parse_command_line(int argc, char** argv) {
  // The program name is skipped. With argc 0, left is -1 and the loop does not run.
  option_cursor c = {argc - 1, argv + 1, 0};
  while (c.left > 0) {
    int exit_code;
    if (match_one(&c, &exit_code)) {
      if (exit_code >= 0) return exit_code;
      continue;
    }
    // "--" is consumed by the first valued option above and may have been the last
    // argument.
    if (c.left <= 0) break;
    const char* arg = c.current[0];
    c.current++;
    c.left--;
    // For "-- -a" the marker is consumed inside match_one and options_ended is set, so "-a"
    // arrives here and is taken as a file name. Without the marker it would be a bad option.
    if (arg[0] == '-' && !c.options_ended) {
      fprintf(stderr, "bad option '%s'\n", arg);
      return 1;
    }
    // The stored name doubles as the flag that a file was already given.
    if (demo_file_arg[0]) {
      fputs("Too many files!\n", stderr);
      return 1;
    }
    copy_text(demo_file_arg, sizeof demo_file_arg, arg);
  }
  // Connecting wins over a start track whichever came first, so this waits until all arguments are
  // read.
  if (server_address[0]) start_track[0] = 0;
  if (verbose >= 1)
    log_printf("Options: texture_mip_drop %d ground_texture_mip_drop %d lod_scale %g fake_lag %g "
               "server '%s'\n",
               texture_mip_drop, ground_texture_mip_drop, (double)lod_scale, fake_lag, server_address);
  return -1;
}
