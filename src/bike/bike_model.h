// The built-in table of the 18 bike models: geometry and rest pose of the seven
// bodies, masses, suspension ranges, gearing, torque curves, shift speeds, rider
// geometry and the data files of each model. bike_create copies one row into the
// bike record; the setup menu, the config reader, demos and the robots look rows up
// by name.
#pragma once

constexpr int bike_model_count = 18;
constexpr int bike_torque_points = 50;     // torque at 0, 500, 1000 ... 24500 rpm
constexpr int bike_gear_count = 6;
constexpr int bike_legacy_name_count = 4;

// The 23 data files of a row, in table order.
enum bike_model_file {
  bike_file_frame_mesh,
  bike_file_frame_shape,
  bike_file_bike_texture,
  bike_file_fork_upper_mesh,
  bike_file_fork_upper_shape,
  bike_file_fork_lower_mesh,
  bike_file_fork_lower_shape,
  bike_file_swingarm_mesh,
  bike_file_swingarm_shape,
  bike_file_front_wheel_mesh,
  bike_file_front_wheel_shape,
  bike_file_rear_wheel_mesh,
  bike_file_rear_wheel_shape,
  bike_file_wheels_texture,
  bike_file_rider_head_mesh,
  bike_file_helmet_texture,
  bike_file_rider_body_mesh,
  bike_file_rider_body_fp_mesh,
  bike_file_rider_shape,
  bike_file_rider_body_texture,
  bike_file_side_plates_mesh,
  bike_file_front_plate_mesh,
  bike_file_rider_plate_mesh,
  bike_file_count
};

// The nine rider points: five on the rider body, two on the upper fork, two on the frame.
enum bike_rider_point {
  rider_point_head,
  rider_point_left_shoulder,
  rider_point_right_shoulder,
  rider_point_left_hip,
  rider_point_right_hip,
  rider_point_left_grip,
  rider_point_right_grip,
  rider_point_left_peg,
  rider_point_right_peg,
  rider_point_count
};

enum bike_limb { limb_upper_arm, limb_forearm, limb_thigh, limb_shin, limb_count };

// One row. Feet, slugs, lbf, seconds, radians; body frame x right, y up, z rear.
struct bike_model {
  const char* name;

  float front_wheel_centre[3];
  float front_ring_radius;       // tyre ring radius R
  float front_section_radius;    // tyre section radius r
  float front_tyre_mass;         // spread over 16 spheres on the ring
  float front_hub_radius;
  float front_hub_mass;

  float rear_wheel_centre[3];
  float rear_ring_radius;
  float rear_section_radius;
  float rear_tyre_mass;
  float rear_hub_radius;
  float rear_hub_mass;

  float frame_centre[3];
  float frame_mass;              // without the rider's share
  float frame_box[3];            // inertia box; x is also the swingarm arm spacing

  float upper_fork_centre[3];    // also the steering head and steering joint anchor
  float swingarm_centre[3];
  float swingarm_pivot[3];
  float lower_fork_centre[3];    // upper minus lower is the fork axis

  float fork_leg_spacing;        // leg radius = spacing / 8
  float fork_length;             // leg length for the inertia = 2/3 of this
  float fork_mass;               // both legs; each fork body gets this mass
  float fork_spring_range[2];    // lbf/ft at setup 0 and 1
  float fork_preload_range[2];   // ft
  float fork_air_gap_range[2];   // ft at oil level 0 and 1
  float fork_compression_damping;
  float fork_rebound_damping;
  float fork_travel;             // ft

  float swingarm_arm_mass;       // each of the two arms
  float shock_spring_range[2];
  float shock_preload_range[2];
  float shock_compression_damping;
  float shock_rebound_damping;
  float swingarm_travel;         // radians of pivot travel
  float shock_ratio_top;         // shock travel per radian, fully extended
  float shock_ratio_bottom;      // the same, fully compressed

  float primary_ratio;
  float countershaft_teeth;
  float rear_sprocket_teeth;
  float gear_ratios[bike_gear_count];   // 0 or negative: the gear does not exist
  float engine_inertia;                 // slug ft^2 at the crank
  float closed_throttle_torque[bike_torque_points];
  float full_throttle_torque[bike_torque_points];
  float downshift_rpm;
  float upshift_rpm;
  float rev_limit_rpm;
  int two_stroke;

  float rider_slide_direction[3];
  float rider_centre[3];
  float rider_slide_range[2];
  float rider_mass;

  const char* files[bike_file_count];
  float rider_points[rider_point_count][3];
  float limb_lengths[limb_count];
  const float (*pose_table)[3];         // 9 points shared by every row
};

extern const bike_model bike_models[bike_model_count];

// Names written by older versions and the rows they mean now.
struct bike_legacy_name {
  const char* old_name;
  const char* new_name;
};
extern const bike_legacy_name bike_model_legacy_names[bike_legacy_name_count];

// The row with exactly this name, or null.
const bike_model* bike_model_find(const char* name);
// The current name for a legacy name, or the name itself.
const char* bike_model_current_name(const char* name);
// The row bike_create uses: the exact name, else the first row whose name contains
// "125" (when the request does) or "250f", else the first row. A fall-back prints
// "bike info for '%.20s' not found using '%.20s' instead". Never null.
const bike_model* bike_model_choose(const char* name);
// Engine torque (ft lbf) at an engine speed in rpm and a throttle 0..1: the nearest
// table point (no interpolation), clamped to the table.
float bike_model_torque(const bike_model* model, float rpm, float throttle);
