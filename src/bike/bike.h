// The bike record and its accessors. Every occupied rider slot holds one bike: a copy
// of its model row, its seven ODE bodies and six joints, the two tyre contact records,
// the controls, drivetrain state, setup and handling options, race progress, robot
// state, display handles and crash state. Only the bike physics modules touch the
// fields; the race, results, HUD, sound, demos, network, menus and robots go through
// the accessors below.
//
// A bike is allocated once by bike_create and freed by bike_free. ODE keeps pointers to
// the joint feedback records inside it, so a bike never moves: hold bikes by pointer,
// never in containers by value, never copy one.
#pragma once

#include <ode/ode.h>

#include <cstdint>

#include "bike/bike_model.h"
#include "platform/sys.h"
#include "render/texture.h"

static_assert(sizeof(dReal) == 8, "the simulation needs ODE in double precision");

struct model;  // a cached mesh
struct shape;  // a collision shape instance

// Bodies and joints, always in this order.
enum bike_body {
  bike_body_frame,
  bike_body_front_wheel,
  bike_body_rear_wheel,
  bike_body_upper_fork,
  bike_body_lower_fork,
  bike_body_swingarm,
  bike_body_rider,
  bike_body_count
};

enum bike_joint {
  bike_joint_front_axle,
  bike_joint_rear_axle,
  bike_joint_steering,
  bike_joint_fork_slider,
  bike_joint_swingarm_pivot,
  bike_joint_rider_mount,
  bike_joint_count
};

// Bits of bike::flags.
enum bike_flag_bits : uint8_t {
  bike_flag_always = 0x01,
  bike_flag_stop_wheelies_engine = 0x02,  // no engine drive while only the rear tyre touches
  bike_flag_stop_wheelies_brake = 0x04,   // no front brake while only the front tyre touches
  bike_flag_front_antilock = 0x08,
  bike_flag_rear_antilock = 0x10,
  bike_flag_automatic_shifting = 0x20,
  bike_flag_dab_when_stopped = 0x40,
  bike_flag_arcade_physics = 0x80,
};

// One tyre: its geometry (set at creation) and this tick's ground contact.
struct wheel_contact {
  dBodyID body;
  float axle[3];          // in the wheel body's frame, (1, 0, 0)
  float ring_radius;      // R
  float section_radius;   // r
  float point[3];         // world contact point
  float point_velocity[3];
  float normal[3];        // unit, out of the ground
  float depth;            // > 0 while the tyre touches
  dJointFeedback feedback;
};

struct bike_controls {
  float throttle;     // 0..1
  float clutch;       // 0..1, 1 = lever released, drive engaged
  float front_brake;  // 0..1
  float rear_brake;   // 0..1
  float steer;        // -1..1
  float sit_dab;      // 0..1
  float dab_amount;   // 0..1, how far the rider's foot is down (force step)
  float back_up;      // 0..1
  float lean;         // -1..1, positive moves the rider back
};

struct bike_foot {
  float position[3];
  float velocity[3];
};

// Meshes and textures are shared cache entries; the shapes are the bike's own
// instances; the plate texture is owned.
struct bike_display {
  model* frame_mesh;
  shape* frame_shape;
  texture_id bike_texture, bike_normal_map, bike_specular_map;
  model* fork_upper_mesh;
  shape* fork_upper_shape;
  model* fork_lower_mesh;
  shape* fork_lower_shape;
  model* swingarm_mesh;
  shape* swingarm_shape;
  model* front_wheel_mesh;
  shape* front_wheel_shape;
  model* rear_wheel_mesh;
  shape* rear_wheel_shape;
  texture_id wheels_texture, wheels_normal_map, wheels_specular_map;
  model* rider_head_mesh;
  model* rider_body_mesh;
  model* rider_body_fp_mesh;
  shape* rider_shape;
  texture_id helmet_texture, helmet_normal_map, helmet_specular_map;
  texture_id rider_body_texture, rider_body_normal_map, rider_body_specular_map;
  model* side_plates_mesh;
  model* front_plate_mesh;
  model* rider_plate_mesh;
  texture_id plate_texture;
};

constexpr int bike_plate_size = 8;            // 7 characters and the terminating zero
constexpr int bike_crash_timer_start = 512;   // ticks
constexpr int bike_max_gear = 5;
// Gate-order positions a bike can record: far more than 50 laps of 256 entries.
constexpr int bike_max_gate_positions = 1 << 16;
constexpr int bike_array_first_capacity = 16;

struct bike {
  bike_model model;                                // copy of the row the bike was made from
  dBodyID bodies[bike_body_count];
  dJointID joints[bike_joint_count];
  dJointFeedback joint_feedback[bike_joint_count]; // registered with dJointSetFeedback
  wheel_contact front_contact;
  wheel_contact rear_contact;
  bike_controls controls;

  int gear;         // 0 = first, at most 5
  int last_shift;   // last shift input, -1, 0 or +1

  // Engine and drivetrain.
  float drive_angle;     // radians, -pi..pi
  float engine_speed;    // rad/s of the crankshaft
  float engine_inertia;  // from the model

  // Setup, in real units.
  float final_drive;     // rear teeth / countershaft teeth
  float fork_compression_damping;
  float fork_rebound_damping;
  float fork_spring_rate;
  float fork_preload;
  float fork_air_gap;
  float shock_compression_damping;
  float shock_rebound_damping;
  float shock_spring_rate;
  float shock_preload;
  float rider_yspring, rider_ydamping, rider_zspring, rider_zdamping;  // 0..1

  // Race progress.
  int next_gate;                // gate-order position of the next gate = gates passed
  growable_array gate_ticks;    // int: tick each position was passed, -1 = not passed

  // Robot and line-learning state (line_point arrays; the robots own their meaning).
  growable_array samples[2];
  int spoiled_sections;
  growable_array robot_line;
  int robot_section;
  int robot_point;
  int robot_progress_tick;
  int robot_mode;
  int personality;              // 0 for humans, 1..4 robots
  float robot_start_time;
  float robot_throttle;
  int robot_limit_tick;         // -1000000 when reset
  int robot_air_ticks;          // ticks with neither wheel on the ground
  int robot_flight;             // 0 on the ground; 1 in flight; 2.. both wheels down again (ticks + 1)
  int robot_lost_ticks;         // ticks far from the robot's line or down
  int noted_line_ids[4];

  float total_mass;             // slugs, the seven bodies at creation

  // Handling options.
  float roll_damping;
  float leveling;
  float roll_limit_factor;
  float roll_limit_angle;       // radians
  float steering_damping;
  float steering_strength;
  float max_steering_force;
  float direct_steering;
  float slow_damping_speed;     // ft/s
  float slow_damping_factor;
  float land_damping_falloff;   // s
  float land_damping_factor;
  float auto_clutch_rpms;
  float brake_torque;           // front
  float rear_brake_torque;
  float max_dab_speed;          // ft/s

  bike_display display;
  char plate_text[bike_plate_size];
  int slot;
  int last_bike_contact_tick;   // -1 after reset
  int down_state;               // 0 riding, 1 down, 2 down and handled
  float landing_damping;        // 1 after reset
  int crash_timer;              // ticks
  bike_foot loose_feet[2];
  float rider_velocity_ring[4][3];
  int finished;
  float blame_timer;
  float cached_positions[bike_body_count][3];
  float saved_linear_velocities[bike_body_count][3];
  float saved_angular_velocities[bike_body_count][3];
  uint8_t flags;
};

// ---- Getters ---------------------------------------------------------------------
int bike_is_down(const bike* b);
float bike_get_clutch(const bike* b);
float bike_get_throttle(const bike* b);
dBodyID bike_get_frame_body(const bike* b);
// Speed of the frame body (ft/s), 0 without one.
float bike_get_speed(const bike* b);
dBodyID bike_get_rider_body(const bike* b);
int bike_get_gear(const bike* b);
const char* bike_get_model_name(const bike* b);
const char* bike_get_plate_number(const bike* b);
const char* bike_get_rider_body_skin(const bike* b);
const char* bike_get_rider_head_skin(const bike* b);
const char* bike_get_bike_skin(const bike* b);
const char* bike_get_wheels_skin(const bike* b);
int bike_get_gate_tick(const bike* b, int i);
int bike_check_finished(bike* b);
int bike_is_two_stroke(const bike* b);
int bike_get_next_gate(const bike* b);
int bike_get_laps_completed(const bike* b);
float bike_get_lap_time(const bike* b, int n);

// ---- Control setters: each clamps (NaN reads as 0) ---------------------------------
void bike_set_throttle(bike* b, float v);     // 0..1; 0 while crashed
void bike_set_clutch(bike* b, float v);       // 0..1
void bike_set_front_brake(bike* b, float v);  // 0..1
void bike_set_rear_brake(bike* b, float v);   // 0..1
void bike_set_steer(bike* b, float v);        // -1..1
void bike_set_sit_dab(bike* b, float v);      // 0..1; 0 while crashed
void bike_set_back_up(bike* b, float v);      // 0..1; 0 while crashed
void bike_set_lean(bike* b, float v);         // -1..1; 0 while crashed
// Edge-triggered gear change: -1, 0 or +1; shifts once per change of the input.
void bike_set_shift(bike* b, int s);

// ---- Option setters: each clamps to its range (NaN becomes the lower bound) --------
void bike_set_max_dab_speed_fps(bike* b, float v);        // 16..30
void bike_set_direct_steering(bike* b, float v);          // 0..1
void bike_set_slow_damping_speed(bike* b, float v);       // 0..100
void bike_set_slow_damping_factor(bike* b, float v);      // 1..10
void bike_set_landing_damping_falloff(bike* b, float v);  // 0..1
void bike_set_landing_damping_factor(bike* b, float v);   // 1..3
void bike_set_auto_clutch_rpms(bike* b, float v);         // 0..5000
void bike_set_front_braking_torque(bike* b, float v);     // 0..500
void bike_set_rear_braking_torque(bike* b, float v);      // 0..500
void bike_set_leveling(bike* b, float v);                 // 0..200
void bike_set_max_steering_force(bike* b, float v);       // 0..1000
void bike_set_roll_damping(bike* b, float v);             // 0..200
void bike_set_roll_limit_angle_rad(bike* b, float v);     // 0..pi
void bike_set_roll_limit_factor(bike* b, float v);        // 0..64
void bike_set_steering_damping(bike* b, float v);         // 0..100
void bike_set_steering_strength(bike* b, float v);        // 0..200
void bike_set_stop_wheelies(bike* b, int v);              // bits 1-2 = v & 3
void bike_set_front_brake_antilock(bike* b, int v);       // bit 3 from v & 1
void bike_set_rear_brake_antilock(bike* b, int v);        // bit 4
void bike_set_automatic_shifting(bike* b, int v);         // bit 5
void bike_set_dab_when_stopped(bike* b, int v);           // bit 6
void bike_set_arcade_physics(bike* b, int v);             // bit 7

// ---- Progress ----------------------------------------------------------------------
// Grows gate_ticks to at least i + 1 entries (new ones -1) and stores tick at i.
// Negative and absurd positions (bike_max_gate_positions or more) are ignored.
void bike_set_gate_tick(bike* b, int i, int tick);
// Back to gate position i: clears finished when going back, cuts the gate ticks.
void bike_reset_progress(bike* b, int i);
// Robot personality by name among rows 1..4; an unknown name logs and stores 1.
void bike_set_personality(bike* b, const char* name);
// Copies at most 7 characters of the plate text (null: empty), always terminated.
void bike_set_plate_text(bike* b, const char* text);

// Lap arithmetic over the track's lap sequence (F_all first-lap and N_all normal-lap
// entries). Pure functions, shared by the accessors above; nothing divides by an empty
// normal lap.
int bike_laps_from_gates(int gates_passed, int first_lap_all, int normal_lap_all);
// Gate-order position where lap n ends (n >= 1), or -1 when there is no such lap.
int bike_lap_end_position(int n, int first_lap_all, int normal_lap_all);
