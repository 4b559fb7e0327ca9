// The settings catalogue: the static settings records with their defaults, ranges
// and option lists, and the table of config keys in the order the config file lists
// them (game/config reads and writes through it). Every record is constant-initialised,
// so the defaults are in force before any code runs.
#include "game/settings.h"

#include <cstdio>
#include <cstring>

// ---- Option lists ---------------------------------------------------------------
static constexpr const char* no_yes[] = {"No", "Yes"};
// The position in this table is the stored value, so the order matters: 0 is Novice, 1 Amateur and
// 2 Expert, the same numbering as robot_skill in a points series. Reordering the names would
// change the meaning of each index already in use.
static constexpr const char* skill_options[] = {"Novice", "Amateur", "Expert"};
static constexpr const char* brake_options[] = {"Normal", "Antilock"};
// Has a third entry, so the index of a choice using it is not a plain yes/no flag: 2 means Front
// Only, and a test for non-zero covers both Yes and Front Only.
static constexpr const char* stop_wheelies_options[] = {"No", "Yes", "Front Only"};
// Each entry doubles the one before, so index k stands for a side of 32 << k texels: index 2 is
// 128 and index 5 is 1024.
static constexpr const char* texture_dim_options[] = {"32x32",   "64x64",   "128x128",
                                                      "256x256", "512x512", "1024x1024"};
static constexpr const char* playback_options[] = {"Playback Only", "Race Against"};

// The bound 5 is repeated in the header and as a literal in every setting_slot record below. A new
// gate assignment has to change all of these together, and belongs at the end so that the existing
// indexes 0..4 keep their meaning. The extern declaration in the header gives this const array
// external linkage.
const char* const gate_options[5] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};

// The bound comes from the header: a name too many fails to compile, but a name too few leaves
// null pointers at the end, which readers of the options would then meet. Index 0, crf250(2009),
// is the default of setting_bike.
const char* const bike_choice_options[bike_choice_count] = {
    "crf250(2009)", "kx250f(2009)", "rmz250(2009)", "yz250f(2009)",
    "crf250(2008)", "kx250f(2008)", "rmz250(2008)", "yz250f(2008)",
    "crf250(2007)", "kx250f(2007)", "rmz250(2007)", "yz250f(2007)",
    "yz250f_se(2006)", "cr125", "kx125", "rm125", "yz125"};

// Works on true arrays whose size is visible here. Given a pointer it would divide the pointer's
// size by the element's size and yield a meaningless count.
#define COUNT(a) (int32_t)(sizeof(a) / sizeof((a)[0]))
// Fills a widget_choice by position, so it must follow the member order of that struct. The option
// count is taken from the table itself: no_yes gives 2 and skill_options gives 3, and adding a
// name to a table updates each choice built on it with this macro.
#define CHOICE(label, options, index) {label, options, COUNT(options), index, {}}
// Mind the argument order: starting value, step, then minimum and maximum. SLIDER("Laps", 5, 1, 0,
// 50) starts at 5 and moves by 1 within 0..50. Nothing here checks that the starting value lies
// inside the range, so a new entry must be checked by hand.
#define SLIDER(label, value, step, min, max) {label, value, step, min, max, {}, 0, 0}

// ---- Race -----------------------------------------------------------------------
widget_choice setting_record = CHOICE("Record Demo", no_yes, 0);
widget_choice setting_skill = CHOICE("Robot Skill", skill_options, 0);
// Starts at 0, for which setting_time_limit_ticks returns 0 ticks. The upper end of 60 gives 60 x
// 60 x 128 = 460800 ticks, which fits easily in an int.
widget_slider setting_minutes = SLIDER("Minutes", 0, 1, 0, 60);
widget_slider setting_laps = SLIDER("Laps", 5, 1, 0, 50);

// Labels count from 1 while indexes and config keys count from 0: gate_labels[0] is "Gate 1" and
// belongs to key slot00. setting_choice compares against these strings, so their spelling is part
// of the lookup.
static constexpr const char* gate_labels[setting_gate_count] = {
    "Gate 1", "Gate 2", "Gate 3", "Gate 4", "Gate 5", "Gate 6", "Gate 7", "Gate 8", "Gate 9", "Gate 10", "Gate 11", "Gate 12", "Gate 13", "Gate 14", "Gate 15", "Gate 16", "Gate 17", "Gate 18", "Gate 19", "Gate 20", "Gate 21", "Gate 22", "Gate 23", "Gate 24", "Gate 25", "Gate 26", "Gate 27", "Gate 28", "Gate 29", "Gate 30", "Gate 31", "Gate 32", "Gate 33", "Gate 34", "Gate 35", "Gate 36", "Gate 37", "Gate 38", "Gate 39", "Gate 40"};

// Must stay one contiguous array, since settings_find returns an index into it and find_by_label
// steps through it by pointer. The defaults fill the middle of the gate: Gates 18, 19, 21, 22 and
// 23 hold robots (2), Gate 20 holds the human (1), and the others are empty (0).
widget_choice setting_slot[setting_gate_count] = {
    {gate_labels[0], gate_options, 5, 0, {}},
    {gate_labels[1], gate_options, 5, 0, {}},
    {gate_labels[2], gate_options, 5, 0, {}},
    {gate_labels[3], gate_options, 5, 0, {}},
    {gate_labels[4], gate_options, 5, 0, {}},
    {gate_labels[5], gate_options, 5, 0, {}},
    {gate_labels[6], gate_options, 5, 0, {}},
    {gate_labels[7], gate_options, 5, 0, {}},
    {gate_labels[8], gate_options, 5, 0, {}},
    {gate_labels[9], gate_options, 5, 0, {}},
    {gate_labels[10], gate_options, 5, 0, {}},
    {gate_labels[11], gate_options, 5, 0, {}},
    {gate_labels[12], gate_options, 5, 0, {}},
    {gate_labels[13], gate_options, 5, 0, {}},
    {gate_labels[14], gate_options, 5, 0, {}},
    {gate_labels[15], gate_options, 5, 0, {}},
    {gate_labels[16], gate_options, 5, 0, {}},
    {gate_labels[17], gate_options, 5, 2, {}},
    {gate_labels[18], gate_options, 5, 2, {}},
    {gate_labels[19], gate_options, 5, 1, {}},
    {gate_labels[20], gate_options, 5, 2, {}},
    {gate_labels[21], gate_options, 5, 2, {}},
    {gate_labels[22], gate_options, 5, 2, {}},
    {gate_labels[23], gate_options, 5, 0, {}},
    {gate_labels[24], gate_options, 5, 0, {}},
    {gate_labels[25], gate_options, 5, 0, {}},
    {gate_labels[26], gate_options, 5, 0, {}},
    {gate_labels[27], gate_options, 5, 0, {}},
    {gate_labels[28], gate_options, 5, 0, {}},
    {gate_labels[29], gate_options, 5, 0, {}},
    {gate_labels[30], gate_options, 5, 0, {}},
    {gate_labels[31], gate_options, 5, 0, {}},
    {gate_labels[32], gate_options, 5, 0, {}},
    {gate_labels[33], gate_options, 5, 0, {}},
    {gate_labels[34], gate_options, 5, 0, {}},
    {gate_labels[35], gate_options, 5, 0, {}},
    {gate_labels[36], gate_options, 5, 0, {}},
    {gate_labels[37], gate_options, 5, 0, {}},
    {gate_labels[38], gate_options, 5, 0, {}},
    {gate_labels[39], gate_options, 5, 0, {}}};

widget_slider setting_ghost_fade_distance = SLIDER("Ghost Fade Distance", 10, 1, 0, 40);
widget_choice setting_time_trial_abort = CHOICE("Backing Up Aborts Attempt", no_yes, 1);

// The cast applies to the whole product, so a fractional number of minutes keeps its ticks and
// just the final fraction is dropped: 0.5 gives 3840 and 5 gives 38400. Casting the value first
// would turn 0.5 into 0.
int setting_time_limit_ticks() { return (int)(setting_minutes.value * 60 * 128); }

// ---- Rider and bike ---------------------------------------------------------------
widget_choice setting_bike = {"Bike", bike_choice_options, bike_choice_count, 0, {}};
// Writable storage that setting_name points to, so it has to live as long as the record. Its 64
// bytes hold the 63 characters the field allows plus the terminating zero; change the two numbers
// together.
static char name_text[64] = "Joe Motocross";
// Three digits plus the terminating zero, and the default already fills it completely. The limit
// of 3 in setting_number must stay one below this size.
static char number_text[4] = "999";
widget_text_field setting_name = {"Name", 63, name_text, 0, 1, {}};
// The fifth value is 0 here and 1 for the name: this field overwrites characters as they are
// typed, while the name field inserts them.
widget_text_field setting_number = {"Number", 3, number_text, 0, 0, {}};
// The skin choices get their options from the skin lists (ui/skins) at start-up.
widget_choice setting_rider_texture = {"Riding Gear", nullptr, 0, 0, {}};
// Until a list is attached there are no options behind index 0, so code running earlier must not
// read options[index].
widget_choice setting_head_texture = {"Helmet", nullptr, 0, 0, {}};
widget_choice setting_bike_texture = {"Bike Graphics", nullptr, 0, 0, {}};
widget_choice setting_wheel_texture = {"Wheel Graphics", nullptr, 0, 0, {}};

// ---- Handling (the presets of apply_stability overwrite the twelve after Stability) --
widget_slider setting_stability = SLIDER("Stability", 100, 1, 0, 100);
// First of the twelve sliders that a stability preset overwrites; the run ends with Landing
// Damping Factor. The values given here therefore hold until a preset is applied or the player
// moves a slider.
widget_slider setting_leveling = SLIDER("Leveling", 20, 1, 0, 100);
widget_slider setting_roll_damping = SLIDER("Roll Damping", 60, 1, 0, 100);
widget_slider setting_roll_limit_angle = SLIDER("Roll Limit Angle", 45, 1, 0, 180);
widget_slider setting_roll_limit_factor = SLIDER("Roll Limit Factor", 10, 1, 0, 64);
widget_slider setting_steering_damping = SLIDER("Steering Damping", 45, 1, 0, 100);
widget_slider setting_steering_strength = SLIDER("Steering Strength", 75, 1, 0, 100);
widget_slider setting_max_steering_force = SLIDER("Max Steering Force", 400, 5, 0, 1000);
// The step is one eighth, a power of two, so repeated stepping between 0 and 1 stays exact in
// binary floating point. The same holds for the quarter and sixteenth steps of the damping sliders
// below.
widget_slider setting_direct_steering = SLIDER("Direct Steering", 1, 0.125, 0, 1);
widget_slider setting_slow_damping_speed = SLIDER("Slow Damping Speed", 40, 1, 0, 100);
widget_slider setting_slow_damping_factor = SLIDER("Slow Damping Factor", 2, 0.25, 1, 10);
widget_slider setting_land_damping_falloff = SLIDER("Landing Damping Falloff", 0.25, 0.0625, 0, 0.5);
widget_slider setting_land_damping_factor = SLIDER("Landing Damping Factor", 2, 0.25, 1, 3);

// ---- Bike setup options and tuning ------------------------------------------------
widget_choice setting_arcade = CHOICE("Arcade Physics", no_yes, 1);
// Front and rear brakes share one option table but differ in their defaults: the front starts as
// Antilock (1), the rear as Normal (0).
widget_choice setting_front_brake = CHOICE("Front Brake", brake_options, 1);
widget_choice setting_rear_brake = CHOICE("Rear Brake", brake_options, 0);
widget_choice setting_stop_wheelies = CHOICE("Stop Wheelies", stop_wheelies_options, 0);
widget_choice setting_auto_shift = CHOICE("Automatic Shifting", no_yes, 1);
widget_choice setting_auto_dab = CHOICE("Dab When Stopped", no_yes, 1);
widget_choice setting_sticky_dab = CHOICE("Sticky Sit/Dab", no_yes, 0);
widget_choice setting_reverse_steering = CHOICE("Reversed Steering", no_yes, 1);
widget_choice setting_lean_indicator = CHOICE("Lean Indicator", no_yes, 1);
// The default is also the maximum, so the player can only lower it.
widget_slider setting_auto_clutch_rpms = SLIDER("Auto Clutch RPMs", 5000, 100, 0, 5000);
widget_slider setting_brake_torque = SLIDER("Braking Torque (Front)", 250, 10, 0, 500);
widget_slider setting_rear_brake_torque = SLIDER("Braking Torque (Rear)", 250, 10, 0, 500);
widget_slider setting_max_dab_speed = SLIDER("Max Dab Speed (MPH)", 20, 1, 10, 20);
// The range is signed and centred on 0, as for the rear sprocket, so readers must expect negative
// values.
widget_slider setting_front_sprocket_adjustment = SLIDER("Countershaft Sprocket", 0, 1, -2, 2);
widget_slider setting_rear_sprocket_adjustment = SLIDER("Rear Sprocket", 0, 1, -2, 2);
// From here to Rider Forward Damping the sliders share one scale, 0..100 with 50 as both midpoint
// and default.
widget_slider setting_fork_compression_adjustment = SLIDER("Fork Compression Damping", 50, 1, 0, 100);
widget_slider setting_fork_rebound_adjustment = SLIDER("Fork Rebound Damping", 50, 1, 0, 100);
widget_slider setting_fork_spring_rate_adjustment = SLIDER("Fork Spring Rate", 50, 1, 0, 100);
widget_slider setting_fork_preload_adjustment = SLIDER("Fork Preload", 50, 1, 0, 100);
widget_slider setting_fork_oil_level_adjustment = SLIDER("Fork Oil Level", 50, 1, 0, 100);
widget_slider setting_shock_compression_adjustment = SLIDER("Shock Compression Damping", 50, 1, 0, 100);
widget_slider setting_shock_rebound_adjustment = SLIDER("Shock Rebound Damping", 50, 1, 0, 100);
widget_slider setting_shock_spring_rate_adjustment = SLIDER("Shock Spring Rate", 50, 1, 0, 100);
widget_slider setting_shock_preload_adjustment = SLIDER("Shock Preload", 50, 1, 0, 100);
widget_slider setting_rider_yspring = SLIDER("Rider Vertical Spring", 50, 1, 0, 100);
widget_slider setting_rider_ydamping = SLIDER("Rider Vertical Damping", 50, 1, 0, 100);
widget_slider setting_rider_zspring = SLIDER("Rider Forward Spring", 50, 1, 0, 100);
widget_slider setting_rider_zdamping = SLIDER("Rider Forward Damping", 50, 1, 0, 100);
// The default equals the minimum, and 17 steps of 0.01 lead from 0.33 to 0.5. Since 0.01 has no
// exact binary form, do not compare stepped values for equality.
widget_slider setting_rider_mass_distribution = SLIDER("Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5);

// ---- Display, network, graphics and sound -----------------------------------------
widget_choice setting_video_mode = {"Video Mode", nullptr, 0, 0, {}};
// No public race server is run for this game; the default points at this machine.
const char default_server_name[] = "localhost";
// A separate writable copy, because the text field edits its buffer and default_server_name is
// const. The two literals are not linked, so a new default must be entered in both.
static char server_text[128] = "localhost";
// The limit of 127 leaves room for the terminating zero in server_text and also matches
// server_history_size, so a full-length name fits in a history entry.
widget_text_field setting_server_name = {"Server", 127, server_text, 0, 1, {}};
// Has no initialiser, so static storage zeroes it and all sixteen entries start as empty strings.
char server_name_history[server_history_count][server_history_size];
widget_slider setting_ground_detail = SLIDER("Ground Geometric Detail", 50, 1, 0, 100);
widget_slider setting_ground_texture_detail = SLIDER("Ground Texture Levels", 9, 1, 0, 10);
widget_choice setting_ground_texture_dim = CHOICE("Ground Texture Resolution", texture_dim_options, 2);
widget_choice setting_ground_mipmaps = CHOICE("Enable Ground Mipmaps", no_yes, 1);
widget_choice setting_use_fbo = CHOICE("Use Framebuffer Objects", no_yes, 1);
widget_choice setting_use_shader = CHOICE("Use Shader Programs", no_yes, 1);
widget_slider setting_roost_density = SLIDER("Roost Density", 250, 10, 0, 1000);
widget_choice setting_lens_flare = CHOICE("Enable Lens Flares", no_yes, 1);
widget_choice setting_hide_rider = CHOICE("Hide 1st Person Rider", no_yes, 0);
widget_choice setting_rigid_camera = CHOICE("Rigid 3rd person camera", no_yes, 0);
widget_slider setting_model_detail = SLIDER("Model Geometric Detail", 50, 1, 0, 100);
widget_slider setting_model_texture_detail = SLIDER("Model Texture Detail", 9, 1, 0, 10);
widget_slider setting_fov = SLIDER("Field Of View", 110, 1, 10, 170);
// Steps of 1/32, exact in binary, so 32 steps cover the range from 0 to 1.
widget_slider setting_first_person_height = SLIDER("1st Person Height", 0, 0.03125, 0, 1);
widget_slider setting_first_person_angle = SLIDER("1st Person Angle", 0, 1, 0, 40);
widget_slider setting_volume = SLIDER("Volume", 10, 1, 0, 10);
widget_choice setting_playback_mode = CHOICE("Playback Mode", playback_options, 0);

// ---- Control bindings ---------------------------------------------------------------
#define BINDING(label, key) {label, key, 0, nullptr, nullptr, 0.0f, 1.0f, {}}
// A binding's label is its name for setting_binding, while its config key is given separately in
// the catalogue. The bindings differ just in label and key name, and no two share a default key;
// keep that in mind when adding one.
control_binding setting_throttle_key = BINDING("Throttle", "x");
control_binding setting_front_brake_key = BINDING("Front Brake", "c");
control_binding setting_rear_brake_key = BINDING("Rear Brake", "v");
control_binding setting_left_key = BINDING("Left", "left");
control_binding setting_right_key = BINDING("Right", "right");
control_binding setting_clutch_key = BINDING("Clutch", "z");
control_binding setting_upshift_key = BINDING("Upshift", "up");
control_binding setting_downshift_key = BINDING("Downshift", "down");
control_binding setting_dab_key = BINDING("Sit/Dab", "right ctrl");
control_binding setting_back_up_key = BINDING("Back up", "b");
control_binding setting_lean_forward_key = BINDING("Lean Forward", "n");
control_binding setting_lean_backward_key = BINDING("Lean Backward", "m");
control_binding setting_pause_key = BINDING("Pause", "pause");
control_binding setting_step_key = BINDING("Step", ".");
// The escape stands for a single backslash, so the key name is one character long.
control_binding setting_rewind_key = BINDING("Rewind", "\\");
control_binding setting_skip_key = BINDING("Skip", "/");
control_binding setting_prev_key = BINDING("Previous Bike", "[");
control_binding setting_next_key = BINDING("Next Bike", "]");
// Label and config key differ here: setting_binding finds this record as "Chat", while the config
// file calls it console_key.
control_binding setting_console_key = BINDING("Chat", "t");
control_binding setting_screenshot_key = BINDING("Screenshot", "s");

// ---- Not persisted ------------------------------------------------------------------
widget_choice setting_track = {"Track", nullptr, 0, 0, {}};

// ---- The catalogue, in the order the config file lists it ---------------------------
#define INT(key, var) {key, setting_kind_int, &var, 1}
// The kind must match the type of the variable. The record is stored as void*, so the compiler
// accepts a slider passed to CHOOSE, and find_by_label would then read it as the wrong struct. The
// count of 1 makes settings_find compare the key exactly.
#define NUMBER(key, var) {key, setting_kind_number, &var, 1}
#define CHOOSE(key, var) {key, setting_kind_choice, &var, 1}
#define TEXT(key, var) {key, setting_kind_text, &var, 1}
#define BIND(key, var) {key, setting_kind_binding, &var, 1}

// Entry order is the order of the config file, and a setting left out is not persisted, as with
// setting_track. The slot and server_name_hist entries are written out in full because they cover
// arrays: their key is a prefix and their count is the array length. That count must not exceed
// the real array, since lookups trust it as the bound.
const setting_entry settings_catalogue[] = {
    INT("xres", window_width),
    INT("yres", window_height),
    INT("draw_fps", draw_fps),
    INT("draw_time", draw_time),
    INT("draw_ping", draw_ping),
    INT("spy", spy_mode),
    CHOOSE("record", setting_record),
    CHOOSE("skill", setting_skill),
    NUMBER("minutes", setting_minutes),
    NUMBER("laps", setting_laps),
    {"slot", setting_kind_choice, setting_slot, setting_gate_count},
    NUMBER("ghost_fade_distance", setting_ghost_fade_distance),
    CHOOSE("time_trial_abort", setting_time_trial_abort),

    CHOOSE("bike", setting_bike),
    TEXT("name", setting_name),
    TEXT("number", setting_number),
    CHOOSE("rider_texture", setting_rider_texture),
    CHOOSE("head_texture", setting_head_texture),
    CHOOSE("bike_texture", setting_bike_texture),
    CHOOSE("wheel_texture", setting_wheel_texture),

    NUMBER("stability", setting_stability),
    NUMBER("leveling", setting_leveling),
    NUMBER("roll_damping", setting_roll_damping),
    NUMBER("roll_limit_angle", setting_roll_limit_angle),
    NUMBER("roll_limit_factor", setting_roll_limit_factor),
    NUMBER("steering_damping", setting_steering_damping),
    NUMBER("steering_strength", setting_steering_strength),
    NUMBER("max_steering_force", setting_max_steering_force),
    NUMBER("direct_steering", setting_direct_steering),
    NUMBER("slow_damping_speed", setting_slow_damping_speed),
    NUMBER("slow_damping_factor", setting_slow_damping_factor),
    NUMBER("land_damping_falloff", setting_land_damping_falloff),
    NUMBER("land_damping_factor", setting_land_damping_factor),

    CHOOSE("arcade", setting_arcade),
    CHOOSE("front_brake", setting_front_brake),
    CHOOSE("rear_brake", setting_rear_brake),
    CHOOSE("stop_wheelies", setting_stop_wheelies),
    CHOOSE("auto_shift", setting_auto_shift),
    CHOOSE("auto_dab", setting_auto_dab),
    CHOOSE("sticky_dab", setting_sticky_dab),
    CHOOSE("reverse_steering", setting_reverse_steering),
    CHOOSE("lean_indicator", setting_lean_indicator),
    NUMBER("auto_clutch_rpms", setting_auto_clutch_rpms),
    NUMBER("brake_torque", setting_brake_torque),
    NUMBER("rear_brake_torque", setting_rear_brake_torque),
    NUMBER("max_dab_speed", setting_max_dab_speed),
    NUMBER("front_sprocket_adjustment", setting_front_sprocket_adjustment),
    NUMBER("rear_sprocket_adjustment", setting_rear_sprocket_adjustment),
    NUMBER("fork_compression_adjustment", setting_fork_compression_adjustment),
    NUMBER("fork_rebound_adjustment", setting_fork_rebound_adjustment),
    NUMBER("fork_spring_rate_adjustment", setting_fork_spring_rate_adjustment),
    NUMBER("fork_preload_adjustment", setting_fork_preload_adjustment),
    NUMBER("fork_oil_level_adjustment", setting_fork_oil_level_adjustment),
    NUMBER("shock_compression_adjustment", setting_shock_compression_adjustment),
    NUMBER("shock_rebound_adjustment", setting_shock_rebound_adjustment),
    NUMBER("shock_spring_rate_adjustment", setting_shock_spring_rate_adjustment),
    NUMBER("shock_preload_adjustment", setting_shock_preload_adjustment),
    NUMBER("rider_yspring", setting_rider_yspring),
    NUMBER("rider_ydamping", setting_rider_ydamping),
    NUMBER("rider_zspring", setting_rider_zspring),
    NUMBER("rider_zdamping", setting_rider_zdamping),
    NUMBER("rider_mass_distribution", setting_rider_mass_distribution),

    CHOOSE("video_mode", setting_video_mode),
    TEXT("server_name", setting_server_name),
    {"server_name_hist", setting_kind_history, server_name_history, server_history_count},
    NUMBER("ground_detail", setting_ground_detail),
    NUMBER("ground_texture_detail", setting_ground_texture_detail),
    CHOOSE("ground_texture_dim", setting_ground_texture_dim),
    CHOOSE("ground_mipmaps", setting_ground_mipmaps),
    CHOOSE("use_fbo", setting_use_fbo),
    CHOOSE("use_shader", setting_use_shader),
    NUMBER("roost_density", setting_roost_density),
    CHOOSE("lens_flare", setting_lens_flare),
    CHOOSE("hide_rider", setting_hide_rider),
    CHOOSE("rigid_camera", setting_rigid_camera),
    NUMBER("model_detail", setting_model_detail),
    NUMBER("model_texture_detail", setting_model_texture_detail),
    NUMBER("fov", setting_fov),
    NUMBER("first_person_height", setting_first_person_height),
    NUMBER("first_person_angle", setting_first_person_angle),
    NUMBER("volume", setting_volume),
    CHOOSE("playback_mode", setting_playback_mode),
    INT("billboard_optimize_lookahead", billboard_optimize_lookahead),

    BIND("throttle_key", setting_throttle_key),
    BIND("front_brake_key", setting_front_brake_key),
    BIND("rear_brake_key", setting_rear_brake_key),
    BIND("left_key", setting_left_key),
    BIND("right_key", setting_right_key),
    BIND("clutch_key", setting_clutch_key),
    BIND("upshift_key", setting_upshift_key),
    BIND("downshift_key", setting_downshift_key),
    BIND("dab_key", setting_dab_key),
    BIND("back_up_key", setting_back_up_key),
    BIND("lean_forward_key", setting_lean_forward_key),
    BIND("lean_backward_key", setting_lean_backward_key),
    BIND("pause_key", setting_pause_key),
    BIND("step_key", setting_step_key),
    BIND("rewind_key", setting_rewind_key),
    BIND("skip_key", setting_skip_key),
    BIND("prev_key", setting_prev_key),
    BIND("next_key", setting_next_key),
    BIND("console_key", setting_console_key),
    BIND("screenshot_key", setting_screenshot_key),
};
// The header declares the catalogue without a bound, so other files cannot use sizeof on it and
// rely on this value. It has to stay below the table, where the size is known.
const int settings_catalogue_count = COUNT(settings_catalogue);

// Scans the catalogue from the top and returns the first match. Single entries need the exact key;
// array entries need the prefix plus two digits, so "slot07" gives the slot entry with index 7,
// while "slot" and "slot7" give null. The key must not be null, but index may be. On failure
// *index is left untouched, so test the returned pointer first.
const setting_entry* settings_find(const char* key, int* index) {
  for (int i = 0; i < settings_catalogue_count; i++) {
    const setting_entry* e = &settings_catalogue[i];
    if (e->count == 1) {
      if (!strcmp(key, e->key)) {
        // A single entry reports index 0, so callers can address record plus index in the same way
        // for both sorts of entry.
        if (index) *index = 0;
        return e;
      }
      // Keeps single entries away from the digit parsing below; without it "laps00" would be
      // accepted as "laps".
      continue;
    }
    // A run of keys: the prefix followed by exactly two decimal digits.
    size_t n = strlen(e->key);
    if (strncmp(key, e->key, n) != 0) continue;
    // The prefix matched in full, so the key has at least n characters and d points at worst to
    // its terminating zero.
    const char* d = key + n;
    // The order of the tests keeps the reads inside the string: for "slot" d[0] is the terminator
    // and fails at once, and for "slot7" d[1] does. The test of d[2] rejects longer suffixes such
    // as "slot007".
    if (d[0] < '0' || d[0] > '9' || d[1] < '0' || d[1] > '9' || d[2] != 0) continue;
    int k = (d[0] - '0') * 10 + (d[1] - '0');
    // Two digits can reach 99, beyond the arrays: "slot40" is refused because the last gate is
    // slot39, and "server_name_hist16" because the last entry is 15.
    if (k >= e->count) continue;
    if (index) *index = k;
    return e;
  }
  return nullptr;
}

// ---- Lookup by label --------------------------------------------------------------------

// The first record of the kind whose label matches; nullptr when none.
static void* find_by_label(setting_kind kind, const char* label) {
  for (int i = 0; i < settings_catalogue_count; i++) {
    const setting_entry* e = &settings_catalogue[i];
    // This test is what makes the casts below valid, as the record's real type is known just
    // through its kind. It also separates equal labels: "Front Brake" names both a choice and a
    // key binding.
    if (e->kind != kind) continue;
    // Single entries run once; the slot entry runs through its forty records, so "Gate 20" is
    // found at k = 19.
    for (int k = 0; k < e->count; k++) {
      const char* l = nullptr;
      void* record = nullptr;
      // Each case casts before adding k, so the pointer advances by whole records of the right
      // type; arithmetic on the void pointer itself is not standard C++.
      switch (kind) {
        case setting_kind_number: record = (widget_slider*)e->record + k; l = ((widget_slider*)record)->label; break;
        case setting_kind_choice: record = (widget_choice*)e->record + k; l = ((widget_choice*)record)->label; break;
        case setting_kind_text: record = (widget_text_field*)e->record + k; l = ((widget_text_field*)record)->label; break;
        case setting_kind_binding: record = (control_binding*)e->record + k; l = ((control_binding*)record)->label; break;
        // Integer and history entries have no label. For them l stays null and the search ends
        // without a match.
        default: break;
      }
      // The null test must come first, because strcmp on a null label is undefined. The comparison
      // is exact and case-sensitive, and the caller's label must not be null.
      if (l && !strcmp(l, label)) return record;
    }
  }
  return nullptr;
}

// Checks Track separately because it is not in the catalogue, then searches the choices, gates
// included. The result points to the live static record: writing to it changes the setting, and it
// must not be freed.
widget_choice* setting_choice(const char* label) {
  if (!strcmp(label, setting_track.label)) return &setting_track;
  return (widget_choice*)find_by_label(setting_kind_choice, label);
}
// Looks among sliders alone, so the label of another kind, such as "Bike", gives null. The cast
// back is valid because find_by_label returns just records of the requested kind.
widget_slider* setting_slider(const char* label) {
  return (widget_slider*)find_by_label(setting_kind_number, label);
}
widget_text_field* setting_text_field(const char* label) {
  return (widget_text_field*)find_by_label(setting_kind_text, label);
}
// Takes the label and not the config key: "Throttle" is found, "throttle_key" is not. Use
// settings_find for keys.
control_binding* setting_binding(const char* label) {
  return (control_binding*)find_by_label(setting_kind_binding, label);
}
