// The settings catalogue: every setting the player can change, as a static record
// whose initial value is its default, and the table of config keys in the order the
// config file lists them. The menus edit these records, the simulation and renderer
// read them, game/config persists them.
//
// Records are named setting_<config key>.
#pragma once

#include "ui/widgets.h"

// ---- Integers -------------------------------------------------------------------
// Plain ints of the shell (command line, console, billboards) that the config file
// persists; their owners define them (weak stand-ins in placeholders_settings.cpp).
extern int window_width, window_height;  // config keys xres, yres (640 x 480)
extern int draw_fps;                     // HUD: frames-per-second display (0)
extern int draw_time;                    // HUD: race-time display (0)
extern int draw_ping;                    // HUD: ping display (1)
extern int spy_mode;                     // console "togglespy" (config key "spy", 0)
extern int billboard_optimize_lookahead; // console "bbopt" (8)

// ---- Race -----------------------------------------------------------------------
constexpr int setting_gate_count = 40;
extern widget_choice setting_record;            // "Record Demo": No, Yes
extern widget_choice setting_skill;             // "Robot Skill": Novice, Amateur, Expert
extern widget_slider setting_minutes;           // "Minutes"
extern widget_slider setting_laps;              // "Laps"
extern widget_choice setting_slot[setting_gate_count];  // "Gate 1".."Gate 40" (keys slot00..slot39)
extern widget_slider setting_ghost_fade_distance;
extern widget_choice setting_time_trial_abort;  // "Backing Up Aborts Attempt"

// The race time limit in ticks that "Minutes" gives: the integer part of
// Minutes x 60 x 128 (New Race and the --warp restart both start races with it).
int setting_time_limit_ticks();

// Options of the gate choices, in order (index = gate assignment 0..4).
extern const char* const gate_options[5];

// ---- Rider and bike ---------------------------------------------------------------
constexpr int bike_choice_count = 17;
extern const char* const bike_choice_options[bike_choice_count];
extern widget_choice setting_bike;              // "Bike"
extern widget_text_field setting_name;          // "Name", 63 characters, insert
extern widget_text_field setting_number;        // "Number", 3 characters, overwrite
extern widget_choice setting_rider_texture;     // "Riding Gear"   (options: skin list)
extern widget_choice setting_head_texture;      // "Helmet"        (options: skin list)
extern widget_choice setting_bike_texture;      // "Bike Graphics" (options: skin list per bike)
extern widget_choice setting_wheel_texture;     // "Wheel Graphics"(options: skin list)

// ---- Handling ---------------------------------------------------------------------
extern widget_slider setting_stability;
extern widget_slider setting_leveling;
extern widget_slider setting_roll_damping;
extern widget_slider setting_roll_limit_angle;
extern widget_slider setting_roll_limit_factor;
extern widget_slider setting_steering_damping;
extern widget_slider setting_steering_strength;
extern widget_slider setting_max_steering_force;
extern widget_slider setting_direct_steering;
extern widget_slider setting_slow_damping_speed;
extern widget_slider setting_slow_damping_factor;
extern widget_slider setting_land_damping_falloff;
extern widget_slider setting_land_damping_factor;

// ---- Bike setup options and tuning ------------------------------------------------
extern widget_choice setting_arcade;            // "Arcade Physics"
extern widget_choice setting_front_brake;       // "Front Brake": Normal, Antilock
extern widget_choice setting_rear_brake;        // "Rear Brake"
extern widget_choice setting_stop_wheelies;     // No, Yes, Front Only
extern widget_choice setting_auto_shift;
extern widget_choice setting_auto_dab;
extern widget_choice setting_sticky_dab;
extern widget_choice setting_reverse_steering;
extern widget_choice setting_lean_indicator;
extern widget_slider setting_auto_clutch_rpms;
extern widget_slider setting_brake_torque;
extern widget_slider setting_rear_brake_torque;
extern widget_slider setting_max_dab_speed;
extern widget_slider setting_front_sprocket_adjustment;
extern widget_slider setting_rear_sprocket_adjustment;
extern widget_slider setting_fork_compression_adjustment;
extern widget_slider setting_fork_rebound_adjustment;
extern widget_slider setting_fork_spring_rate_adjustment;
extern widget_slider setting_fork_preload_adjustment;
extern widget_slider setting_fork_oil_level_adjustment;
extern widget_slider setting_shock_compression_adjustment;
extern widget_slider setting_shock_rebound_adjustment;
extern widget_slider setting_shock_spring_rate_adjustment;
extern widget_slider setting_shock_preload_adjustment;
extern widget_slider setting_rider_yspring;
extern widget_slider setting_rider_ydamping;
extern widget_slider setting_rider_zspring;
extern widget_slider setting_rider_zdamping;
extern widget_slider setting_rider_mass_distribution;

// ---- Display, network, graphics and sound -----------------------------------------
extern widget_choice setting_video_mode;        // options attached at start-up
extern widget_text_field setting_server_name;   // "Server", 127 characters, insert
constexpr int server_history_count = 16;
constexpr int server_history_size = 128;
// The server names entered before, entry 0 the newest (keys server_name_hist00..15).
extern char server_name_history[server_history_count][server_history_size];
extern const char default_server_name[];
extern widget_slider setting_ground_detail;
extern widget_slider setting_ground_texture_detail;
extern widget_choice setting_ground_texture_dim;  // 32x32 .. 1024x1024
extern widget_choice setting_ground_mipmaps;
extern widget_choice setting_use_fbo;
extern widget_choice setting_use_shader;
extern widget_slider setting_roost_density;
extern widget_choice setting_lens_flare;
extern widget_choice setting_hide_rider;
extern widget_choice setting_rigid_camera;
extern widget_slider setting_model_detail;
extern widget_slider setting_model_texture_detail;
extern widget_slider setting_fov;
extern widget_slider setting_first_person_height;
extern widget_slider setting_first_person_angle;
extern widget_slider setting_volume;
extern widget_choice setting_playback_mode;     // Playback Only, Race Against

// ---- Control bindings (written as a key or an axis binding) ------------------------
extern control_binding setting_throttle_key;
extern control_binding setting_front_brake_key;
extern control_binding setting_rear_brake_key;
extern control_binding setting_left_key;
extern control_binding setting_right_key;
extern control_binding setting_clutch_key;
extern control_binding setting_upshift_key;
extern control_binding setting_downshift_key;
extern control_binding setting_dab_key;
extern control_binding setting_back_up_key;
extern control_binding setting_lean_forward_key;
extern control_binding setting_lean_backward_key;
extern control_binding setting_pause_key;
extern control_binding setting_step_key;
extern control_binding setting_rewind_key;
extern control_binding setting_skip_key;
extern control_binding setting_prev_key;
extern control_binding setting_next_key;
extern control_binding setting_console_key;
extern control_binding setting_screenshot_key;

// ---- Not persisted ------------------------------------------------------------------
// "Track": options are the long names of the installed tracks, attached at start-up.
extern widget_choice setting_track;

// ---- The catalogue ------------------------------------------------------------------
enum setting_kind {
  setting_kind_int,      // record: int*
  setting_kind_number,   // record: widget_slider*
  setting_kind_choice,   // record: widget_choice*
  setting_kind_text,     // record: widget_text_field*
  setting_kind_binding,  // record: control_binding*
  setting_kind_history,  // record: char[count][server_history_size]
};

// One config key, or with count > 1 a run of keys key + "%02d" (00..count-1) over an
// array of records.
struct setting_entry {
  const char* key;
  setting_kind kind;
  void* record;
  int count;
};

extern const setting_entry settings_catalogue[];
extern const int settings_catalogue_count;

// The entry and array index of a config key (exact, case-sensitive); null when the key
// is not in the catalogue.
const setting_entry* settings_find(const char* key, int* index);

// The settings records by their labels ("Volume", "Video Mode", "Throttle", ...),
// the first record of that kind with the label; null when there is none. "Track" and
// the gate choices ("Gate 1".."Gate 40") are found too.
widget_choice* setting_choice(const char* label);
widget_slider* setting_slider(const char* label);
widget_text_field* setting_text_field(const char* label);
control_binding* setting_binding(const char* label);
