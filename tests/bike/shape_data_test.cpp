// The shipped collision shapes: every bike-part shape a model names loads, fits the
// model's geometry, and touches no other part of the same bike in the rest pose; the
// rider's shape covers head, torso, hips, knees and hands; the start gate fits its lane.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bike/bike_model.h"
#include "bike/shape.h"

namespace {

// Loads the shape files under KV_DATA_DIR and measures them against the figures in bike_models.
// data_shape drops the first character of the name without looking at it, so it must be given an
// "@" name. Sphere coordinates are relative to their own part's centre, so the tests add rest
// centres before comparing different parts. The first test covers every model, while the wheel and
// rider tests look at bike_models[0] only; the start gate is measured by itself.
const shape* data_shape(const char* at_name) {
  std::string path = std::string(KV_DATA_DIR) + "/" + (at_name + 1);  // without "@"
  return shape_load(path.c_str());
}

// Pairs an index into a model's files with a function that returns the same part's rest centre.
// The lambdas capture nothing, which lets them convert to plain function pointers.
struct part {
  int file;
  const float* (*rest)(const bike_model&);
};

// The test below counts these entries with a literal 7 in its array and loops, so a new part has
// to be added there too.
const part parts[] = {
    {bike_file_frame_shape, [](const bike_model& m) { return m.frame_centre; }},
    {bike_file_front_wheel_shape, [](const bike_model& m) { return m.front_wheel_centre; }},
    {bike_file_rear_wheel_shape, [](const bike_model& m) { return m.rear_wheel_centre; }},
    {bike_file_fork_upper_shape, [](const bike_model& m) { return m.upper_fork_centre; }},
    {bike_file_fork_lower_shape, [](const bike_model& m) { return m.lower_fork_centre; }},
    {bike_file_swingarm_shape, [](const bike_model& m) { return m.swingarm_centre; }},
    {bike_file_rider_shape, [](const bike_model& m) { return m.rider_centre; }},
};

}  // namespace

TEST(ShapeData, EveryModelsPartsLoadAndDoNotTouchAtRest) {
  for (const bike_model& m : bike_models) {
    SCOPED_TRACE(m.name);
    const shape* shapes[7];
    for (int i = 0; i < 7; i++) {
      shapes[i] = data_shape(m.files[parts[i].file]);
      // Has to be an ASSERT, since the loops below dereference all seven shapes.
      ASSERT_NE(shapes[i], nullptr) << m.files[parts[i].file] << " in " << KV_DATA_DIR;
      EXPECT_GT(shapes[i]->count, 0);
    }
    for (int a = 0; a < 7; a++) {
      // Starting at a + 1 takes each of the 21 pairs once and never compares a part with itself.
      for (int b = a + 1; b < 7; b++) {
        const float* pa = parts[a].rest(m);
        const float* pb = parts[b].rest(m);
        for (int i = 0; i < shapes[a]->count; i++) {
          for (int j = 0; j < shapes[b]->count; j++) {
            const shape_sphere& s = shapes[a]->spheres[i];
            const shape_sphere& t = shapes[b]->spheres[j];
            float dx = pa[0] + s.x - pb[0] - t.x, dy = pa[1] + s.y - pb[1] - t.y, dz = pa[2] + s.z - pb[2] - t.z;
            float reach = s.radius + t.radius;
            // Comparing squares avoids a root. Radii of 0.5 and 0.7 need a squared distance of at
            // least 1.44; exactly equal still passes.
            EXPECT_GE(dx * dx + dy * dy + dz * dz, reach * reach)
                << m.files[parts[a].file] << " sphere " << i << " touches " << m.files[parts[b].file] << " sphere " << j;
          }
        }
      }
    }
  }
}

TEST(ShapeData, WheelShapesStayInsideTheirTyres) {
  const bike_model& m = bike_models[0];
  const shape* front = data_shape(m.files[bike_file_front_wheel_shape]);
  const shape* rear = data_shape(m.files[bike_file_rear_wheel_shape]);
  ASSERT_NE(front, nullptr);
  ASSERT_NE(rear, nullptr);
  // A tyre's outer radius is the ring radius plus the section radius; 1e-4 allows for rounding.
  EXPECT_LE(shape_get_radius(front), m.front_ring_radius + m.front_section_radius + 1e-4f);
  EXPECT_LE(shape_get_radius(rear), m.rear_ring_radius + m.rear_section_radius + 1e-4f);
  // The lower bound keeps a tiny shape from passing as a wheel.
  EXPECT_GE(shape_get_radius(front), m.front_ring_radius);
}

TEST(ShapeData, TheRiderHasHeadTorsoHipsKneesAndHands) {
  const bike_model& m = bike_models[0];
  const shape* rider = data_shape(m.files[bike_file_rider_shape]);
  ASSERT_NE(rider, nullptr);
  // True if a sphere contains the point, given relative to the rider's centre. Slack would widen
  // each radius; the calls here pass 0.
  auto covers = [&](float x, float y, float z, float slack) {
    for (int i = 0; i < rider->count; i++) {
      const shape_sphere& s = rider->spheres[i];
      float d = sqrtf((s.x - x) * (s.x - x) + (s.y - y) * (s.y - y) + (s.z - z) * (s.z - z));
      if (d <= s.radius + slack) return true;
    }
    return false;
  };
  // These points do not share one origin: head and hips are relative to the rider, grips to the
  // upper fork and pegs to the frame.
  const float(*p)[3] = m.rider_points;
  EXPECT_TRUE(covers(p[rider_point_head][0], p[rider_point_head][1], p[rider_point_head][2], 0)) << "head";
  EXPECT_TRUE(covers(0, 0, 0, 0)) << "torso";
  EXPECT_TRUE(covers(p[rider_point_left_hip][0], p[rider_point_left_hip][1], p[rider_point_left_hip][2], 0)) << "hips";
  EXPECT_TRUE(covers(p[rider_point_right_hip][0], p[rider_point_right_hip][1], p[rider_point_right_hip][2], 0)) << "hips";
  // Side 1 relies on the right grip following the left one in the point numbering.
  for (int side = 0; side < 2; side++) {
    // The grips are upper-fork points: the hands hold them.
    float gx = m.upper_fork_centre[0] + p[rider_point_left_grip + side][0] - m.rider_centre[0];
    // Adding the fork's centre gives the position on the bike; subtracting the rider's centre
    // makes it relative to the rider.
    float gy = m.upper_fork_centre[1] + p[rider_point_left_grip + side][1] - m.rider_centre[1];
    float gz = m.upper_fork_centre[2] + p[rider_point_left_grip + side][2] - m.rider_centre[2];
    EXPECT_TRUE(covers(gx, gy, gz, 0)) << "hand " << side;
  }
  // Knees: something between the hips and the pegs, out to the side.
  int knees = 0;
  for (int i = 0; i < rider->count; i++) {
    const shape_sphere& s = rider->spheres[i];
    float peg_y = m.frame_centre[1] + p[rider_point_left_peg][1] - m.rider_centre[1];
    // Tests sphere centres: more than 0.3 below the hip, above the peg and more than 0.3 off the
    // middle.
    if (s.y < p[rider_point_left_hip][1] - 0.3f && s.y > peg_y && fabsf(s.x) > 0.3f) knees++;
  }
  EXPECT_EQ(knees, 2);
}

TEST(ShapeData, TheStartGateFitsItsFourFootLane) {
  const shape* gate = data_shape("@startgate.shp");
  ASSERT_NE(gate, nullptr);
  ASSERT_GT(gate->count, 0);
  // Starting from 0 means the measured span always includes the lane's centre line.
  float lo = 0, hi = 0;
  for (int i = 0; i < gate->count; i++) {
    const shape_sphere& s = gate->spheres[i];
    lo = fminf(lo, s.x - s.radius);
    hi = fmaxf(hi, s.x + s.radius);
    EXPECT_GE(s.y - s.radius, 0.0f) << "below the ground at " << i;
  }
  EXPECT_LE(hi, 2.0f);
  EXPECT_GE(lo, -2.0f);
  EXPECT_GE(hi - lo, 3.0f);  // it does close the lane
}
