// The pieces of the bike physics one at a time on a bike at rest: the rider pose maths
// (limbs, feet, helmet, display pose), the drivetrain's assists and the force step's
// crash test and input restoring.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bike/bike.h"
#include "bike/bike_create.h"
#include "bike/bike_physics.h"
#include "bike/drivetrain.h"
#include "bike/rider_pose.h"
#include "bike/scenario.h"
#include "bike/steering.h"
#include "game/race.h"
#include "support/physics_scenario.h"
#include "track/terrain.h"

namespace {

using Units = PhysicsScenario;
constexpr float deg = 57.29578f;

bike* resting_bike() {
  scenario_terrain(scenario_flat, 0.0f);
  float x, z;
  scenario_centre(&x, &z);
  return scenario_add_bike("crf250(2009)", x, z, 0.0f, 0.0f);
}

float dist(const float a[3], const float b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Points in rider_points are local to the body they belong to: pegs to the frame, hips, shoulders
// and head to the rider, grips to the upper fork. Passing another body gives a plausible but wrong
// place.
void world_point(dBodyID body, const float p[3], float out[3]) {
  dVector3 r;
  dBodyGetRelPointPos(body, p[0], p[1], p[2], r);
  for (int k = 0; k < 3; k++) out[k] = (float)r[k];
}

TEST(TwoBone, JointKeepsBothLengthsAndBendsTowardTheHint) {
  struct row {
    float b[3], hint[3];
  } rows[] = {
      {{0.0f, -2.0f, 0.0f}, {1.0f, -1.0f, 0.0f}},   // within reach
      {{0.0f, -9.0f, 0.0f}, {1.0f, -1.0f, 0.0f}},   // far beyond reach: stops at 95 %
      {{0.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 0.0f}},    // no reach at all
      {{0.0f, -2.0f, 0.0f}, {0.0f, -5.0f, 0.0f}},   // the hint on the limb's line
  };
  const float a[3] = {0.0f, 0.0f, 0.0f};
  for (const row& r : rows) {
    float j[3];
    two_bone_ik(a, 1.5f, r.b, 1.25f, r.hint, j);
    for (float c : j) ASSERT_TRUE(std::isfinite(c));
    EXPECT_NEAR(dist(j, a), 1.5f, 1e-4f);
    // The limb is 1.5 + 1.25 = 2.75 long and is stretched to at most 95 % of that, so for the
    // target 9 below, the hand ends at 2.6125. With the target on the starting point the reach is
    // 0; bones of different length can't close on themselves, so only the first length is checked.
    float reach = std::fmin(std::fabs(r.b[1]), 0.95f * 2.75f);
    if (reach > 0.0f) {
      const float hand[3] = {0.0f, -reach, 0.0f};
      EXPECT_NEAR(dist(j, hand), 1.25f, 1e-3f) << "b.y " << r.b[1];
      if (r.hint[0] > 0.0f) {
        EXPECT_GT(j[0], 0.0f) << "bends toward the hint";
      }
    }
  }
}

TEST_F(Units, FeetStayOnThePegsWithoutDabAndReachTheGroundWithIt) {
  bike* b = resting_bike();
  dBodyID frame = b->bodies[bike_body_frame];
  float left[3], right[3], wl = -1, wr = -1, peg_l[3], peg_r[3];
  b->controls.dab_amount = 0.0f;
  rider_feet_positions(b, left, right, &wl, &wr);
  world_point(frame, b->model.rider_points[rider_point_left_peg], peg_l);
  world_point(frame, b->model.rider_points[rider_point_right_peg], peg_r);
  EXPECT_EQ(dist(left, peg_l), 0.0f);
  EXPECT_EQ(dist(right, peg_r), 0.0f);
  EXPECT_EQ(wl + wr, 0.0f);

  // Full dab upright at rest: both feet 0.125 ft above the ground, half a hip width
  // outside the hips.
  b->controls.dab_amount = 1.0f;
  rider_feet_positions(b, left, right, &wl, &wr);
  float hl[3], hr[3];
  world_point(b->bodies[bike_body_rider], b->model.rider_points[rider_point_left_hip], hl);
  world_point(b->bodies[bike_body_rider], b->model.rider_points[rider_point_right_hip], hr);
  // The bike stands upright with heading 0, so x runs across it and half the hip width is a plain
  // difference in x.
  float half = 0.5f * (hr[0] - hl[0]);
  EXPECT_NEAR(left[1], terrain_height(current_terrain, left[0], left[2]) + 0.125f, 1e-5f);
  EXPECT_NEAR(right[1], 0.125f, 1e-5f);
  EXPECT_NEAR(left[0], hl[0] - half, 1e-4f);
  EXPECT_NEAR(right[0], hr[0] + half, 1e-4f);
  EXPECT_EQ(wl, 1.0f);
  EXPECT_EQ(wr, 1.0f);

  // Leaning 0.2 rad to the left: only the left foot goes down.
  bike_rotate(b, 0, 0, 1, 0.2f);
  rider_feet_positions(b, left, right, &wl, &wr);
  // The frame has turned since the peg was last read, so its old world position no longer holds.
  world_point(frame, b->model.rider_points[rider_point_right_peg], peg_r);
  EXPECT_EQ(wl, 1.0f);
  EXPECT_EQ(wr, 0.0f);
  EXPECT_EQ(dist(right, peg_r), 0.0f);
}

TEST_F(Units, CrashedFeetBlendFromTheLooseFeetBackToTheOffsetPegs) {
  bike* b = resting_bike();
  for (int f = 0; f < 2; f++)
    for (int k = 0; k < 3; k++) b->loose_feet[f].position[k] = 100.0f + (float)(10 * f + k);
  // The rows fit (timer - 64) / 64 held between 1/128 and 1: 512 is cut to 1, 96 gives 32/64, and
  // 64 and 10 stay at the floor.
  struct row {
    int timer;
    float fraction;  // of the way from the offset pegs to the loose feet
  } rows[] = {{512, 1.0f}, {96, 0.5f}, {64, 1.0f / 128.0f}, {10, 1.0f / 128.0f}};
  for (const row& r : rows) {
    b->crash_timer = r.timer;
    float left[3], right[3], wl, wr;
    rider_feet_positions(b, left, right, &wl, &wr);
    // The pegs offset as the timer says.
    float u = (float)std::min(r.timer, 128) / 128.0f;
    // At timer 96 u is 0.75, which moves the peg 0.25 outward, 1.75 up and the full 1 back. At 64
    // the outward part is gone and the rearward one is 2/3; at 10 the lift is down to about 0.27.
    // The offsets fade out with the timer, so the feet come back to the pegs without a jump.
    float spread = 0.5f * std::fmin(std::fmax(2 * u - 1, 0.0f), 1.0f);
    float peg[3] = {b->model.rider_points[rider_point_left_peg][0] - spread,
                    b->model.rider_points[rider_point_left_peg][1] + 1.75f * std::fmin(2 * u, 1.0f),
                    b->model.rider_points[rider_point_left_peg][2] + std::fmin(4 * u / 3, 1.0f)};
    float start[3];
    world_point(b->bodies[bike_body_frame], peg, start);
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(left[k], start[k] + (b->loose_feet[0].position[k] - start[k]) * r.fraction, 1e-3f)
          << "timer " << r.timer;
    EXPECT_EQ(wl, 1.0f);
    EXPECT_EQ(wr, 1.0f);
  }
}

TEST_F(Units, HelmetLooksAheadAndUp) {
  bike* b = resting_bike();
  struct row {
    float speed, degrees;
  } rows[] = {{0.0f, 31.0f}, {30.0f, 27.0f}};
  for (const row& r : rows) {
    dBodySetLinearVel(b->bodies[bike_body_rider], 0, 0, -r.speed);
    float pos[3], rot[9];
    head_pose(b, pos, rot);
    // rot is stored by rows, so the z axis is its third column, elements 2, 5 and 8.
    float z[3] = {rot[2], rot[5], rot[8]};
    EXPECT_GT(z[2], 0.0f) << "the helmet's z axis points rearward";
    float elevation = std::atan2(z[1], std::hypot(z[0], z[2])) * deg;
    EXPECT_NEAR(elevation, r.degrees, 1.5f) << "speed " << r.speed;
    float head[3];
    world_point(b->bodies[bike_body_rider], b->model.rider_points[rider_point_head], head);
    EXPECT_EQ(dist(pos, head), 0.0f);
  }
}

TEST_F(Units, DisplayPoseTipsTheRiderBackNearTheHandlebar) {
  bike* b = resting_bike();
  dBodyID rider = b->bodies[bike_body_rider];
  const float* sh = b->model.rider_points[rider_point_left_shoulder];
  const float* grip = b->model.rider_points[rider_point_left_grip];
  float bar[3], chest[3];
  const float bar_local[3] = {0.0f, grip[1], grip[2]}, chest_local[3] = {0.0f, sh[1], sh[2]};
  world_point(b->bodies[bike_body_upper_fork], bar_local, bar);
  struct row {
    float distance, tip;  // chest to handlebar, expected Y'' = normalise(Y + tip Z)
  } rows[] = {{1.5f, 0.0f}, {0.75f, 0.1875f}, {0.1f, 0.375f}};
  for (const row& r : rows) {
    // Put the chest straight behind the bar at the distance.
    world_point(rider, chest_local, chest);
    const dReal* p = dBodyGetPosition(rider);
    // The rider is moved by the gap between chest and bar, plus the distance along z, and isn't
    // turned. The chest is read anew for each row since the last one moved him; the bar stays
    // where it was.
    dBodySetPosition(rider, p[0] + bar[0] - chest[0], p[1] + bar[1] - chest[1],
                     p[2] + bar[2] + r.distance - chest[2]);
    float pos[3], rot[9];
    int tipped = rider_display_pose(b, pos, rot);
    EXPECT_EQ(tipped, r.tip > 0.0f ? 1 : 0);
    // Y + tip Z has length n, so a tip of 0.375 gives n = 1.068 and an axis of 0.936 up and 0.351
    // back. Elements 4 and 7 are the y and z parts of that axis.
    float n = std::sqrt(1.0f + r.tip * r.tip);
    EXPECT_NEAR(rot[4], 1.0f / n, 1e-5f) << r.distance;
    EXPECT_NEAR(rot[7], r.tip / n, 1e-5f) << r.distance;
    // The left hip keeps its place.
    float hip[3], moved[3];
    const float* hp = b->model.rider_points[rider_point_left_hip];
    world_point(rider, hp, hip);
    // Tipping him about the body's centre would carry the hips away, so the returned position has
    // to make up for it. This takes the same local hip point through the returned pose.
    for (int k = 0; k < 3; k++) moved[k] = pos[k] + rot[k * 3] * hp[0] + rot[k * 3 + 1] * hp[1] + rot[k * 3 + 2] * hp[2];
    EXPECT_LT(dist(hip, moved), 1e-4f);
  }
}

TEST_F(Units, BonesAreOrthonormalInEveryPose) {
  bike* b = resting_bike();
  // The poses build on each other: feet on the pegs, then dabbing, then crashed with the dab still
  // set and both loose feet at the world origin.
  for (int pose = 0; pose < 3; pose++) {
    if (pose == 1) b->controls.dab_amount = 1.0f;
    if (pose == 2) {
      b->crash_timer = 200;
      for (int k = 0; k < 3; k++) b->loose_feet[0].position[k] = b->loose_feet[1].position[k] = 0.0f;
    }
    rider_bone bones[rider_bone_count];
    arm_pose(b, bones);
    leg_pose(b, bones);
    torso_pose(b, &bones[rider_bone_torso]);
    for (int i = 0; i < rider_bone_count; i++) {
      const float* a = bones[i].axes;
      for (int u = 0; u < 3; u++)
        for (int v = 0; v < 3; v++) {
          float d = a[3 * u] * a[3 * v] + a[3 * u + 1] * a[3 * v + 1] + a[3 * u + 2] * a[3 * v + 2];
          EXPECT_NEAR(d, u == v ? 1.0f : 0.0f, 1e-3f) << "pose " << pose << " bone " << i;
        }
      for (float c : bones[i].pivot) EXPECT_TRUE(std::isfinite(c));
    }
  }
}

TEST_F(Units, StopWheeliesCutsDriveUntilTheNoseDrops) {
  bike* b = resting_bike();
  b->engine_speed = 8000.0f / 9.5492965855137211f;
  b->controls.throttle = 1.0f;
  // Front wheel in the air and rear wheel on the ground is what counts as a wheelie here.
  b->front_contact.depth = 0.0f;
  b->rear_contact.depth = 0.1f;
  EXPECT_GT(bike_engine_torque(b), 10.0f) << "the cut is off";
  bike_set_stop_wheelies(b, 1);
  EXPECT_EQ(bike_engine_torque(b), 0.0f);
  dBodySetAngularVel(b->bodies[bike_body_frame], -0.1, 0, 0);  // nose dropping
  EXPECT_GT(bike_engine_torque(b), 10.0f);
  // The cut takes away drive only: with the throttle closed the negative torque comes through
  // although the nose isn't dropping.
  b->controls.throttle = 0.0f;
  dBodySetAngularVel(b->bodies[bike_body_frame], 0, 0, 0);
  EXPECT_LT(bike_engine_torque(b), 0.0f) << "engine braking stays";
}

TEST_F(Units, AntilockReleasesASlidingWheelOnly) {
  bike* b = resting_bike();
  bike_set_front_brake_antilock(b, 1);
  bike_set_rear_brake_antilock(b, 1);
  b->controls.front_brake = 1.0f;
  b->controls.rear_brake = 0.5f;
  struct row {
    float slide;
    // 250 is the full brake torque, and half the rear brake gives 125. At a slide of 1 ft/s the
    // brakes act as asked, at 3 ft/s both are let go, so the limit lies between.
    float front, rear;
  } rows[] = {{1.0f, 250.0f, 125.0f}, {3.0f, 0.0f, 0.0f}};
  for (const row& r : rows) {
    for (wheel_contact* w : {&b->front_contact, &b->rear_contact}) {
      w->depth = 0.05f;
      w->point_velocity[0] = 0;
      w->point_velocity[1] = 0;
      w->point_velocity[2] = r.slide;
    }
    bike_drivetrain_step(b);
    // The brakes work as hinge motors: FMax is the largest torque the joint may use to hold the
    // wheel.
    EXPECT_FLOAT_EQ((float)dJointGetHingeParam(b->joints[bike_joint_front_axle], dParamFMax), r.front);
    EXPECT_FLOAT_EQ((float)dJointGetHingeParam(b->joints[bike_joint_rear_axle], dParamFMax), r.rear);
  }
}

TEST_F(Units, CrashTestThresholdsOnTheRidersShock) {
  struct row {
    float shock;  // ft/s^2 over four ticks, gravity included
    float blame;
    int crashes;
  } rows[] = {{1375.0f, 0.0f, 0}, {1377.0f, 0.0f, 1}, {1377.0f, -5.0f, 0}};
  for (const row& r : rows) {
    bike* b = resting_bike();
    b->blame_timer = r.blame;
    // Everything moves together, so only the shock can crash him.
    float vy = (r.shock - 32.0f) / 32.0f;
    for (int i = 0; i < bike_body_count; i++) dBodySetLinearVel(b->bodies[i], 0, vy, 0);
    // With the remembered velocities at 0, vy counts as gained over four ticks, which are 1/32 s,
    // so the shock is vy * 32 plus 32 for gravity. 1377 ft/s^2 asks for a vy of about 42.03 ft/s,
    // 1375 for about 41.97.
    for (auto& v : b->rider_velocity_ring) v[0] = v[1] = v[2] = 0.0f;
    bike_crash_test(b);
    EXPECT_EQ(b->crash_timer > 0, r.crashes == 1) << r.shock << " blame " << r.blame;
    if (r.crashes) {
      EXPECT_EQ(b->crash_timer, bike_crash_timer_start);
      // A joint without a body reports null, which shows that the mount has let go of the rider.
      EXPECT_EQ(dJointGetBody(b->joints[bike_joint_rider_mount], 0), nullptr);
    }
    // A crash takes the mount apart, so the next row begins in a new world.
    scenario_end();
    scenario_begin();
  }
}

TEST_F(Units, DriverOutsideKeepsNoForcesAndDabBrakesReadBackUnchanged) {
  bike* b = resting_bike();
  dBodyAddForce(b->bodies[bike_body_frame], 100, 200, 300);
  dBodyAddTorque(b->bodies[bike_body_swingarm], 1, 2, 3);
  dBodySetLinearVel(b->bodies[bike_body_rider], 0, 90, 0);  // would crash if tested
  // With 0 the step empties the forces and torques added above and leaves out the crash test,
  // which a rider moving at 90 ft/s would not pass.
  bike_physics_step(b, 0);
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* f = dBodyGetForce(b->bodies[i]);
    const dReal* t = dBodyGetTorque(b->bodies[i]);
    EXPECT_EQ(f[0] + f[1] + f[2] + t[0] + t[1] + t[2], 0.0) << i;
  }
  EXPECT_EQ(b->crash_timer, 0);
  dBodySetLinearVel(b->bodies[bike_body_rider], 0, 0, 0);

  // Standing with Dab When Stopped: both brakes act for the tick, the inputs stay.
  bike_set_dab_when_stopped(b, 1);
  for (int t = 0; t < 64; t++) scenario_tick();
  ASSERT_GT(b->front_contact.depth, 0.0f);
  ASSERT_GT(b->rear_contact.depth, 0.0f);
  // The controls read 0 although the hinge motors still hold the full brake torque of the last
  // tick: the step changes the inputs for its own use and puts them back.
  EXPECT_EQ(b->controls.front_brake, 0.0f);
  EXPECT_EQ(b->controls.rear_brake, 0.0f);
  EXPECT_FLOAT_EQ((float)dJointGetHingeParam(b->joints[bike_joint_front_axle], dParamFMax), b->brake_torque);
  EXPECT_FLOAT_EQ((float)dJointGetHingeParam(b->joints[bike_joint_rear_axle], dParamFMax), b->rear_brake_torque);
}

TEST_F(Units, HugeEngineAnglesWrapInOneStep) {
  bike* b = resting_bike();
  // Angles so large that subtracting 2 pi leaves them unchanged.
  for (float start : {3.0e9f, -3.0e9f, 1.0e30f}) {
    b->drive_angle = start;
    b->engine_speed = 0.0f;
    // Near 3e9 neighbouring floats are 256 apart, so taking off 2 pi rounds back to the same value
    // and a loop of such subtractions would not end. The wrap has to bring the angle within half a
    // turn without counting down.
    bike_drivetrain_step(b);
    EXPECT_LE(std::fabs(b->drive_angle), 3.1416f) << start;
  }
  b->drive_angle = 0.0f;
  // One tick at this speed adds about 7.8e9 rad, so the angle is huge again although it began at
  // 0.
  b->engine_speed = 1.0e12f;
  bike_drivetrain_step(b);
  EXPECT_LE(std::fabs(b->drive_angle), 3.1416f);
  b->engine_speed = 0.0f;
}

TEST_F(Units, ABikeAtATrillionFeetASecondIsNotSteppedFurther) {
  bike* b = resting_bike();
  scenario_set_speed(b, 1.0e12f);
  b->controls.throttle = 1;
  // Returns (the old angle wrap never did) and computes nothing from the absurd state.
  for (int t = 0; t < 8; t++) scenario_tick();
  // The world step clears the accumulated forces, so only a call without one after it leaves
  // anything the force step adds to be seen.
  bike_physics_step(b, 1);
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* f = dBodyGetForce(b->bodies[i]);
    const dReal* t = dBodyGetTorque(b->bodies[i]);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(f[k], 0.0) << "force on body " << i;
      EXPECT_EQ(t[k], 0.0) << "torque on body " << i;
    }
  }
  EXPECT_EQ(b->crash_timer, 0);
  for (int i = 0; i < bike_body_count; i++) {
    dBodySetLinearVel(b->bodies[i], 0, 0, 0);
    dBodySetAngularVel(b->bodies[i], 0, 0, 0);
  }
}

TEST_F(Units, AboveTheAbsurdSpeedTheStepComputesNothing) {
  // At a fast but possible speed the step runs (the blame timer fades by one); beyond
  // 1e4 ft/s it returns at once and leaves no force or torque on any body.
  struct {
    float speed;
    bool steps;
  } cases[] = {{1.0e3f, true}, {2.0e4f, false}};
  for (const auto& c : cases) {
    bike* b = resting_bike();
    scenario_set_speed(b, c.speed);
    b->controls.throttle = 1;
    b->blame_timer = 5.0f;
    bike_physics_step(b, 1);
    EXPECT_EQ(b->blame_timer, c.steps ? 4.0f : 5.0f) << c.speed << " ft/s";
    if (!c.steps)
      for (int i = 0; i < bike_body_count; i++)
        for (int k = 0; k < 3; k++) {
          EXPECT_EQ(dBodyGetForce(b->bodies[i])[k], 0.0) << "force on body " << i;
          EXPECT_EQ(dBodyGetTorque(b->bodies[i])[k], 0.0) << "torque on body " << i;
        }
    for (int i = 0; i < bike_body_count; i++) {
      dBodySetLinearVel(b->bodies[i], 0, 0, 0);
      dBodySetAngularVel(b->bodies[i], 0, 0, 0);
    }
  }
}

TEST_F(Units, SlipAngleAndSteeringControllerStayDefined) {
  bike* b = resting_bike();
  EXPECT_EQ(bike_front_slip_angle(b), 0.0f) << "at rest";
  // Equal speed to the right and forward is a slide of 45 degrees, 0.785 rad, and the sign is
  // negative to the right.
  dBodySetLinearVel(b->bodies[bike_body_front_wheel], 10, 0, -10);
  EXPECT_NEAR(bike_front_slip_angle(b), -0.785f, 0.1f);
  // Inside the dead band the controller is silent; far off it saturates at 2/3.
  EXPECT_EQ(bike_steer_controller(b, 0.02f), 0.0f);
  EXPECT_FLOAT_EQ(bike_steer_controller(b, 3.0f), 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(bike_steer_controller(b, -3.0f), -2.0f / 3.0f);
  // The lean range: none standing, the roll limit below 15 ft/s, everything at speed.
  EXPECT_EQ(bike_lean_range(b, 0.0f, 4), 0.0f);
  // 15 ft/s puts 0.25 in the formula and the last argument is the power: 0.75^4 is about 0.316, so
  // some 68 % of the roll limit is allowed.
  EXPECT_NEAR(bike_lean_range(b, 15.0f, 4), b->roll_limit_angle * (1.0f - std::pow(1.0f - 0.25f, 4.0f)), 1e-5f);
  EXPECT_NEAR(bike_lean_range(b, 40.0f, 4), 6.2831853f, 1e-5f);
}

}  // namespace
