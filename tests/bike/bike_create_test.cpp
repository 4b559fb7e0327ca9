// Bike creation and placing: skin variant names, the bodies, masses and joints of a new
// bike, the rider's mass share, reset, rotation, extrapolation and refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "bike/bike.h"
#include "bike/bike_create.h"
#include "bike/bike_physics.h"
#include "bike/bike_setup.h"
#include "bike/scenario.h"
#include "game/physics.h"
#include "support/physics_scenario.h"
#include "track/terrain.h"

namespace {

using Creation = PhysicsScenario;

// The variant word is whatever stands between the first two dashes of the skin's own file name,
// and it goes in just before the extension. For "crf250-red-stripes.png" that word is "red", so
// "@crf250_frame.ym" becomes "@crf250_frame-red.ym". A null "want" marks the rows where no variant
// name can be formed.
TEST(SkinVariant, NamesFollowTheSkinsMiddleWord) {
  struct row {
    const char *file, *skin, *ext, *want;
  } rows[] = {
      {"@crf250_frame.ym", "crf250-red-stripes.png", ".ym", "@crf250_frame-red.ym"},
      {"@crf250_frame.ym", "@skins/crf250-red-stripes.png", ".ym", "@crf250_frame-red.ym"},
      {"@crf250.png", "@crf250-blue-x.png", ".png", "@crf250-blue.png"},
      {"@crf250_frame.ym", "crf250-red.png", ".ym", nullptr},          // a single "-"
      {"@crf250_frame.ym", "@my-skins-a/crf250.png", ".ym", nullptr},  // dashes only in the folder
      {"@crf250_frame", "crf250-red-x.png", ".ym", nullptr},           // no extension
      {"@a.b/frame", "crf250-red-x.png", ".ym", nullptr},              // the dot is in a folder
  };
  for (const row& r : rows) {
    char* got = skin_variant_path(r.file, r.skin, r.ext);
    if (!r.want) {
      EXPECT_EQ(got, nullptr) << r.file << " " << r.skin;
    } else {
      ASSERT_NE(got, nullptr) << r.file << " " << r.skin;
      EXPECT_STREQ(got, r.want);
    }
    // The returned name is on the heap and belongs to the caller. The rows that got null pass
    // through here too, since free does nothing with a null pointer.
    free(got);
  }
}

// The ground is laid first, flat at height 0, and the bike then goes on at the field's centre, so
// the tests that need terrain under the wheels have it.
bike* new_bike() {
  scenario_terrain(scenario_flat, 0.0f);
  float x, z;
  scenario_centre(&x, &z);
  return scenario_add_bike("crf250(2009)", x, z, 0.0f, 0.0f);
}

TEST_F(Creation, NewBikeHasSevenMassiveBodiesSixJointsAndItsRecords) {
  bike* b = new_bike();
  float sum = 0.0f;
  for (int i = 0; i < bike_body_count; i++) {
    dMass m;
    dBodyGetMass(b->bodies[i], &m);
    EXPECT_GT(m.mass, 0.0) << "body " << i;
    // ODE takes a body's position to be its centre of mass, so a mass whose centre is off the
    // body's origin must not reach it.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(m.c[k], 0.0, 1e-12) << "body " << i;
    sum += (float)m.mass;
  }
  EXPECT_NEAR(b->total_mass, sum, 1e-4f);
  // Frame box and rider sphere share the rider: 2/3 and 1/3.
  dMass frame, rider;
  dBodyGetMass(b->bodies[bike_body_frame], &frame);
  dBodyGetMass(b->bodies[bike_body_rider], &rider);
  // The split moves mass between two bodies without changing the sum: a rider of 6 would put 4 on
  // the frame and 2 on the rider sphere.
  EXPECT_NEAR(frame.mass, b->model.frame_mass + 2.0 / 3.0 * b->model.rider_mass, 1e-5);
  EXPECT_NEAR(rider.mass, b->model.rider_mass / 3.0, 1e-5);
  // ODE writes a joint's forces to the address registered with it during each world step, so every
  // joint has to point at its own slot in this very bike.
  for (int i = 0; i < bike_joint_count; i++) EXPECT_EQ(dJointGetFeedback(b->joints[i]), &b->joint_feedback[i]);
  // The order of the two bodies matters as well as the pair, because ODE reports joint forces
  // separately for body 0 and body 1.
  EXPECT_EQ(dJointGetBody(b->joints[bike_joint_rider_mount], 0), b->bodies[bike_body_rider]);
  EXPECT_EQ(dJointGetBody(b->joints[bike_joint_rider_mount], 1), b->bodies[bike_body_frame]);
  EXPECT_EQ(b->front_contact.body, b->bodies[bike_body_front_wheel]);
  EXPECT_EQ(b->rear_contact.ring_radius, b->model.rear_ring_radius);
  EXPECT_EQ(b->gate_ticks.capacity, 16);
  EXPECT_EQ(b->robot_line.count, 0);
  EXPECT_EQ(b->landing_damping, 1.0f);
  // Tick 0 is a valid time for a contact, so "none yet" has to be a negative number.
  EXPECT_EQ(b->last_bike_contact_tick, -1);
  EXPECT_NE(b->display.frame_shape, nullptr) << "shapes come from the data";
  EXPECT_EQ(b->display.frame_mesh, nullptr) << "no display data in scenarios";
}

TEST_F(Creation, RiderMassShareKeepsEveryBodyMassPositive) {
  bike* b = new_bike();
  // Both ends of the range, a value beyond each end, and NaN, which compares false with everything
  // and can slip through a clamp made of plain comparisons. All are set on the same bike in turn,
  // so one bad value must not spoil the next.
  const float shares[] = {0.0f, 1.0f, -3.0f, 7.0f, std::numeric_limits<float>::quiet_NaN()};
  for (float x : shares) {
    bike_set_rider_mass_distribution(b, x);
    dMass frame, rider;
    dBodyGetMass(b->bodies[bike_body_frame], &frame);
    dBodyGetMass(b->bodies[bike_body_rider], &rider);
    EXPECT_GT(frame.mass, 0.0) << x;
    EXPECT_GT(rider.mass, 0.0) << x;
    EXPECT_TRUE(std::isfinite(frame.mass) && std::isfinite(rider.mass)) << x;
  }
  // The last share set was NaN, so this tick runs on the masses that call left behind.
  EXPECT_EQ(scenario_tick(), 1);
}

TEST_F(Creation, ResetSeatsTheRiderOnTheFrameWhateverItsPoseAndClearsTheState) {
  bike* b = new_bike();
  bike_rotate(b, 1, 0, 0, 0.7f);
  bike_translate(b, 3, 9, -4);
  // Only the rider is moved here. Shifting the bike back as one rigid piece would therefore leave
  // him off the seat, and reset has to place him by himself.
  dBodySetPosition(b->bodies[bike_body_rider], 100, 50, 100);
  for (int i = 0; i < bike_body_count; i++) dBodySetLinearVel(b->bodies[i], 5, 6, 7);
  b->crash_timer = 300;
  b->blame_timer = -40;
  b->controls.throttle = 1;
  b->gear = 3;
  b->engine_speed = 900;
  // This is the state a crash leaves: the mount holds no bodies, so reset must attach it again as
  // well as move the rider.
  dJointAttach(b->joints[bike_joint_rider_mount], nullptr, nullptr);
  bike_reset(b);
  EXPECT_EQ(b->crash_timer, 0);
  EXPECT_EQ(b->blame_timer, 0.0f);
  EXPECT_EQ(b->controls.throttle, 0.0f);
  EXPECT_EQ(b->gear, 0);
  EXPECT_EQ(b->engine_speed, 0.0f);
  const bike_model& m = b->model;
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* v = dBodyGetLinearVel(b->bodies[i]);
    EXPECT_EQ(v[0] + v[1] + v[2], 0.0) << i;
  }
  // The rest pose is in the model's own coordinates. The frame returns to its model centre, not to
  // the place where the bike stood before.
  const dReal* rest = dBodyGetPosition(b->bodies[bike_body_frame]);
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ((float)rest[k], m.frame_centre[k]);
  const dReal* f = dBodyGetPosition(b->bodies[bike_body_frame]);
  const dReal* r = dBodyGetPosition(b->bodies[bike_body_rider]);
  EXPECT_NEAR(r[0] - f[0], m.rider_centre[0] - m.frame_centre[0], 1e-6);
  EXPECT_NEAR(r[1] - f[1], m.rider_centre[1] - m.frame_centre[1], 1e-6);
  EXPECT_NEAR(r[2] - f[2], m.rider_centre[2] - m.frame_centre[2], 1e-6);
  EXPECT_EQ(dJointGetBody(b->joints[bike_joint_rider_mount], 0), b->bodies[bike_body_rider]);
  // The cached copy has to follow the bodies, or its readers would still see the pose from before
  // the reset.
  EXPECT_FLOAT_EQ(b->cached_positions[bike_body_rider][1], m.rider_centre[1]);
}

TEST_F(Creation, RotateSetsEveryBodysRotationAndTurnsPositionsAboutTheOrigin) {
  bike* b = new_bike();
  // After a reset the bodies stand at their model coordinates, which gives the turn about the
  // origin a known start.
  bike_reset(b);
  dMatrix3 own;
  dRFromAxisAndAngle(own, 0, 0, 1, 0.4);
  dBodySetRotation(b->bodies[bike_body_swingarm], own);  // thrown away below
  const dReal* p = dBodyGetPosition(b->bodies[bike_body_frame]);
  // ODE returns a pointer to the body's live position, so the old x and z are copied out before
  // the turn overwrites them.
  double x = p[0], z = p[2];
  bike_rotate(b, 0, 1, 0, (float)M_PI / 2);
  dMatrix3 want;
  // The angle is the same float that bike_rotate receives. The double value of pi / 2 differs from
  // it by about 4e-8, more than the 1e-9 allowed below.
  dRFromAxisAndAngle(want, 0, 1, 0, (float)M_PI / 2);
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* got = dBodyGetRotation(b->bodies[i]);
    for (int k = 0; k < 12; k++) EXPECT_NEAR(got[k], want[k], 1e-9) << "body " << i;
  }
  p = dBodyGetPosition(b->bodies[bike_body_frame]);
  // A quarter turn about y takes (x, z) to (z, -x): a point at x = 0, z = 2 ends at x = 2, z = 0.
  EXPECT_NEAR(p[0], z, 1e-4);
  EXPECT_NEAR(p[2], -x, 1e-4);
}

TEST_F(Creation, ExtrapolationFollowsTheVelocityAndStaysOnTheGround) {
  bike* b = new_bike();
  bike_translate(b, 0, 20, 0);
  bike_cache_positions(b);
  // Only the frame gets a velocity, yet the swingarm is measured below: the frame's velocity
  // carries the whole bike. Ten ticks of 1/128 s at 12.8 and -25.6 ft/s make +1 and -2 ft.
  dBodySetLinearVel(b->bodies[bike_body_frame], 12.8, 0, -25.6);
  float before[3] = {b->cached_positions[bike_body_swingarm][0], b->cached_positions[bike_body_swingarm][1],
                     b->cached_positions[bike_body_swingarm][2]};
  bike_extrapolate(b, 10);
  const dReal* p = dBodyGetPosition(b->bodies[bike_body_swingarm]);
  EXPECT_NEAR(p[0], before[0] + 1.0, 1e-4);
  EXPECT_NEAR(p[1], before[1], 1e-4);
  EXPECT_NEAR(p[2], before[2] - 2.0, 1e-4);

  // Heading down into the ground: lifted until the rear ring's lowest point touches.
  bike_reset(b);
  float x, z;
  scenario_centre(&x, &z);
  // Reset left the frame at its model centre, so subtracting that centre puts it exactly over the
  // middle of the field.
  bike_translate(b, x - b->model.frame_centre[0], 0, z - b->model.frame_centre[2]);
  bike_cache_positions(b);
  dBodySetLinearVel(b->bodies[bike_body_frame], 0, -64, 0);
  // Eight ticks at 64 ft/s would sink the bike 4 ft, so the expected height can only come from the
  // lift.
  bike_extrapolate(b, 8);
  const dReal* rear = dBodyGetPosition(b->bodies[bike_body_rear_wheel]);
  EXPECT_NEAR(rear[1] - b->model.rear_ring_radius, terrain_height(current_terrain, (float)rear[0], (float)rear[2]),
              1e-4);
}

TEST_F(Creation, NonFiniteMovesAreRefused) {
  bike* b = new_bike();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  dVector3 before;
  // A copy is needed because the pointer from ODE would show the moved position and the comparison
  // would always hold.
  memcpy(before, dBodyGetPosition(b->bodies[bike_body_frame]), sizeof before);
  bike_translate(b, nan, 0, 0);
  bike_translate(b, 0, inf, 0);
  bike_rotate(b, 0, 1, 0, nan);
  // All the numbers are finite here, but an axis of zero length gives no direction to turn about.
  bike_rotate(b, 0, 0, 0, 1);
  const dReal* p = dBodyGetPosition(b->bodies[bike_body_frame]);
  // The match is exact, since a refused move leaves the position untouched. NaN would fail as
  // well, being unequal to everything.
  for (int k = 0; k < 3; k++) EXPECT_EQ(p[k], before[k]);
  // Saved velocities are a second way in for bad numbers, so restoring them must not hand a NaN to
  // ODE.
  for (int k = 0; k < 3; k++) b->saved_linear_velocities[bike_body_frame][k] = nan;
  bike_restore_velocities(b);
  const dReal* v = dBodyGetLinearVel(b->bodies[bike_body_frame]);
  for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(v[k]));
}

TEST_F(Creation, AStateThatIsNotFiniteIsNotSteppedFurther) {
  bike* b = new_bike();
  dBodySetLinearVel(b->bodies[bike_body_rider], std::numeric_limits<double>::quiet_NaN(), 0, 0);
  // With the throttle open an ordinary step would have forces to add, so zero force on every body
  // shows that the step stopped before applying them.
  b->controls.throttle = 1;
  bike_physics_step(b, 1);
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* f = dBodyGetForce(b->bodies[i]);
    EXPECT_EQ(f[0] + f[1] + f[2], 0.0) << i;
  }
  EXPECT_EQ(b->crash_timer, 0);
  // Leave ODE a finite world for the fixture's clean-up.
  dBodySetLinearVel(b->bodies[bike_body_rider], 0, 0, 0);
}

}  // namespace
