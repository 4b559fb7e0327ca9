// The bike model table: the values each row carries, the look-up and fall-back rules,
// legacy names, the torque look-up and the shape of every torque curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bike/bike_model.h"
#include "game/util.h"

namespace {

// One expected row of the model table. The rows below fill it by position, so a field added or
// moved here shifts the values after it in each initialiser. Only columns that may differ between
// models belong here; values common to the whole table are checked in
// SharedGeometryMassesAndSuspension.
struct row_expect {
  const char* name;
  int two_stroke;
  float frame_mass, fork_mass, arm_mass, primary, front, rear;
  // First gear is at index 0. A value of -1 marks a gear the gearbox lacks, so a five-speed box
  // still fills six slots.
  float gears[6];
  float down, up, limit;
  const char* frame_mesh;
  const char* bike_texture;
};

// Row i is compared with bike_models[i], so this order must match the table's. A surplus row does
// not compile, while a forgotten one leaves a null name at the end, which fails the name and
// look-up checks.
const row_expect rows[bike_model_count] = {
    {"crf250(2009)", 0, 4.24f, 0.703125f, 0.504375f, 3.166667f, 13, 51, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, -1}, 8000, 12500, 13250, "@crf250_frame.ym", "@crf250.png"},
    {"kx250f(2009)", 0, 4.24f, 0.703125f, 0.504375f, 3.35f, 13, 48, {2.142857f, 1.785714f, 1.444444f, 1.2f, 1.052632f, -1}, 8000, 12500, 13250, "@kx250f_frame.ym", "@kx250f.png"},
    {"rmz250(2009)", 0, 4.24f, 0.703125f, 0.504375f, 3.210526f, 13, 48, {2.153846f, 1.764706f, 1.470588f, 1.238095f, 1.090909f, -1}, 8000, 12500, 13250, "@rmz250_frame.ym", "@rmz250.png"},
    {"yz250f(2009)", 0, 4.24f, 0.703125f, 0.504375f, 3.352941f, 13, 48, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, -1}, 8000, 12500, 13250, "@yz250f_frame.ym", "@yz250f.png"},
    {"crf250(2008)", 0, 4.24f, 0.703125f, 0.504375f, 3.166667f, 13, 51, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, -1}, 8000, 12500, 13250, "@crf250_frame.ym", "@crf250.png"},
    {"kx250f(2008)", 0, 4.24f, 0.703125f, 0.504375f, 3.35f, 13, 48, {2.142857f, 1.785714f, 1.444444f, 1.2f, 1.052632f, -1}, 8000, 12500, 13250, "@kx250f_frame.ym", "@kx250f.png"},
    {"rmz250(2008)", 0, 4.24f, 0.703125f, 0.504375f, 3.210526f, 13, 48, {2.153846f, 1.764706f, 1.470588f, 1.238095f, 1.090909f, -1}, 8000, 12500, 13250, "@rmz250_frame.ym", "@rmz250.png"},
    {"yz250f(2008)", 0, 4.24f, 0.703125f, 0.504375f, 3.352941f, 13, 48, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, -1}, 8000, 12500, 13250, "@yz250f_frame.ym", "@yz250f.png"},
    {"cr125", 1, 3.65375f, 0.739688f, 0.541875f, 3.15f, 13, 52, {2.357143f, 1.866667f, 1.578947f, 1.294118f, 1.133333f, -1}, 9400, 12000, 12750, "@cr125_frame.ym", "@cr125.png"},
    {"kx125", 1, 3.65375f, 0.739688f, 0.541875f, 3.2f, 13, 51, {2.384615f, 1.857143f, 1.529412f, 1.294118f, 1.125f, 1.0f}, 9400, 12000, 12750, "@kx125_frame.ym", "@kx125.png"},
    {"rm125", 1, 3.65375f, 0.739688f, 0.541875f, 3.368421f, 12, 50, {2.071429f, 1.6875f, 1.444444f, 1.2f, 1.052632f, 0.95f}, 9400, 12000, 13750, "@rm125_frame.ym", "@rm125.png"},
    {"yz125", 1, 3.65375f, 0.739688f, 0.541875f, 3.368421f, 13, 48, {2.384615f, 1.933333f, 1.588235f, 1.352941f, 1.2f, 1.095238f}, 9400, 12000, 12750, "@yz125_frame.ym", "@yz125.png"},
    {"125sx", 1, 3.65375f, 0.739688f, 0.541875f, 3.043478f, 13, 50, {2.461539f, 2.0f, 1.647059f, 1.4f, 1.210526f, 1.090909f}, 9400, 12000, 12750, "@125sx_frame.ym", "@125sx.png"},
    {"crf250(2007)", 0, 4.24f, 0.703125f, 0.504375f, 3.166667f, 13, 51, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, -1}, 8000, 12500, 13250, "@crf250_frame.ym", "@crf250.png"},
    {"kx250f(2007)", 0, 4.24f, 0.703125f, 0.504375f, 3.35f, 13, 48, {2.142857f, 1.785714f, 1.444444f, 1.2f, 1.052632f, -1}, 8000, 12500, 13250, "@kx250f_frame.ym", "@kx250f.png"},
    {"rmz250(2007)", 0, 4.24f, 0.703125f, 0.504375f, 3.210526f, 13, 48, {2.153846f, 1.764706f, 1.470588f, 1.238095f, 1.090909f, -1}, 8000, 12500, 13250, "@rmz250_frame.ym", "@rmz250.png"},
    {"yz250f(2007)", 0, 4.24f, 0.703125f, 0.504375f, 3.352941f, 13, 48, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, -1}, 8000, 12500, 13250, "@yz250f_frame.ym", "@yz250f.png"},
    {"yz250f_se(2006)", 0, 4.24f, 0.703125f, 0.504375f, 3.352941f, 13, 48, {2.142857f, 1.75f, 1.45f, 1.227273f, 1.041667f, -1}, 8000, 12500, 13250, "@yz250f_frame.ym", "@yz250f_se.png"},
};

// Captures what the bike code prints to the console.
std::vector<std::string> console_lines_seen;

// Reads three floats from v, so the caller must pass at least that many. A failure is reported at
// a line in this helper, and it is the caller's SCOPED_TRACE that tells which model was being
// checked.
void expect_vec(const float* v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v[0], x);
  EXPECT_FLOAT_EQ(v[1], y);
  EXPECT_FLOAT_EQ(v[2], z);
}

}  // namespace

// Walks both tables by the same index, so two swapped models fail on their names even if the rest
// of their columns agree.
TEST(BikeModelTable, EveryRowInTableOrderWithItsOwnColumns) {
  for (int i = 0; i < bike_model_count; i++) {
    const bike_model& m = bike_models[i];
    const row_expect& e = rows[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(m.name, e.name);
    EXPECT_EQ(m.two_stroke, e.two_stroke);
    EXPECT_FLOAT_EQ(m.frame_mass, e.frame_mass);
    EXPECT_FLOAT_EQ(m.fork_mass, e.fork_mass);
    EXPECT_FLOAT_EQ(m.swingarm_arm_mass, e.arm_mass);
    EXPECT_FLOAT_EQ(m.primary_ratio, e.primary);
    EXPECT_FLOAT_EQ(m.countershaft_teeth, e.front);
    EXPECT_FLOAT_EQ(m.rear_sprocket_teeth, e.rear);
    for (int g = 0; g < 6; g++) EXPECT_FLOAT_EQ(m.gear_ratios[g], e.gears[g]) << "gear " << g + 1;
    EXPECT_FLOAT_EQ(m.downshift_rpm, e.down);
    EXPECT_FLOAT_EQ(m.upshift_rpm, e.up);
    EXPECT_FLOAT_EQ(m.rev_limit_rpm, e.limit);
    EXPECT_STREQ(m.files[bike_file_frame_mesh], e.frame_mesh);
    EXPECT_STREQ(m.files[bike_file_bike_texture], e.bike_texture);
    // Compares addresses, not contents: the look-up has to return the table's own entry. This also
    // rules out duplicate names, because one search result cannot equal the addresses of two rows.
    EXPECT_EQ(bike_model_find(e.name), &m);
  }
}

// The numbers are written once and must hold for each model in the table. A new model with, say, a
// different fork travel fails here, and that column then has to move into row_expect.
TEST(BikeModelTable, SharedGeometryMassesAndSuspension) {
  for (const bike_model& m : bike_models) {
    SCOPED_TRACE(m.name);
    expect_vec(m.front_wheel_centre, 0, 1.09f, 1.11f);
    EXPECT_FLOAT_EQ(m.front_ring_radius, 0.8333333f);
    EXPECT_FLOAT_EQ(m.front_section_radius, 0.3333333f);
    EXPECT_FLOAT_EQ(m.front_tyre_mass, 0.40625f);
    EXPECT_FLOAT_EQ(m.front_hub_radius, 0.5f);
    EXPECT_FLOAT_EQ(m.front_hub_mass, 0.15625f);
    expect_vec(m.rear_wheel_centre, 0, 1.04f, 6.0f);
    EXPECT_FLOAT_EQ(m.rear_ring_radius, 0.75f);
    EXPECT_FLOAT_EQ(m.rear_tyre_mass, 0.46875f);
    EXPECT_FLOAT_EQ(m.rear_hub_mass, 0.3125f);
    expect_vec(m.frame_centre, 0, 1.98f, 3.6f);
    expect_vec(m.frame_box, 0.8333333f, 1.6666666f, 1.6666666f);
    expect_vec(m.upper_fork_centre, 0, 2.9f, 2.16f);
    expect_vec(m.swingarm_centre, 0, 1.34f, 4.99f);
    expect_vec(m.swingarm_pivot, 0, 1.58f, 4.17f);
    expect_vec(m.lower_fork_centre, 0, 1.77f, 1.59f);
    EXPECT_FLOAT_EQ(m.fork_leg_spacing, 0.8333333f);
    EXPECT_FLOAT_EQ(m.fork_length, 3.0f);
    EXPECT_FLOAT_EQ(m.fork_spring_range[0], 510.696411f);
    EXPECT_FLOAT_EQ(m.fork_spring_range[1], 698.847717f);
    // Only the upper end of the preload range is checked, here and for the shock below.
    EXPECT_FLOAT_EQ(m.fork_preload_range[1], 0.0833333f);
    // This pair runs downwards, from 0.4166667 to 0.25, while the spring ranges rise from element
    // 0 to element 1. Code that takes element 0 for the minimum would be wrong for the air gap.
    EXPECT_FLOAT_EQ(m.fork_air_gap_range[0], 0.4166667f);
    EXPECT_FLOAT_EQ(m.fork_air_gap_range[1], 0.25f);
    EXPECT_FLOAT_EQ(m.fork_compression_damping, 60);
    EXPECT_FLOAT_EQ(m.fork_rebound_damping, 30);
    EXPECT_FLOAT_EQ(m.fork_travel, 1.0f);
    EXPECT_FLOAT_EQ(m.shock_spring_range[0], 2217.49756f);
    EXPECT_FLOAT_EQ(m.shock_spring_range[1], 4031.81396f);
    EXPECT_FLOAT_EQ(m.shock_preload_range[1], 0.0275f);
    EXPECT_FLOAT_EQ(m.shock_compression_damping, 800);
    EXPECT_FLOAT_EQ(m.shock_rebound_damping, 600);
    EXPECT_FLOAT_EQ(m.swingarm_travel, 0.55f);
    EXPECT_FLOAT_EQ(m.shock_ratio_top, 0.6153846f);
    EXPECT_FLOAT_EQ(m.shock_ratio_bottom, 0.6153846f);
    EXPECT_FLOAT_EQ(m.engine_inertia, 0.0048828125f);
    expect_vec(m.rider_slide_direction, 0, 0.0833333f, 0.0833333f);
    expect_vec(m.rider_centre, 0, 4.5f, 4.12f);
    EXPECT_FLOAT_EQ(m.rider_slide_range[0], -0.6666667f);
    EXPECT_FLOAT_EQ(m.rider_slide_range[1], 0.5f);
    EXPECT_FLOAT_EQ(m.rider_mass, 4.6875f);
    expect_vec(m.rider_points[rider_point_head], 0, 0.808383f, -0.9433694f);
    // Left-hand points have negative x and right-hand ones positive x. Sampling both sides catches
    // a swap of left and right, or a shift in the order of the point indices.
    expect_vec(m.rider_points[rider_point_left_shoulder], -0.556f, 0.5803751f, -0.6545141f);
    expect_vec(m.rider_points[rider_point_right_hip], 0.269f, -0.5708867f, 0.6706067f);
    expect_vec(m.rider_points[rider_point_left_grip], -1.097f, 1.145f, 0.753f);
    expect_vec(m.rider_points[rider_point_right_peg], 0.6f, -0.557f, 0.584f);
    EXPECT_FLOAT_EQ(m.limb_lengths[limb_upper_arm], 0.9f);
    EXPECT_FLOAT_EQ(m.limb_lengths[limb_forearm], 1.15f);
    EXPECT_FLOAT_EQ(m.limb_lengths[limb_thigh], 1.328f);
    EXPECT_FLOAT_EQ(m.limb_lengths[limb_shin], 1.701f);
    // The next two checks read through this pointer, so a null has to end the test here. The
    // models after the failing one are then not checked.
    ASSERT_NE(m.pose_table, nullptr);
    expect_vec(m.pose_table[0], -1.456f, 0.875f, 0.01f);
    expect_vec(m.pose_table[8], 0, -0.88f, 0.01f);
  }
}

TEST(BikeModelTable, DataFileNamesOfAFourStrokeAndTheSpecialEdition) {
  // The position in this list is the file index, so the names must stand in the order of the
  // bike_file constants. A constant inserted in the middle shifts the names behind it and fails
  // from that index on.
  const char* crf[bike_file_count] = {
      "@crf250_frame.ym", "@generic_frame.shp", "@crf250.png", "@crf250_fork_upper.ym",
      "@generic_fork_upper.shp", "@crf250_fork_lower.ym", "@generic_fork_lower.shp",
      "@crf250_swingarm.ym", "@generic_swingarm.shp", "@front_wheel.ym", "@front_wheel.shp",
      "@rear_wheel.ym", "@rear_wheel.shp", "@wheels.png", "@rider_head.ym", "@rider_head.png",
      "@rider_body.ym", "@rider_body_fp.ym", "@generic_rider.shp", "@rider_body.png",
      "@crf250_side_plates.ym", "@crf250_front_plate.ym", "@rider_plate.ym"};
  const bike_model* m = bike_model_find("crf250(2009)");
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < bike_file_count; i++) EXPECT_STREQ(m->files[i], crf[i]) << i;
  // The special edition has no meshes under its own name among the files checked: swingarm and
  // side plates are those of the yz250f, and only the bike texture differs.
  const bike_model* se = bike_model_find("yz250f_se(2006)");
  ASSERT_NE(se, nullptr);
  EXPECT_STREQ(se->files[bike_file_swingarm_mesh], "@yz250f_swingarm.ym");
  EXPECT_STREQ(se->files[bike_file_side_plates_mesh], "@yz250f_side_plates.ym");
  EXPECT_STREQ(se->files[bike_file_bike_texture], "@yz250f_se.png");
}

// A difference in case, a trailing space, an empty name and a null pointer must each give null.
// The null case means the pointer has to be tested before any string comparison.
TEST(BikeModelTable, FindIsExactAndCaseSensitive) {
  EXPECT_EQ(bike_model_find("CR125"), nullptr);
  EXPECT_EQ(bike_model_find("cr125 "), nullptr);
  EXPECT_EQ(bike_model_find(""), nullptr);
  EXPECT_EQ(bike_model_find(nullptr), nullptr);
  // Without one name that is found, a look-up that returned null for everything would pass this
  // test.
  EXPECT_NE(bike_model_find("125sx"), nullptr);
}

// The bare names are not rows themselves, so a caller holding an old name has to translate it with
// bike_model_current_name before the look-up.
TEST(BikeModelTable, LegacyNamesMapToThe2008Rows) {
  const char* pairs[4][2] = {{"crf250", "crf250(2008)"},
                             {"kx250f", "kx250f(2008)"},
                             {"rmz250", "rmz250(2008)"},
                             {"yz250f", "yz250f(2008)"}};
  for (int i = 0; i < 4; i++) {
    EXPECT_STREQ(bike_model_legacy_names[i].old_name, pairs[i][0]);
    EXPECT_STREQ(bike_model_legacy_names[i].new_name, pairs[i][1]);
    EXPECT_STREQ(bike_model_current_name(pairs[i][0]), pairs[i][1]);
    // Guards against an alias whose target has been renamed or dropped from the table.
    EXPECT_NE(bike_model_find(bike_model_current_name(pairs[i][0])), nullptr);
  }
  // A name without an alias comes back unchanged, even a bare one such as cr125, which is a row of
  // its own. Callers can therefore pass any name through without first testing whether it is old.
  EXPECT_STREQ(bike_model_current_name("cr125"), "cr125");
  EXPECT_STREQ(bike_model_current_name("crf250(2009)"), "crf250(2009)");
}

TEST(BikeModelChoice, FallBackRuleAndItsMessage) {
  struct fall_back_case {
    const char* requested;
    const char* chosen;
    const char* message;  // null: no message
  };
  // The choice does not translate old names: crf250 falls back to kx250f(2009), not to
  // crf250(2008). An unknown name ending in 125 gets the cr125. The message shows at most 20
  // characters of the request, and the percent signs in the last case must be printed as text,
  // never used as a format.
  const fall_back_case cases[] = {
      {"cr125", "cr125", nullptr},
      {"yz250f_se(2006)", "yz250f_se(2006)", nullptr},
      {"some125", "cr125", "bike info for 'some125' not found using 'cr125' instead"},
      {"crf250", "kx250f(2009)", "bike info for 'crf250' not found using 'kx250f(2009)' instead"},
      {"", "kx250f(2009)", "bike info for '' not found using 'kx250f(2009)' instead"},
      {"a-name-longer-than-twenty-characters", "kx250f(2009)",
       "bike info for 'a-name-longer-than-t' not found using 'kx250f(2009)' instead"},
      {"%s%n%x", "kx250f(2009)", "bike info for '%s%n%x' not found using 'kx250f(2009)' instead"},
  };
  for (const fall_back_case& c : cases) {
    SCOPED_TRACE(c.requested);
    int before = console_ring.write_index;
    const bike_model* m = bike_model_choose(c.requested);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, c.chosen);
    // The write index points at the next free slot, so the newest line is the one before it.
    // Adding console_lines first keeps the sum from going negative: at index 0 it gives
    // console_lines - 1, the last slot of the ring.
    int last = (console_ring.write_index + console_lines - 1) % console_lines;
    if (c.message) {
      EXPECT_NE(console_ring.write_index, before);
      EXPECT_STREQ(console_ring.lines[last], c.message);
    } else {
      // An unmoved index shows that a successful look-up prints nothing.
      EXPECT_EQ(console_ring.write_index, before);
    }
  }
}

// Table points lie 500 rpm apart and the nearest one is used: 8400 / 500 + 0.5 = 17.3 gives point
// 17. The index is held within 0 to 49. Only the throttle interpolates, from the closed curve to
// the full one, so a quarter throttle at the last point gives -23 + 12 * 0.25 = -20.
TEST(BikeModelTorque, NearestPointAtTheTableEdges) {
  const bike_model* m = bike_model_find("crf250(2009)");
  ASSERT_NE(m, nullptr);
  struct torque_case {
    float rpm, throttle, expected;
  };
  const torque_case cases[] = {
      {0, 1, 5.0f},              // point 0, full throttle
      {0, 0, 2.0f},              // point 0, closed
      {0, 0.5f, 3.5f},           // halfway between the curves
      {249, 1, 5.0f},            // rounds down to point 0
      {250, 1, 5.0f},            // 0.5 + 0.5 = point 1
      {8400, 1, 20.39f},         // nearest point 17 (8500), no interpolation
      {8749, 0, -7.0f},          // point 17 closed
      {8750, 1, 20.23f},         // point 18
      {14000, 1, 0.0f},          // the engine stops pulling
      {24500, 1, -11.0f},        // point 49
      {24750, 1, -11.0f},        // would round to 50: point 49
      {24750, 0, -23.0f},
      {100000, 0.25f, -23.0f + 12.0f * 0.25f},
      {-500, 1, 5.0f},           // below the table: point 0
      {NAN, 1, 5.0f},            // not a number: point 0, never NaN out
      {3000, NAN, -2.0f},        // throttle not a number counts as closed
  };
  for (const torque_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rpm << " rpm, throttle " << c.throttle);
    float t = bike_model_torque(m, c.rpm, c.throttle);
    EXPECT_FALSE(std::isnan(t));
    EXPECT_NEAR(t, c.expected, 1e-5f);
  }
}

// Both engine kinds begin with 2, 1, 0, 0 and end at -23. They differ only between points 4 and
// 21, since the two formulas below give the same values from point 22 on.
TEST(BikeModelTorque, ClosedThrottleCurves) {
  for (const bike_model& m : bike_models) {
    SCOPED_TRACE(m.name);
    const float* c = m.closed_throttle_torque;
    EXPECT_EQ(c[0], 2.0f);
    EXPECT_EQ(c[1], 1.0f);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_EQ(c[3], 0.0f);
    EXPECT_EQ(c[48], -23.0f);
    EXPECT_EQ(c[49], -23.0f);
    if (m.two_stroke) {
      const float start[22] = {2, 1, 0, 0, -1, -1.2f, -1.4f, -1.6f, -1.8f, -2, -2.25f,
                               -2.5f, -2.75f, -3, -3.33f, -3.67f, -4, -5, -6, -7, -8, -9};
      for (int i = 0; i < 22; i++) EXPECT_FLOAT_EQ(c[i], start[i]) << i;
      // Integer division gives each value to two neighbouring points: 22 and 23 are -10, 48 and 49
      // are -23. Whole numbers this small are exact in a float, so plain equality is enough.
      for (int i = 22; i < 50; i++) EXPECT_EQ(c[i], -(float)(10 + (i - 22) / 2)) << i;
    } else {
      // Points 4 and 5 are -1, and each following pair is one lower. At point 17 this gives -(1 +
      // 13 / 2) = -7, the closed-throttle value the look-up test expects at 8749 rpm.
      for (int i = 4; i < 50; i++) EXPECT_EQ(c[i], -(float)(1 + (i - 4) / 2)) << i;
    }
  }
}

TEST(BikeModelTorque, StatedFullThrottlePoints) {
  const float crf[] = {6.4f, 7.9f, 9.4f, 10.8f, 12.3f, 13.8f, 15.3f, 16.3f, 17.76f, 19.1f, 19.9f, 20.27f,
                       20.39f, 20.23f, 19.99f, 19.21f, 18.69f, 18.23f, 17.21f, 16.61f, 15.92f, 15.21f, 13.97f};
  const float cr[] = {5.7f, 6.4f, 7.2f, 7.9f, 8.6f, 9.453804f, 10.217747f, 10.329156f, 10.66583f,
                      11.404588f, 12.465015f, 13.261586f, 14.149811f, 14.764274f, 15.811625f, 15.966424f,
                      15.9064f, 15.756339f, 15.116952f, 12.736374f, 2.100845f};
  const bike_model* a = bike_model_find("crf250(2009)");
  const bike_model* b = bike_model_find("cr125");
  // The lists start at point 5, or 2500 rpm, because the points before it are the flat 5 that the
  // shape test checks. The 23 values end at point 27, so the zero at point 28 means no pull at
  // 14000 rpm.
  for (int i = 0; i < 23; i++) EXPECT_FLOAT_EQ(a->full_throttle_torque[5 + i], crf[i]) << 5 + i;
  EXPECT_EQ(a->full_throttle_torque[28], 0.0f);
  EXPECT_EQ(a->full_throttle_torque[29], -1.0f);
  for (int i = 0; i < 21; i++) EXPECT_FLOAT_EQ(b->full_throttle_torque[5 + i], cr[i]) << 5 + i;
  // This curve has two zeros where the crf250 has one. It reaches zero earlier, at 13000 rpm, and
  // the second zero fills the gap until the negative tail begins at point 28.
  EXPECT_EQ(b->full_throttle_torque[26], 0.0f);
  EXPECT_EQ(b->full_throttle_torque[27], 0.0f);
  EXPECT_EQ(b->full_throttle_torque[28], -1.0f);
}

// Every full-throttle curve: 5 up to point 4, a strict rise to one peak of 14..21,
// a strict fall to 0 a little (at most 1000 rpm) above the rev limit, a few zeros at
// most, then the tail -1 (-1), -2, -2 ... -11, -11 ending at points 48 and 49.
TEST(BikeModelTorque, EveryFullThrottleCurveFollowsTheShapeRules) {
  for (const bike_model& m : bike_models) {
    SCOPED_TRACE(m.name);
    const float* c = m.full_throttle_torque;
    for (int i = 0; i < 5; i++) EXPECT_EQ(c[i], 5.0f) << i;
    // The strict comparison keeps the first of several equal maxima. A flat top therefore fails
    // the fall check below, as the peak must be higher than the point after it.
    int peak = 4;
    for (int i = 5; i < 50; i++)
      if (c[i] > c[peak]) peak = i;
    EXPECT_GE(c[peak], 14.0f);
    EXPECT_LE(c[peak], 21.0f);
    for (int i = 4; i < peak; i++) EXPECT_LT(c[i], c[i + 1]) << "rise at " << i;
    int zero = peak;
    while (zero < 50 && c[zero] > 0.0f) zero++;
    // Stops before c[zero] is read past the end of a curve that never drops to zero.
    ASSERT_LT(zero, 50);
    for (int i = peak; i + 1 < zero; i++) EXPECT_GT(c[i], c[i + 1]) << "fall at " << i;
    // The search also stops at a negative value, so this makes sure the curve touches exactly 0
    // before going below it.
    EXPECT_EQ(c[zero], 0.0f);
    // For the crf250(2009) the first zero is point 28, or 14000 rpm, which is 750 above its limit
    // of 13250. For the cr125 it is point 26, or 13000 rpm, 250 above 12750.
    float zero_rpm = zero * 500.0f;
    EXPECT_GT(zero_rpm, m.rev_limit_rpm);
    EXPECT_LE(zero_rpm - m.rev_limit_rpm, 1000.0f);
    // The peak sits where an engine of its kind has it.
    if (m.two_stroke) {
      EXPECT_GE(peak * 500, 9000);
      EXPECT_LE(peak * 500, 11000);
    } else {
      EXPECT_GE(peak * 500, 7500);
      EXPECT_LE(peak * 500, 10000);
    }
    int last_zero = zero;
    while (last_zero + 1 < 50 && c[last_zero + 1] == 0.0f) last_zero++;
    EXPECT_LE(last_zero - zero, 1);
    // The tail is counted back from point 49, so its values do not depend on where the zeros end:
    // 49 and 48 give -11, 47 and 46 give -10, and 29 and 28 give -1.
    for (int i = last_zero + 1; i < 50; i++) EXPECT_EQ(c[i], -(float)(11 - (49 - i) / 2)) << i;
    // The formula alone would accept a tail that starts lower, such as -2 at point 30. Requiring
    // -1 first means the last zero must be point 27 or 28.
    EXPECT_EQ(c[last_zero + 1], -1.0f);
    EXPECT_EQ(c[48], -11.0f);
    EXPECT_EQ(c[49], -11.0f);
  }
}

TEST(BikeModelTorque, OneDistinctCurvePerRowExceptTheSpecialEdition) {
  // Vectors in the set compare element by element, so insertion fails only if a curve equals an
  // earlier one at every point.
  std::set<std::vector<float>> curves;
  for (const bike_model& m : bike_models) {
    // Left out because its curve repeats the yz250f(2007) exactly, which the loop at the end
    // confirms.
    if (strcmp(m.name, "yz250f_se(2006)") == 0) continue;
    std::vector<float> v(m.full_throttle_torque, m.full_throttle_torque + bike_torque_points);
    EXPECT_TRUE(curves.insert(v).second) << m.name << " repeats another row's curve";
  }
  const bike_model* se = bike_model_find("yz250f_se(2006)");
  const bike_model* y7 = bike_model_find("yz250f(2007)");
  for (int i = 0; i < bike_torque_points; i++) EXPECT_EQ(se->full_throttle_torque[i], y7->full_throttle_torque[i]);
}

TEST(BikeModelTable, SixthGearMissingOnEveryFourStrokeAndTheCr125) {
  for (const bike_model& m : bike_models) {
    // Written as not greater than zero, so 0 and NaN count as a missing gear as well as the -1 the
    // table uses.
    bool missing = !(m.gear_ratios[5] > 0.0f);
    bool expected = !m.two_stroke || strcmp(m.name, "cr125") == 0;
    EXPECT_EQ(missing, expected) << m.name;
  }
}
