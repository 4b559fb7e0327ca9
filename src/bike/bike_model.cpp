// The built-in bike model table, its look-up by name, the fall-back choice that
// bike_create uses for an unknown name, the legacy names of older versions, and the
// torque-curve look-up of the engine. The table is constant data: no constructor runs.
#include "bike/bike_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/util.h"

namespace {

// The rider drawing's shared table of nine points.
constexpr float shared_pose_table[9][3] = {
    {-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},
    {-0.556f, 0.875f, 0.01f}, {0.556f, 0.875f, 0.01f},
    {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
    {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},
    {0.0f, -0.88f, 0.01f},
};

// Closed throttle, four-strokes: 2, 1, 0, 0, then falling by 1 every second point.
constexpr float closed_four_stroke[bike_torque_points] = {
    2.0f, 1.0f, 0.0f, 0.0f, -1.0f, -1.0f, -2.0f, -2.0f, -3.0f, -3.0f,
    -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f, -7.0f, -7.0f, -8.0f, -8.0f,
    -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f, -12.0f, -12.0f, -13.0f, -13.0f,
    -14.0f, -14.0f, -15.0f, -15.0f, -16.0f, -16.0f, -17.0f, -17.0f, -18.0f, -18.0f,
    -19.0f, -19.0f, -20.0f, -20.0f, -21.0f, -21.0f, -22.0f, -22.0f, -23.0f, -23.0f,
};

// Closed throttle, two-strokes: a gentler start, then the same pairs from -10.
constexpr float closed_two_stroke[bike_torque_points] = {
    2.0f, 1.0f, 0.0f, 0.0f, -1.0f, -1.2f, -1.4f, -1.6f, -1.8f, -2.0f,
    -2.25f, -2.5f, -2.75f, -3.0f, -3.33f, -3.67f, -4.0f, -5.0f, -6.0f, -7.0f,
    -8.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f, -12.0f, -12.0f, -13.0f, -13.0f,
    -14.0f, -14.0f, -15.0f, -15.0f, -16.0f, -16.0f, -17.0f, -17.0f, -18.0f, -18.0f,
    -19.0f, -19.0f, -20.0f, -20.0f, -21.0f, -21.0f, -22.0f, -22.0f, -23.0f, -23.0f,
};

// Full throttle: 5 ft lbf up to 2000 rpm, a rise to the peak, a fall to 0 a little
// above the rev limit, then a braking tail to -11. Four-strokes peak at 8000-9000 rpm
// near 20 ft lbf and fade slowly; two-strokes peak near 10000 rpm around 15-16 ft lbf
// and drop sharply once off the pipe.
constexpr float full_crf250_2009[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 6.4f, 7.9f, 9.4f, 10.8f, 12.3f,
    13.8f, 15.3f, 16.3f, 17.76f, 19.1f, 19.9f, 20.27f, 20.39f, 20.23f, 19.99f,
    19.21f, 18.69f, 18.23f, 17.21f, 16.61f, 15.92f, 15.21f, 13.97f, 0.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
// The peak is 20.62 at point 18, which is 9000 rpm. The zero sits at point 28, used from 13750
// rpm, so at this model's limit of 13250 rpm the look-up takes point 27 and still finds 14.4 ft
// lbf.
constexpr float full_kx250f_2009[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 7.07f, 8.96f, 10.7f, 12.4f, 13.92f,
    15.19f, 16.39f, 17.55f, 18.44f, 19.13f, 19.77f, 20.26f, 20.52f, 20.62f, 20.44f,
    20.06f, 19.55f, 18.92f, 18.19f, 17.37f, 16.46f, 15.47f, 14.4f, 0.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
// The zero comes one point earlier than in full_kx250f_2009: at 13250 rpm the look-up reaches
// point 27, which is 0, so the pull ends right at the limit. Inserting or dropping one number
// shifts the rest of the curve by 500 rpm.
constexpr float full_rmz250_2009[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 7.35f, 9.46f, 11.35f, 13.13f, 14.68f,
    15.94f, 17.07f, 18.09f, 18.83f, 19.35f, 19.78f, 20.03f, 20.08f, 19.84f, 19.44f,
    18.96f, 18.4f, 17.78f, 17.12f, 16.4f, 15.65f, 14.85f, 0.0f, -1.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
constexpr float full_yz250f_2009[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 7.01f, 8.85f, 10.56f, 12.26f, 13.78f,
    15.05f, 16.29f, 17.51f, 18.45f, 19.18f, 19.91f, 20.47f, 20.77f, 20.91f, 20.77f,
    20.42f, 19.9f, 19.22f, 18.38f, 17.4f, 16.27f, 15.01f, 13.62f, 0.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
constexpr float full_crf250_2008[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 7.25f, 9.29f, 11.15f, 12.89f, 14.42f,
    15.71f, 16.87f, 17.91f, 18.7f, 19.29f, 19.76f, 20.04f, 20.12f, 19.92f, 19.55f,
    19.07f, 18.5f, 17.85f, 17.14f, 16.36f, 15.53f, 14.64f, 13.7f, 0.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
constexpr float full_kx250f_2008[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 7.03f, 8.89f, 10.61f, 12.27f, 13.76f,
    15.02f, 16.2f, 17.32f, 18.2f, 18.89f, 19.52f, 19.99f, 20.25f, 20.35f, 20.2f,
    19.86f, 19.38f, 18.76f, 18.03f, 17.19f, 16.24f, 15.19f, 14.05f, 0.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
constexpr float full_rmz250_2008[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 7.6f, 9.9f, 11.92f, 13.78f, 15.36f,
    16.57f, 17.64f, 18.56f, 19.16f, 19.52f, 19.77f, 19.84f, 19.58f, 19.19f, 18.74f,
    18.25f, 17.71f, 17.14f, 16.54f, 15.92f, 15.27f, 14.6f, 0.0f, -1.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
constexpr float full_yz250f_2008[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 6.98f, 8.79f, 10.47f, 12.14f, 13.65f,
    14.89f, 16.11f, 17.31f, 18.24f, 18.96f, 19.67f, 20.22f, 20.52f, 20.66f, 20.55f,
    20.24f, 19.76f, 19.1f, 18.28f, 17.3f, 16.16f, 14.86f, 13.4f, 0.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
// The peak is 15.97 at point 20, 10000 rpm. Torque then falls from 12.74 at 12000 rpm to 2.10 at
// 12500 rpm, and the limit of 12750 rpm selects point 26, which is 0.
constexpr float full_cr125[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.7f, 6.4f, 7.2f, 7.9f, 8.6f,
    9.453804f, 10.217747f, 10.329156f, 10.66583f, 11.404588f, 12.465015f, 13.261586f, 14.149811f, 14.764274f, 15.811625f,
    15.966424f, 15.9064f, 15.756339f, 15.116952f, 12.736374f, 2.100845f, 0.0f, 0.0f, -1.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
constexpr float full_kx125[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 6.6f, 8.03f, 9.25f, 10.43f, 11.53f,
    12.34f, 13.01f, 13.77f, 14.35f, 14.66f, 14.98f, 15.33f, 15.49f, 15.53f, 15.6f,
    15.62f, 15.55f, 14.94f, 13.13f, 9.37f, 2.85f, 0.0f, 0.0f, -1.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
// This curve holds on longer to suit its row's limit of 13750 rpm, 1000 rpm above the other
// two-strokes: point 27 still gives 3.4, and the limit itself selects point 28, which is 0.
constexpr float full_rm125[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 6.64f, 8.11f, 9.38f, 10.58f, 11.7f,
    12.55f, 13.26f, 14.03f, 14.64f, 14.99f, 15.34f, 15.72f, 15.91f, 15.98f, 16.09f,
    16.15f, 16.14f, 16.12f, 15.9f, 15.09f, 13.18f, 9.53f, 3.4f, 0.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
constexpr float full_yz125[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 6.58f, 8.0f, 9.21f, 10.41f, 11.54f,
    12.36f, 13.05f, 13.85f, 14.47f, 14.8f, 15.14f, 15.54f, 15.72f, 15.77f, 15.86f,
    15.88f, 15.77f, 15.02f, 12.97f, 8.98f, 2.4f, 0.0f, 0.0f, -1.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
// The limit of 12750 rpm selects point 26, which is 3.1 here and 0 in the cr125, kx125 and yz125
// curves, so this engine still pulls a little at its limit.
constexpr float full_125sx[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 6.53f, 7.92f, 9.11f, 10.26f, 11.34f,
    12.15f, 12.83f, 13.57f, 14.15f, 14.48f, 14.8f, 15.12f, 15.26f, 15.3f, 15.34f,
    15.29f, 14.97f, 14.2f, 12.79f, 10.57f, 7.39f, 3.1f, 0.0f, -1.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
constexpr float full_crf250_2007[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 7.2f, 9.19f, 11.0f, 12.72f, 14.22f,
    15.46f, 16.6f, 17.63f, 18.4f, 18.96f, 19.43f, 19.71f, 19.78f, 19.53f, 19.13f,
    18.63f, 18.05f, 17.42f, 16.73f, 16.0f, 15.22f, 14.4f, 13.55f, 0.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
constexpr float full_kx250f_2007[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 7.22f, 9.24f, 11.08f, 12.8f, 14.32f,
    15.59f, 16.74f, 17.77f, 18.55f, 19.13f, 19.59f, 19.87f, 19.95f, 19.78f, 19.43f,
    18.96f, 18.38f, 17.7f, 16.94f, 16.1f, 15.19f, 14.2f, 0.0f, -1.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
constexpr float full_rmz250_2007[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 7.65f, 9.97f, 11.98f, 13.83f, 15.37f,
    16.53f, 17.54f, 18.41f, 18.94f, 19.25f, 19.47f, 19.52f, 19.19f, 18.77f, 18.3f,
    17.8f, 17.27f, 16.72f, 16.15f, 15.56f, 14.96f, 14.35f, 0.0f, -1.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};
constexpr float full_yz250f_2007[bike_torque_points] = {
    5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 7.05f, 8.91f, 10.63f, 12.32f, 13.83f,
    15.06f, 16.25f, 17.41f, 18.29f, 18.95f, 19.6f, 20.09f, 20.34f, 20.44f, 20.3f,
    19.96f, 19.44f, 18.77f, 17.94f, 16.97f, 15.87f, 14.62f, 13.25f, 0.0f, -1.0f,
    -2.0f, -2.0f, -3.0f, -3.0f, -4.0f, -4.0f, -5.0f, -5.0f, -6.0f, -6.0f,
    -7.0f, -7.0f, -8.0f, -8.0f, -9.0f, -9.0f, -10.0f, -10.0f, -11.0f, -11.0f,
};

// yz250f_se(2006) shares the yz250f(2007) engine.
constexpr const float* full_yz250f_se_2006 = full_yz250f_2007;

// Holds what differs between models; make_row fills in the rest with values common to all rows.
// The table initialises it by position, so the order of these fields must match the arguments in
// bike_models. Swapping two floats would still compile and give a wrong bike.
struct row_spec {
  const char* name;
  // Indexed by bike_model_file, so the strings must stand in the order of that enum. Too many
  // strings fail to compile, but too few leave null pointers at the end.
  const char* files[bike_file_count];
  // Nonzero picks the closed-throttle curve in make_row and is also copied into the row.
  int two_stroke;
  float frame_mass, fork_mass, arm_mass;
  float primary, front_teeth, rear_teeth;
  // A ratio of -1 marks a gear that the box lacks, which is how a five-speed model fills its sixth
  // place.
  float gears[bike_gear_count];
  float down_rpm, up_rpm, limit_rpm;
  // Must point to bike_torque_points values. The pointer carries no length, but the table is
  // evaluated at compile time, so reading past a shorter array stops the build.
  const float* full;
};

// Builds the 23 names by joining adjacent string literals, so both arguments must be literals and
// not variables. BIKE_FILES("yz250f", "yz250f_se") gives "@yz250f_frame.ym" with "@yz250f_se.png":
// one set of meshes under another texture. The generic, wheel and rider names are the same for all
// models.
#define BIKE_FILES(mesh, texture)                                                        \
  {"@" mesh "_frame.ym", "@generic_frame.shp", "@" texture ".png",                       \
   "@" mesh "_fork_upper.ym", "@generic_fork_upper.shp", "@" mesh "_fork_lower.ym",      \
   "@generic_fork_lower.shp", "@" mesh "_swingarm.ym", "@generic_swingarm.shp",          \
   "@front_wheel.ym", "@front_wheel.shp", "@rear_wheel.ym", "@rear_wheel.shp",           \
   "@wheels.png", "@rider_head.ym", "@rider_head.png", "@rider_body.ym",                 \
   "@rider_body_fp.ym", "@generic_rider.shp", "@rider_body.png",                         \
   "@" mesh "_side_plates.ym", "@" mesh "_front_plate.ym", "@rider_plate.ym"}

// Turns a row_spec into a full row during compilation. Code added here must stay usable in a
// constant expression, or bike_models no longer compiles as constexpr. A number changed here, as
// opposed to one in a row_spec, changes all 18 bikes.
constexpr bike_model make_row(const row_spec& s) {
  // The empty braces zero the whole row first, so a field that is added to bike_model and
  // forgotten here reads as 0 or null.
  bike_model m{};
  m.name = s.name;

  // Ring plus section radius gives the outer radius of the tyre: 0.8333 + 0.3333 = 1.1667 ft in
  // front, 0.75 + 0.3333 = 1.0833 ft at the rear. Masses are in slugs: at 32 ft/s^2 the front
  // tyre's 0.40625 weighs 13 lbf and its hub 5 lbf.
  m.front_wheel_centre[0] = 0.0f; m.front_wheel_centre[1] = 1.09f; m.front_wheel_centre[2] = 1.11f;
  m.front_ring_radius = 0.8333333f;
  m.front_section_radius = 0.3333333f;
  m.front_tyre_mass = 0.40625f;
  m.front_hub_radius = 0.5f;
  m.front_hub_mass = 0.15625f;

  // With z pointing to the rear, the wheelbase at rest is 6.0 - 1.11 = 4.89 ft. The rear tyre
  // weighs 15 lbf and its hub 10 lbf.
  m.rear_wheel_centre[0] = 0.0f; m.rear_wheel_centre[1] = 1.04f; m.rear_wheel_centre[2] = 6.0f;
  m.rear_ring_radius = 0.75f;
  m.rear_section_radius = 0.3333333f;
  m.rear_tyre_mass = 0.46875f;
  m.rear_hub_radius = 0.5f;
  m.rear_hub_mass = 0.3125f;

  m.frame_centre[0] = 0.0f; m.frame_centre[1] = 1.98f; m.frame_centre[2] = 3.6f;
  m.frame_mass = s.frame_mass;
  m.frame_box[0] = 0.8333333f; m.frame_box[1] = 1.6666666f; m.frame_box[2] = 1.6666666f;

  // The fork axis comes from this point minus lower_fork_centre: (0, 1.13, 0.57), which leans back
  // about 27 degrees from the vertical. Moving one of the two centres alone therefore changes the
  // steering geometry as well.
  m.upper_fork_centre[0] = 0.0f; m.upper_fork_centre[1] = 2.9f; m.upper_fork_centre[2] = 2.16f;
  m.swingarm_centre[0] = 0.0f; m.swingarm_centre[1] = 1.34f; m.swingarm_centre[2] = 4.99f;
  // From the pivot to the rear wheel centre is (0, -0.54, 1.83), about 1.91 ft, so the 0.55
  // radians of swingarm_travel move the wheel through roughly 1.05 ft.
  m.swingarm_pivot[0] = 0.0f; m.swingarm_pivot[1] = 1.58f; m.swingarm_pivot[2] = 4.17f;
  m.lower_fork_centre[0] = 0.0f; m.lower_fork_centre[1] = 1.77f; m.lower_fork_centre[2] = 1.59f;

  m.fork_leg_spacing = 0.8333333f;
  m.fork_length = 3.0f;
  m.fork_mass = s.fork_mass;
  m.fork_spring_range[0] = 510.696411f; m.fork_spring_range[1] = 698.847717f;
  m.fork_preload_range[0] = 0.0f; m.fork_preload_range[1] = 0.0833333f;
  // This range runs downward on purpose: more oil leaves less air. fork_force divides by the gap
  // that remains, so at full compression the air adds about 198 lbf with a gap of 0.4167 and about
  // 330 lbf with 0.25.
  m.fork_air_gap_range[0] = 0.4166667f; m.fork_air_gap_range[1] = 0.25f;
  m.fork_compression_damping = 60.0f;
  m.fork_rebound_damping = 30.0f;
  m.fork_travel = 1.0f;

  m.swingarm_arm_mass = s.arm_mass;
  m.shock_spring_range[0] = 2217.49756f; m.shock_spring_range[1] = 4031.81396f;
  m.shock_preload_range[0] = 0.0f; m.shock_preload_range[1] = 0.0275f;
  m.shock_compression_damping = 800.0f;
  m.shock_rebound_damping = 600.0f;
  m.swingarm_travel = 0.55f;
  // With both ratios equal, the terms in r1 - r0 of shock_force vanish and the linkage has the
  // same leverage over the whole travel.
  m.shock_ratio_top = 0.6153846f;
  m.shock_ratio_bottom = 0.6153846f;

  m.primary_ratio = s.primary;
  m.countershaft_teeth = s.front_teeth;
  m.rear_sprocket_teeth = s.rear_teeth;
  for (int i = 0; i < bike_gear_count; i++) m.gear_ratios[i] = s.gears[i];
  m.engine_inertia = 0.0048828125f;
  // The curves are copied into the row point by point, since C++ arrays cannot be assigned. Each
  // row then owns its curves and a plain struct copy takes them along.
  const float* closed = s.two_stroke ? closed_two_stroke : closed_four_stroke;
  for (int i = 0; i < bike_torque_points; i++) {
    m.closed_throttle_torque[i] = closed[i];
    m.full_throttle_torque[i] = s.full[i];
  }
  m.downshift_rpm = s.down_rpm;
  m.upshift_rpm = s.up_rpm;
  m.rev_limit_rpm = s.limit_rpm;
  m.two_stroke = s.two_stroke;

  // Points up and to the rear in equal parts. It is not a unit vector: its length is about 0.118.
  m.rider_slide_direction[0] = 0.0f; m.rider_slide_direction[1] = 0.0833333f; m.rider_slide_direction[2] = 0.0833333f;
  // Less frame_centre this gives (0, 2.52, 0.52), the rest offset that the physics step uses to
  // place and pull the rider. Moving either centre moves the seat.
  m.rider_centre[0] = 0.0f; m.rider_centre[1] = 4.5f; m.rider_centre[2] = 4.12f;
  m.rider_slide_range[0] = -0.6666667f; m.rider_slide_range[1] = 0.5f;
  m.rider_mass = 4.6875f;

  for (int i = 0; i < bike_file_count; i++) m.files[i] = s.files[i];

  // The order is that of bike_rider_point, and each point is relative to its own body: head,
  // shoulders and hips to the rider, grips to the upper fork, pegs to the frame. Left points have
  // negative x and mirror the right ones.
  constexpr float points[rider_point_count][3] = {
      {0.0f, 0.808383f, -0.9433694f},
      {-0.556f, 0.5803751f, -0.6545141f}, {0.556f, 0.5803751f, -0.6545141f},
      {-0.269f, -0.5708867f, 0.6706067f}, {0.269f, -0.5708867f, 0.6706067f},
      {-1.097f, 1.145f, 0.753f}, {1.097f, 1.145f, 0.753f},
      {-0.6f, -0.557f, 0.584f}, {0.6f, -0.557f, 0.584f},
  };
  for (int i = 0; i < rider_point_count; i++)
    for (int k = 0; k < 3; k++) m.rider_points[i][k] = points[i][k];
  // Thigh plus shin is 3.029 ft, the farthest bike_step_loose_feet lets a foot get from its hip.
  // Upper arm plus forearm is 2.05 ft, of which a thrown rider's arm tether uses 0.875, about 1.79
  // ft.
  m.limb_lengths[limb_upper_arm] = 0.9f;
  m.limb_lengths[limb_forearm] = 1.15f;
  m.limb_lengths[limb_thigh] = 1.328f;
  m.limb_lengths[limb_shin] = 1.701f;
  // Shared by pointer, not copied. The table has static storage, so the pointer stays valid in
  // copies of the row too.
  m.pose_table = shared_pose_table;
  return m;
}

// Four-stroke gearboxes shared by the model years of one maker.
#define GEARS_CRF {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, -1.0f}
#define GEARS_KXF {2.142857f, 1.785714f, 1.444444f, 1.2f, 1.052632f, -1.0f}
#define GEARS_RMZ {2.153846f, 1.764706f, 1.470588f, 1.238095f, 1.090909f, -1.0f}
#define GEARS_YZF {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, -1.0f}
// Expands to three arguments, for frame_mass, fork_mass and arm_mass in that order, so it must
// stand exactly where those fields begin.
#define FOUR_STROKE_MASSES 4.24f, 0.703125f, 0.504375f
#define TWO_STROKE_MASSES 3.65375f, 0.739688f, 0.541875f
// Downshift, upshift and limit speed. The wide gap leaves room for the drop in engine speed on a
// shift: with GEARS_CRF, going from first to second at 12500 rpm gives 12500 * 1.75 / 2.142857,
// about 10208 rpm, well above 8000.
#define FOUR_STROKE_SHIFTS 8000.0f, 12500.0f, 13250.0f

}  // namespace

// Row order matters to bike_model_choose, which takes the first match: cr125 for "125" and
// kx250f(2009) for "250f", because "crf250(2009)" does not contain "250f". The extern declaration
// in the header gives the table external linkage; a constexpr variable without it would be private
// to this source file. Names must be unique, or the later row can't be found.
constexpr bike_model bike_models[bike_model_count] = {
    make_row({"crf250(2009)", BIKE_FILES("crf250", "crf250"), 0, FOUR_STROKE_MASSES,
              3.166667f, 13.0f, 51.0f, GEARS_CRF, FOUR_STROKE_SHIFTS, full_crf250_2009}),
    make_row({"kx250f(2009)", BIKE_FILES("kx250f", "kx250f"), 0, FOUR_STROKE_MASSES,
              3.35f, 13.0f, 48.0f, GEARS_KXF, FOUR_STROKE_SHIFTS, full_kx250f_2009}),
    make_row({"rmz250(2009)", BIKE_FILES("rmz250", "rmz250"), 0, FOUR_STROKE_MASSES,
              3.210526f, 13.0f, 48.0f, GEARS_RMZ, FOUR_STROKE_SHIFTS, full_rmz250_2009}),
    make_row({"yz250f(2009)", BIKE_FILES("yz250f", "yz250f"), 0, FOUR_STROKE_MASSES,
              3.352941f, 13.0f, 48.0f, GEARS_YZF, FOUR_STROKE_SHIFTS, full_yz250f_2009}),
    make_row({"crf250(2008)", BIKE_FILES("crf250", "crf250"), 0, FOUR_STROKE_MASSES,
              3.166667f, 13.0f, 51.0f, GEARS_CRF, FOUR_STROKE_SHIFTS, full_crf250_2008}),
    make_row({"kx250f(2008)", BIKE_FILES("kx250f", "kx250f"), 0, FOUR_STROKE_MASSES,
              3.35f, 13.0f, 48.0f, GEARS_KXF, FOUR_STROKE_SHIFTS, full_kx250f_2008}),
    make_row({"rmz250(2008)", BIKE_FILES("rmz250", "rmz250"), 0, FOUR_STROKE_MASSES,
              3.210526f, 13.0f, 48.0f, GEARS_RMZ, FOUR_STROKE_SHIFTS, full_rmz250_2008}),
    make_row({"yz250f(2008)", BIKE_FILES("yz250f", "yz250f"), 0, FOUR_STROKE_MASSES,
              3.352941f, 13.0f, 48.0f, GEARS_YZF, FOUR_STROKE_SHIFTS, full_yz250f_2008}),
    make_row({"cr125", BIKE_FILES("cr125", "cr125"), 1, TWO_STROKE_MASSES, 3.15f, 13.0f, 52.0f,
              {2.357143f, 1.866667f, 1.578947f, 1.294118f, 1.133333f, -1.0f},
              9400.0f, 12000.0f, 12750.0f, full_cr125}),
    make_row({"kx125", BIKE_FILES("kx125", "kx125"), 1, TWO_STROKE_MASSES, 3.2f, 13.0f, 51.0f,
              {2.384615f, 1.857143f, 1.529412f, 1.294118f, 1.125f, 1.0f},
              9400.0f, 12000.0f, 12750.0f, full_kx125}),
    make_row({"rm125", BIKE_FILES("rm125", "rm125"), 1, TWO_STROKE_MASSES, 3.368421f, 12.0f, 50.0f,
              {2.071429f, 1.6875f, 1.444444f, 1.2f, 1.052632f, 0.95f},
              9400.0f, 12000.0f, 13750.0f, full_rm125}),
    make_row({"yz125", BIKE_FILES("yz125", "yz125"), 1, TWO_STROKE_MASSES, 3.368421f, 13.0f, 48.0f,
              {2.384615f, 1.933333f, 1.588235f, 1.352941f, 1.2f, 1.095238f},
              9400.0f, 12000.0f, 12750.0f, full_yz125}),
    make_row({"125sx", BIKE_FILES("125sx", "125sx"), 1, TWO_STROKE_MASSES, 3.043478f, 13.0f, 50.0f,
              {2.461539f, 2.0f, 1.647059f, 1.4f, 1.210526f, 1.090909f},
              9400.0f, 12000.0f, 12750.0f, full_125sx}),
    make_row({"crf250(2007)", BIKE_FILES("crf250", "crf250"), 0, FOUR_STROKE_MASSES,
              3.166667f, 13.0f, 51.0f, GEARS_CRF, FOUR_STROKE_SHIFTS, full_crf250_2007}),
    make_row({"kx250f(2007)", BIKE_FILES("kx250f", "kx250f"), 0, FOUR_STROKE_MASSES,
              3.35f, 13.0f, 48.0f, GEARS_KXF, FOUR_STROKE_SHIFTS, full_kx250f_2007}),
    make_row({"rmz250(2007)", BIKE_FILES("rmz250", "rmz250"), 0, FOUR_STROKE_MASSES,
              3.210526f, 13.0f, 48.0f, GEARS_RMZ, FOUR_STROKE_SHIFTS, full_rmz250_2007}),
    make_row({"yz250f(2007)", BIKE_FILES("yz250f", "yz250f"), 0, FOUR_STROKE_MASSES,
              3.352941f, 13.0f, 48.0f, GEARS_YZF, FOUR_STROKE_SHIFTS, full_yz250f_2007}),
    make_row({"yz250f_se(2006)", BIKE_FILES("yz250f", "yz250f_se"), 0, FOUR_STROKE_MASSES,
              3.352941f, 13.0f, 48.0f, GEARS_YZF, FOUR_STROKE_SHIFTS, full_yz250f_se_2006}),
};

// Each old name has no year and maps to the 2008 row. A new name must match a table name exactly,
// as nothing here checks it.
constexpr bike_legacy_name bike_model_legacy_names[bike_legacy_name_count] = {
    {"crf250", "crf250(2008)"},
    {"kx250f", "kx250f(2008)"},
    {"rmz250", "rmz250(2008)"},
    {"yz250f", "yz250f(2008)"},
};

// Scans the table with a case-sensitive comparison of the whole name, so "crf250" alone finds
// nothing. The result points into the constant table: it needs no release and stays valid for the
// whole run.
const bike_model* bike_model_find(const char* name) {
  // strcmp may not be given null, so a missing name counts as not found.
  if (!name) return nullptr;
  for (const bike_model& m : bike_models)
    if (strcmp(m.name, name) == 0) return &m;
  return nullptr;
}

// Makes one pass with no chaining. The result is either a string of the table or the caller's own
// pointer, null included, so in the second case it lives no longer than the argument. A name that
// no row has also comes back unchanged.
const char* bike_model_current_name(const char* name) {
  if (!name) return name;
  for (const bike_legacy_name& l : bike_model_legacy_names)
    if (strcmp(l.old_name, name) == 0) return l.new_name;
  return name;
}

// Legacy names are not translated here; pass them through bike_model_current_name first. Given
// "crf250" directly, the exact look-up fails, the name lacks "125", and the result is kx250f(2009)
// with a console message, whereas the translated name finds crf250(2008).
const bike_model* bike_model_choose(const char* name) {
  // Gives strstr and snprintf a valid string when the name is null.
  const char* requested = name ? name : "";
  const bike_model* m = bike_model_find(requested);
  if (m) return m;
  // A request such as "xr125" falls back to cr125, while one without "125" gets a 250 four-stroke.
  const char* pattern = strstr(requested, "125") ? "125" : "250f";
  for (const bike_model& row : bike_models) {
    if (strstr(row.name, pattern)) {
      m = &row;
      break;
    }
  }
  // With the present rows both patterns find a match. This keeps the result non-null if the table
  // changes.
  if (!m) m = &bike_models[0];
  // The fixed text takes 43 characters and each name is cut to 20, so with the terminator at most
  // 84 bytes are needed.
  char message[96];
  snprintf(message, sizeof message, "bike info for '%.20s' not found using '%.20s' instead",
           requested, m->name);
  console_print(message);
  return m;
}

// Picks the nearest point of both curves and blends between them by throttle. For crf250(2009) at
// 8600 rpm and half throttle, x is 17.7, so point 17 gives -7 closed and 20.39 full, and the
// result is -7 + 27.39 * 0.5 = 6.695. The model must not be null.
float bike_model_torque(const bike_model* model, float rpm, float throttle) {
  // Points are 500 rpm apart, so 0.002 turns rpm into a point number, and adding 0.5 makes the
  // later truncation round to the nearest.
  float x = rpm * 0.002f + 0.5f;
  int i = 0;
  // Both bounds are tested before the cast, because converting a float that does not fit an int is
  // undefined. From about 24250 rpm upward, infinity included, the last point is used.
  if (x >= (float)(bike_torque_points - 1)) i = bike_torque_points - 1;
  else if (x >= 0.0f) i = (int)x;  // NaN and negative speeds use point 0
  // Written as a negated test so that NaN, which fails all ordered comparisons, also becomes 0.
  if (!(throttle >= 0.0f)) throttle = 0.0f;
  if (throttle > 1.0f) throttle = 1.0f;
  float closed = model->closed_throttle_torque[i];
  return closed + (model->full_throttle_torque[i] - closed) * throttle;
}
