// The command line: the option matcher, the option table and the values the options
// set, and the detail values start-up derives from the graphics settings before the
// options override them. Start-up calls render_tuning_derive, then
// parse_command_line; the renderer, the loaders, the client and the main loop read
// the values.
#pragma once

// What match_option walks: the arguments left, the current one, and whether "--"
// has ended the options.
struct option_cursor {
  int left;
  char** current;
  int options_ended;
};

// 1 when the current argument is the named option (and consumes it, with its value
// when the option takes one), else 0. value is null for options without a value;
// for the others *value becomes the value text, or null when the option was the last
// argument and has none.
int match_option(option_cursor* cursor, const char* name, const char** value);

// Parses the arguments after the program name. Returns -1 to go on starting, or the
// exit code to end with at once (1 for a bad option or value, 0 after --open-home).
int parse_command_line(int argc, char** argv);
// Every option value back to its default (start-up does this once; tests between runs).
void cmdline_reset();

// The derived detail values (render_tuning), from the graphics settings.
void render_tuning_derive();

// render_tuning
extern int texture_mip_drop;
extern int ground_texture_mip_drop;
extern int ground_texture_size;
extern float terrain_detail;
extern float lod_scale;
extern float lod_bias;
extern int roost_frequency;
extern float erode;

// Log detail 0..2 (--debug, --super-debug).
extern int verbose;

extern int flat_shading;
extern int no_vertex_arrays;
extern int practice_mode;
extern int learn_flag;
extern int editor_enabled;
extern int window_width;   // configured window size (persisted by the config file)
extern int window_height;
extern int lineup_rotation;
extern double fake_lag;    // seconds
extern int fake_loss;      // percent
extern int draw_fps;
extern int draw_time;
extern int draw_ping;
extern int draw_render_stats;
extern char server_address[256];  // empty when not connecting
extern char server_password[256];
extern int server_password_set;   // --password was given, even empty
extern char start_track[256];     // folder to start a race on, empty for none
extern char demo_file_arg[1024];  // demo named on the command line, empty for none

// Options only the main loop reads.
extern int no_sound;
extern int warp_mode;
extern float lock_fps;             // 0 = off
// The rates --lock-fps accepts (frames per second).
constexpr float lock_fps_min = 1.0f, lock_fps_max = 1000.0f;
extern char record_audio_file[1024];
extern int record_video;
extern int show_pause_text;
extern int show_hud;
extern int colour_depth;
extern int gl_finish;
extern int accurate_skip;
extern float chase_center[3];
