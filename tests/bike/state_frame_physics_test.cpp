// State frames of bikes the simulation moved: bikes made by bike_create ride, fly and
// crash on a scenario terrain through the real contacts, world step and force step;
// each is packed and unpacked into a fresh bike of its model, which must show every
// joint within its field's step and every body within the steps of its fields, plus
// the packed bike's own joint error (the solver holds joints only approximately, while
// unpacking rebuilds them exactly).
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_create.h"
#include "bike/scenario.h"
#include "bike/state_frame.h"
#include "game/race.h"
#include "support/frames_bike.h"
#include "track/terrain.h"

namespace {

// The bike's pose as the joints read it: the pose a perfect joint solver would hold.
frames_pose pose_of(const frames_snapshot& s) {
  frames_pose p = {};
  for (int k = 0; k < 3; k++) p.frame_position[k] = s.position[bike_body_frame][k];
  auto axis_angle = [](const double q[4], double axis[3], double* angle) {
    double w = q[0] < 0 ? -q[0] : q[0], sign = q[0] < 0 ? -1.0 : 1.0;
    double len = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (len < 1e-15) {
      axis[0] = 0, axis[1] = 1, axis[2] = 0, *angle = 0;
      return;
    }
    for (int k = 0; k < 3; k++) axis[k] = sign * q[k + 1] / len;
    *angle = 2 * std::atan2(len, w);
  };
  axis_angle(s.quaternion[bike_body_frame], p.frame_axis, &p.frame_angle);
  axis_angle(s.quaternion[bike_body_rider], p.rider_axis, &p.rider_angle);
  p.steer = s.steer;
  p.pivot = s.pivot;
  p.slide = s.slide;
  p.front_axle = s.front_axle;
  p.rear_axle = s.rear_axle;
  for (int k = 0; k < 3; k++) p.rider_offset[k] = s.position[bike_body_rider][k] - s.position[bike_body_frame][k];
  return p;
}

struct physics_frames : ::testing::Test {
  std::string home;
  void SetUp() override {
    char tmpl[] = "/tmp/kv_frames_XXXXXX";
    home = mkdtemp(tmpl);
    std::string root = KV_ARCHIVE_PATH;
    root = root.substr(0, root.rfind('/'));
    setenv("QZ_HOME", root.c_str(), 1);  // the shipped archive, read only
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    ASSERT_EQ(scenario_begin(), 1);
    scenario_terrain(scenario_flat, 0.0f, 8, 2.0f);
  }
  void TearDown() override {
    scenario_end();
    std::string cmd = "rm -rf '" + home + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
};

}  // namespace

TEST_F(physics_frames, RidingFlyingAndCrashedBikesComeBackWithinTheirSteps) {
  float cx, cz;
  scenario_centre(&cx, &cz);
  const char* models[] = {"kx250f(2009)", "cr125", "yz125"};
  struct rider {
    bike* b;
    const char* model;
    const char* state;
  };
  std::vector<rider> riders;
  for (int i = 0; i < 3; i++) {
    float x = cx - 60.0f + 60.0f * i;
    riders.push_back({scenario_add_bike(models[i], x, cz + 60.0f, 0.4f, 0.0f), models[i], "riding"});
    riders.push_back({scenario_add_bike(models[i], x, cz, -1.1f, 60.0f), models[i], "airborne"});
    riders.push_back({scenario_add_bike(models[i], x, cz - 60.0f, 2.0f, 0.0f), models[i], "crashed"});
  }
  scenario_controls ride;
  ride.throttle = 0.7f;
  ride.steer = 0.2f;
  for (rider& r : riders) {
    if (std::string(r.state) == "riding") {
      scenario_set_speed(r.b, 25.0f);
      bike_set_automatic_shifting(r.b, 1);
    }
    if (std::string(r.state) == "airborne") {
      dBodySetAngularVel(r.b->bodies[bike_body_frame], 1.5, 0.5, -2.0);
      dBodySetAngularVel(r.b->bodies[bike_body_front_wheel], 30, 0, 0);
    }
  }
  for (int t = 0; t < 160; t++) {
    for (rider& r : riders)
      if (std::string(r.state) == "riding") scenario_apply(r.b, ride);
    // The crash candidates get the rider flung upwards off the seat at tick 100.
    if (t == 100)
      for (rider& r : riders)
        if (std::string(r.state) == "crashed") dBodySetLinearVel(r.b->bodies[bike_body_rider], 20, 45, -10);
    ASSERT_EQ(scenario_tick(), 1);
    race_state.tick++;
  }
  // The states are what they claim to be.
  for (rider& r : riders) {
    SCOPED_TRACE(std::string(r.model) + " " + r.state);
    float y = (float)dBodyGetPosition(r.b->bodies[bike_body_frame])[1];
    if (std::string(r.state) == "riding") {
      EXPECT_EQ(r.b->crash_timer, 0);
      EXPECT_LT(y, 5.0f);
      EXPECT_GT(r.b->engine_speed, 100.0f);
    } else if (std::string(r.state) == "airborne") {
      EXPECT_GT(y, 10.0f);
    } else {
      EXPECT_GT(r.b->crash_timer, 0);
    }
  }

  // Pack each, and only now make the bikes to unpack into (the world steps no more).
  const double side = current_terrain->world_size;
  double worst_joint_error = 0;
  for (rider& r : riders) {
    SCOPED_TRACE(std::string(r.model) + " " + r.state);
    frames_snapshot want = frames_take(r.b);
    uint8_t f[rider_state_frame_size];
    bike_pack_state(r.b, f);

    // The packed bike's own joint error: how far each body is from where exact
    // joints at the read values would hold it.
    bike* exact = frames_bike_make(r.model);
    frames_bike_pose(exact, pose_of(want));
    frames_snapshot ideal = frames_take(exact);
    frames_bike_free(exact);
    double slack_position[bike_body_count], slack_angle[bike_body_count];
    for (int i = 0; i < bike_body_count; i++) {
      slack_position[i] = frames_distance(ideal.position[i], want.position[i]);
      slack_angle[i] = frames_rotation_between(ideal.quaternion[i], want.quaternion[i]);
      worst_joint_error = std::max(worst_joint_error, slack_position[i]);
    }
    // The solver keeps the joints close; the slack must not hide a wrong rebuild.
    for (int i = 0; i < bike_body_count; i++) EXPECT_LT(slack_position[i], 0.02) << "body " << i;

    bike* target = bike_create(r.model, 39, "2", nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(bike_unpack_state(target, f, rider_state_frame_size, 5, 0), 1);
    frames_snapshot got = frames_take(target);
    frames_expect_rebuilt(want, got, target->model, side, slack_position, slack_angle);
    EXPECT_EQ(target->crash_timer > 0, r.b->crash_timer > 0);
    if (r.b->crash_timer == 0) {
      EXPECT_EQ(target->gear, r.b->gear);
    }
    EXPECT_NEAR(target->engine_speed, r.b->engine_speed, 32768.0 / 65535 * 2 * M_PI / 60 + 1e-3);
    bike_free(target);
  }
  RecordProperty("worst_joint_error_ft", std::to_string(worst_joint_error));
  printf("worst solver joint error %.6f ft\n", worst_joint_error);
}
