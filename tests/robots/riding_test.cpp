// The robots' riding law on a flat field: the travel basis and probe box, the turn
// radius toward an aim point, throttle, brakes and clutch toward a target speed on
// the ground and in the air, the target speed behind a slower rider, and one tick of
// normal riding (the stale-line hand-over, the upright lean at walking pace, the grip
// limit of the ground, the throttle slew after it, jump preparation and riders ahead),
// watched through the riding probe.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <vector>

#include "bike/bike.h"
#include "bike/body_util.h"
#include "bike/scenario.h"
#include "game/race.h"
#include "robots/line_store.h"
#include "robots/lines.h"
#include "robots/riding.h"
#include "support/robots_driver_fixture.h"
#include "track/terrain.h"

namespace {

constexpr float pi = 3.14159265f;

TEST(RobotTravelBasis, BackwardAndSideAxesFromTheVelocity) {
  struct row {
    float v[3];
    float b[3], s[3];
  } rows[] = {
      {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}},             // standing still
      {{0, 0, -30}, {0, 0, 1}, {1, 0, 0}},           // along -z: the side axis is +x
      {{3, 0, 4}, {-0.6f, 0, -0.8f}, {-0.8f, 0, 0.6f}},
      {{0, 3, 4}, {0, -0.6f, -0.8f}, {-0.8f, 0, 0}},  // climbing: the side axis is not renormalised
  };
  for (const row& r : rows) {
    robot_basis basis;
    robot_travel_basis(r.v, &basis);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(basis.b[k], r.b[k], 1e-6f) << "b[" << k << "] for v " << r.v[0] << "," << r.v[1] << "," << r.v[2];
      EXPECT_NEAR(basis.s[k], r.s[k], 1e-6f) << "s[" << k << "] for v " << r.v[0] << "," << r.v[1] << "," << r.v[2];
    }
  }
}

TEST(RobotProbeBox, CornersGoRoundTheBoxOnTheGround) {
  robot_basis basis;
  const float v[3] = {0, 0, -20};  // along -z: b = +z, s = +x
  robot_travel_basis(v, &basis);
  const float centre[3] = {100, 7, 50};
  float c[4][3];
  robot_probe_box(c, centre, basis, -2, -24, 2, 4);
  const float want[4][3] = {{98, 0, 26}, {98, 0, 54}, {102, 0, 54}, {102, 0, 26}};
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(c[k][i], want[k][i]) << "corner " << k << " axis " << i;
}

class RobotRiding : public RobotField {
 protected:
  // A robot at the centre facing -z at speed; its basis and frame position.
  bike* at_centre(float speed) {
    bike* b = robot(cx, cz, 0.0f, speed);
    const float vel[3] = {0, 0, -speed};
    robot_travel_basis(vel, &basis);
    const dReal* p = dBodyGetPosition(b->bodies[bike_body_frame]);
    for (int k = 0; k < 3; k++) frame[k] = (float)p[k];
    return b;
  }
  // The point f ft ahead and s ft along the side axis (+x) of the frame.
  void aim_at(float f, float s, float out[3]) {
    out[0] = frame[0] + s;
    out[1] = frame[1];
    out[2] = frame[2] - f;
  }
  robot_basis basis{};
  float frame[3] = {0, 0, 0};
};

TEST_F(RobotRiding, SteerRadiusOfAnAimBehindIsTenFeetTowardItsSide) {
  bike* b = at_centre(30);
  struct row {
    float f, s, want;
  } rows[] = {{-20, 0, 10}, {-20, -3, -10}, {-20, 3, 10}, {0, -5, -10}, {0, 5, 10}, {-0.5f, -40, -10}};
  for (const row& r : rows) {
    float aim[3];
    aim_at(r.f, r.s, aim);
    EXPECT_EQ(robot_steer_radius(b, aim, 50.0f, basis), r.want) << "aim " << r.f << " ahead, " << r.s << " aside";
  }
}

TEST_F(RobotRiding, SteerRadiusKeepsAnAimOnTheCurrentCircleAndPushesOthersBeyondIt) {
  bike* b = at_centre(30);
  // An aim lying on the circle the bike turns on now is reached by that same circle.
  for (float rho : {25.0f, -25.0f, 80.0f})
    for (float angle : {0.3f, 0.9f, 1.4f}) {
      float aim[3];
      aim_at(std::fabs(rho) * std::sin(angle), rho * (1 - std::cos(angle)), aim);
      EXPECT_NEAR(robot_steer_radius(b, aim, rho, basis), rho, std::fabs(rho) * 1e-4f)
          << "rho " << rho << " angle " << angle;
    }
  // Off the circle the aim is pushed out by twice its distance beyond it.
  struct row {
    float f, s, rho, want;
  } rows[] = {{10, 0, 10, -24.3933983f}, {12, 3, -40, 14.7686652f}};
  for (const row& r : rows) {
    float aim[3];
    aim_at(r.f, r.s, aim);
    EXPECT_NEAR(robot_steer_radius(b, aim, r.rho, basis), r.want, 1e-3f) << "f " << r.f << " s " << r.s;
  }
}

class RobotSpeedControl : public RobotRiding {
 protected:
  void SetUp() override {
    RobotRiding::SetUp();
    b = at_centre(0);
    b->rear_contact.depth = 0.05f;
    b->gear = 2;
  }
  bike* b = nullptr;
};

TEST_F(RobotSpeedControl, OnTheGroundThrottleAndBrakesFollowTheSpeedError) {
  struct row {
    float v, V;
    float throttle, brake;
  } rows[] = {
      {10, 30, 1, 0},        // well below: full throttle
      {28.9f, 30, 1, 0},     // more than 1 ft/s below
      {29.25f, 30, 0.75f, 0},  // within the last foot per second: the remaining gap
      {29.9f, 30, 0.1f, 0},
      {30, 30, 0, 0},        // at the target: no throttle, brakes min(v - V, 1) = 0
      {30.4f, 30, 0, 0.4f},
      {45, 30, 0, 1},        // brakes at most 1
  };
  for (const row& r : rows) {
    robot_speed_control(b, r.v, r.V);
    EXPECT_NEAR(b->controls.throttle, r.throttle, 1e-5f) << "v " << r.v << " V " << r.V;
    EXPECT_NEAR(b->controls.front_brake, r.brake, 1e-5f) << "v " << r.v << " V " << r.V;
    EXPECT_NEAR(b->controls.rear_brake, r.brake, 1e-5f) << "v " << r.v << " V " << r.V;
    EXPECT_EQ(b->controls.clutch, 1.0f) << "second gear and up: clutch out";
  }
  b->crash_timer = 100;
  robot_speed_control(b, 10, 30);
  EXPECT_EQ(b->controls.throttle, 0.0f) << "no throttle while crashed";
}

TEST_F(RobotSpeedControl, InFirstGearTheClutchComesInOverTheLastThousandRpmBelowTheDownshiftSpeed) {
  b->gear = 0;
  const float D = b->model.downshift_rpm;
  ASSERT_GT(D, 1000.0f);
  struct row {
    float rpm, clutch;
  } rows[] = {{0, 0}, {D - 1200, 0}, {D - 1000, 0}, {D - 750, 0.25f}, {D - 500, 0.5f}, {D, 1}, {D + 3000, 1}};
  for (const row& r : rows) {
    b->engine_speed = r.rpm / 9.549296585513721f;
    robot_speed_control(b, 10, 30);
    EXPECT_NEAR(b->controls.clutch, r.clutch, 1e-3f) << "rpm " << r.rpm << " (downshift at " << D << ")";
  }
}

TEST_F(RobotSpeedControl, InTheAirThePitchDecidesThrottleClutchAndRearBrake) {
  b->rear_contact.depth = 0;
  dBodyID frame = b->bodies[bike_body_frame];
  dBodyID front = b->bodies[bike_body_front_wheel];
  dBodyID rear = b->bodies[bike_body_rear_wheel];
  const dReal* rp = dBodyGetPosition(rear);
  const dReal* fp0 = dBodyGetPosition(front);
  const float fx = (float)fp0[0], fz = (float)fp0[2];
  dVector3 x_axis;
  dBodyVectorToWorld(frame, 1, 0, 0, x_axis);
  struct row {
    float h, w;  // front wheel height over the rear (ft), pitch rate about the frame's x (rad/s)
    float throttle, clutch, rear_brake;
  } rows[] = {
      {-0.5f, -0.2f, 1, 0.125f, 0},       // nose down and pitching down: drive
      {-0.5f, 0.2f, 0, 0.125f, 0},        // nose down but pitching up: coast
      {0.5f, -1.0f, 1, 0.125f, 0},        // nose up, pitching down fast
      {0.5f, -0.5f, 0, 0.125f, 0},        // nose up, pitching down slowly
      {1.5f, -0.2f, 0, 0, 1},             // well nose up: rear brake brings the nose down
      {1.5f, -pi / 8 - 0.05f, 0, 0.125f, 0},  // ... unless it already comes down
  };
  for (const row& r : rows) {
    dBodySetPosition(front, fx, rp[1] + r.h, fz);
    dBodySetAngularVel(frame, r.w * x_axis[0], r.w * x_axis[1], r.w * x_axis[2]);
    b->controls.front_brake = b->controls.rear_brake = 0.7f;
    robot_speed_control(b, 30, 30);
    EXPECT_EQ(b->controls.throttle, r.throttle) << "h " << r.h << " w " << r.w;
    EXPECT_EQ(b->controls.clutch, r.clutch) << "h " << r.h << " w " << r.w;
    EXPECT_EQ(b->controls.rear_brake, r.rear_brake) << "h " << r.h << " w " << r.w;
    EXPECT_EQ(b->controls.front_brake, 0.0f) << "h " << r.h << " w " << r.w;
  }
  b->crash_timer = 50;
  dBodySetPosition(front, fx, rp[1] - 0.5f, fz);
  dBodySetAngularVel(frame, -0.2f * x_axis[0], -0.2f * x_axis[1], -0.2f * x_axis[2]);
  robot_speed_control(b, 30, 30);
  EXPECT_EQ(b->controls.throttle, 0.0f) << "no throttle in the air while crashed";
}

class RobotAvoid : public RobotRiding {
 protected:
  // The robot at the centre doing v along -z, the other rider X ft straight ahead doing u.
  float avoid(float seconds_after_start, float v, float V, float X, float u, float other_dx = 0) {
    if (!me) me = at_centre(v);
    if (!other) other = robot(cx + 60, cz + 60);
    const float mine[3] = {0, 0, -v}, theirs[3] = {0, 0, -u};
    robots_place_frame(me, frame[0], frame[1], frame[2], mine);
    robots_place_frame(other, frame[0] + other_dx, frame[1], frame[2] - X, theirs);
    robots_at_time(race_state.start_tick / 128.0f + seconds_after_start);
    for (int& id : me->noted_line_ids) id = 7;
    return robot_avoid_speed(me, 1.0e6f, basis, v, V, other);
  }
  bool notes_cleared() const {
    for (int id : me->noted_line_ids)
      if (id != 0) return false;
    return true;
  }
  bike* me = nullptr;
  bike* other = nullptr;
};

TEST_F(RobotAvoid, CloseBehindASlowerRiderTheTargetIsCappedAtItsSpeed) {
  struct row {
    float tau, X, want;
  } rows[] = {
      {0, 15, 7.5f},    // full from the gate drop: 20 ft, 3/4 of its speed
      {1, 19.9f, 7.5f},
      {10, 15, 7.5f},
      {10, 19.9f, 7.5f},
      {100, 13, 9.5f},  // eased to a fifth by 100 s: 13.6 ft, 95 %
      {300, 13, 9.5f},  // and no further
  };
  for (const row& r : rows) {
    EXPECT_NEAR(avoid(r.tau, 30, 30, r.X, 10), r.want, 1e-3f) << r.tau << " s after the start, " << r.X << " ft";
    EXPECT_FALSE(notes_cleared()) << "a close rider does not spoil the line";
  }
  EXPECT_NEAR(avoid(10, 30, 5, 15, 10), 5.0f, 1e-5f) << "a lower target stays";
  EXPECT_NEAR(avoid(10, 30, 30, 15, -10), 0.0f, 1e-5f) << "a rider coming the other way has no forward speed";
}

TEST_F(RobotAvoid, FartherAwayTheRobotSlowsWhenItWouldCloseTheGap) {
  // At 30 ft/s the gap is 21 ft (0.7 s; 10 s after the start the fixed gap is 20 ft).
  // Behind a rider doing 10 the robot needs 4 s to slow down, covering 80 ft to the
  // other's 40 + X.
  struct row {
    float X, want;
    bool cleared;
  } rows[] = {
      {30, 10, true},          // closing 10 ft: slow to its speed
      {50, 10, true},          // closing -10: (10 / 3) capped at 1
      {58, 10, true},          // closing -18: (3 / 3)
      {60, 23.333333f, true},  // closing -20: a third of the way
      {61, 30, false},         // closing -21: beyond the gap, keep the target
      {200, 30, false},
  };
  for (const row& r : rows) {
    EXPECT_NEAR(avoid(10, 30, 30, r.X, 10), r.want, 1e-3f) << r.X << " ft";
    EXPECT_EQ(notes_cleared(), r.cleared) << r.X << " ft";
  }
  EXPECT_EQ(avoid(10, 30, 30, 25, 35), 30.0f) << "a faster rider ahead";
  EXPECT_FALSE(notes_cleared());
  // Only its motion around the robot's turning centre counts: 10 ft/s forward and 10
  // toward the centre is a forward speed of 10.
  const float mine[3] = {0, 0, -30}, theirs[3] = {-10, 0, -10};
  robots_place_frame(other, frame[0], frame[1], frame[2] - 15, theirs);
  robots_place_frame(me, frame[0], frame[1], frame[2], mine);
  EXPECT_NEAR(robot_avoid_speed(me, -1.0e6f, basis, 30, 30, other), 7.5f, 1e-3f);
}

TEST_F(RobotAvoid, AtSpeedTheGapIsWhatTheRobotCoversInSevenTenthsOfASecond) {
  // 10 s after the start the fixed gap is 20 ft; at 40 ft/s it is 28 ft.
  struct row {
    float v, u, X, want;
    const char* what;
  } rows[] = {
      {40, 35, 25, 26.25f, "inside 28 ft: capped at 3/4 of its speed"},
      {40, 35, 30, 39.166667f, "closing to 27.5 ft of it: a sixth of the way to its speed"},
      {40, 35, 40, 40, "closing to 37.5 ft: beyond the gap"},
      {20, 10, 19, 7.5f, "at 20 ft/s the fixed 20 ft hold"},
  };
  for (const row& r : rows) EXPECT_NEAR(avoid(10, r.v, r.v, r.X, r.u), r.want, 1e-3f) << r.what;
}

// One tick of normal riding with the probe on.
class RobotRide : public RobotRiding {
 protected:
  // The robot at the centre doing v along -z, 2.5 ft past point 4 of a straight line
  // along -z with points 7.5 ft apart at line_speed, heading for point 5.
  bike* rider(float v, float line_speed, int points = 40) {
    // Only the riders a test puts ahead count: earlier robots leave their slots.
    for (bike* o : scenario_bikes()) rider_slots[o->slot] = nullptr;
    bike* b = at_centre(v);
    std::vector<line_point> line;
    for (int i = 0; i < points; i++) line.push_back(robots_world_point(frame[0], frame[1], frame[2] + 32.5f - 7.5f * i, line_speed));
    robots_set_line(b, line, 5);
    robots_at_time(race_state.start_tick / 128.0f + 10);  // distance kept in full
    b->robot_progress_tick = race_state.tick;
    b->next_gate = 3;
    b->front_contact.depth = b->rear_contact.depth = 0.05f;
    for (float& c : b->front_contact.point_velocity) c = 0;  // a gripping front tyre
    b->gear = 2;
    robot_ride_probe_slot = b->slot;
    return b;
  }
  // Another robot `ahead` ft up the line and `side` ft off it, doing `speed` along the
  // line with its frame leaned by `lean` rad.
  bike* other_on_line(float ahead, float side, float speed, float lean) {
    bike* o = robot(cx + 100, cz + 100);
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 0, 1, lean);
    dBodySetRotation(o->bodies[bike_body_frame], R);
    const float theirs[3] = {0, 0, -speed};
    robots_place_frame(o, frame[0] + side, frame[1], frame[2] - ahead, theirs);
    return o;
  }
  // Bends the line from point `from` on into a circle of radius r to the side s (+1 = +x).
  void bend(bike* b, int from, float r, float s) {
    line_point* p = robot_points(b);
    const line_point start = p[from];
    for (int i = from; i < b->robot_line.count; i++) {
      float a = 7.5f * (float)(i - from) / r;
      p[i].x = start.x + s * r * (1 - std::cos(a));
      p[i].z = start.z - r * std::sin(a);
    }
  }
  const robot_ride_probe& probe() const { return robot_ride_probe_last; }
};

TEST_F(RobotRide, AStaleLineIsHandedToCarefulRiding) {
  bike* b = rider(30, 30);
  b->controls.throttle = 0.3f;
  b->controls.steer = 0.4f;
  b->robot_progress_tick = race_state.tick - 3 * 128;
  robot_ride(b);
  EXPECT_EQ(b->robot_mode, 0) << "3 s without a point is still normal riding";
  b->controls.throttle = 0.3f;
  b->controls.steer = 0.4f;
  b->robot_progress_tick = race_state.tick - 3 * 128 - 1;
  robot_ride(b);
  EXPECT_EQ(b->robot_mode, 3);
  EXPECT_EQ(b->controls.throttle, 0.3f) << "no controls written";
  EXPECT_EQ(b->controls.steer, 0.4f) << "no controls written";
}

TEST_F(RobotRide, AtWalkingPaceTheRobotRidesUpright) {
  struct row {
    float v, share;  // share of the turn's lean that is kept
  } rows[] = {{5, 0}, {7.4f, 0}, {8.75f, 0.5f}, {12, 1}};
  for (const row& r : rows) {
    bike* b = rider(r.v, r.v);
    bend(b, 4, 40, 1);
    robot_ride(b);
    ASSERT_EQ(probe().tick, race_state.tick);
    EXPECT_GT(std::fabs(probe().theta), 0.01f) << "the turn asks for a lean at " << r.v << " ft/s";
    EXPECT_LT(std::fabs(probe().theta), 0.7f) << "within the grip of the flat field";
    EXPECT_NEAR(probe().theta_ground, r.share * probe().theta, 1e-5f) << r.v << " ft/s";
  }
}

TEST_F(RobotRide, TheGroundLimitsTheLeanAndTheSpeedOfATurn) {
  // Friction 0.2: the flat ground holds atan(0.2) of lean either way, and a 30 ft turn at
  // 40 ft/s asks for more. The limit holds a novice or an amateur to the speed that lean
  // holds the turn at; an expert to its own speed: the throttle shuts, but it brakes only
  // where its line is slower.
  current_terrain->tiles[0].friction[0] = 0.2f;
  const float gamma = std::atan(0.2f);
  const int loaded = lines_file_index;
  struct row {
    int skill;
    float line_speed, V;  // V < 0: the held speed of the turn
    float brake;
  } rows[] = {
      {2, 40, 40, 0}, {2, 60, 40, 0}, {2, 30, 30, 1}, {0, 40, -1, 1}, {1, 60, -1, 1}, {-1, 40, -1, 1},
  };
  for (const row& r : rows) {
    lines_file_index = r.skill;
    bike* b = rider(40, r.line_speed);
    bend(b, 4, 30, 1);
    robot_ride(b);
    const float lean = body_lean_angle(b->bodies[bike_body_frame]);
    EXPECT_GT(std::fabs(probe().theta), gamma + 0.1f) << "the turn alone asks for more lean";
    EXPECT_NEAR(std::fabs(probe().theta_ground - lean), gamma, 2e-3f);
    const float held = std::sqrt(32.0f * probe().k * std::fabs(probe().R) * std::tan(std::fabs(probe().theta_ground)));
    EXPECT_LT(held, 30.0f) << "the lean the ground allows holds the turn only much slower";
    EXPECT_NEAR(probe().V, r.V < 0 ? held : r.V, 1e-2f) << "skill " << r.skill << ", line " << r.line_speed;
    EXPECT_EQ(b->controls.throttle, 0.0f) << "skill " << r.skill << ", line " << r.line_speed;
    EXPECT_NEAR(b->controls.front_brake, r.brake, 1e-5f) << "skill " << r.skill << ", line " << r.line_speed;
    EXPECT_NEAR(b->controls.rear_brake, r.brake, 1e-5f) << "skill " << r.skill << ", line " << r.line_speed;
    EXPECT_EQ(b->robot_limit_tick, race_state.tick);
  }
  lines_file_index = loaded;

  // Good grip holds the same turn at half the speed: nothing is limited.
  current_terrain->tiles[0].friction[0] = 3.0f;
  bike* b = rider(20, 20);
  bend(b, 4, 30, 1);
  robot_ride(b);
  EXPECT_GT(std::fabs(probe().theta), gamma + 0.1f);
  EXPECT_EQ(probe().theta_ground, probe().theta);
  EXPECT_EQ(b->robot_limit_tick, -1000000);
}

TEST_F(RobotRide, AfterAGripLimitTheThrottleRisesOnlyAnEighthPerTick) {
  struct row {
    int limit_ago;  // ticks since the grip limit, -1 for none
    float line_speed, before, after;
  } rows[] = {
      {0, 60, 0.2f, 0.325f},     // wants full throttle, may add 1/8
      {15, 60, 0.2f, 0.325f},    // still within an eighth of a second
      {15, 60, 0.9f, 1.0f},      // never above full throttle
      {17, 60, 0.2f, 1.0f},      // after it the throttle may jump up
      {-1, 60, 0.2f, 1.0f},
      {-1, 5, 0.5f, 0.46875f},   // it falls only 1/32 per tick
      {3, 5, 0.5f, 0.0f},        // except right after a grip limit
  };
  for (const row& r : rows) {
    bike* b = rider(20, r.line_speed);
    b->robot_throttle = r.before;
    b->robot_limit_tick = r.limit_ago < 0 ? -1000000 : race_state.tick - r.limit_ago;
    robot_ride(b);
    EXPECT_NEAR(b->controls.throttle, r.after, 1e-5f) << "limit " << r.limit_ago << " ticks ago, line " << r.line_speed;
    EXPECT_NEAR(b->robot_throttle, r.after, 1e-5f);
  }
}

TEST_F(RobotRide, AThrottleBurstInTheAirEndsAtTheTouchdown) {
  // At 20 ft/s on a line that says 5, nose down and pitching down in the air: the air
  // control opens the throttle to lift the nose. Back on the ground the robot wants
  // none, and gets none at once rather than the burst let down a 1/32 per tick.
  bike* b = rider(20, 5);
  b->robot_throttle = 0;
  b->robot_limit_tick = -1000000;
  b->front_contact.depth = b->rear_contact.depth = 0;
  dBodyID frame = b->bodies[bike_body_frame];
  const dReal* rp = dBodyGetPosition(b->bodies[bike_body_rear_wheel]);
  const dReal* fp = dBodyGetPosition(b->bodies[bike_body_front_wheel]);
  dBodySetPosition(b->bodies[bike_body_front_wheel], fp[0], rp[1] - 0.5f, fp[2]);
  dVector3 x_axis;
  dBodyVectorToWorld(frame, 1, 0, 0, x_axis);
  dBodySetAngularVel(frame, -0.2f * x_axis[0], -0.2f * x_axis[1], -0.2f * x_axis[2]);
  robot_ride(b);
  EXPECT_EQ(b->controls.throttle, 1.0f) << "in the air the pitch asks for throttle";
  b->front_contact.depth = b->rear_contact.depth = 0.05f;
  dBodySetAngularVel(frame, 0, 0, 0);
  robot_ride(b);
  EXPECT_EQ(b->controls.throttle, 0.0f) << "on the ground, 15 ft/s too fast";
  // On the ground the throttle still falls only a 1/32 per tick.
  b->robot_throttle = 0.5f;
  robot_ride(b);
  EXPECT_NEAR(b->controls.throttle, 0.46875f, 1e-5f);
}

TEST_F(RobotRide, BeforeAJumpTheRobotHoldsAtLeastItsSpeed) {
  // Riding at 30 ft/s on a line that says 20, with the take-off some points ahead.
  struct row {
    int take_off;  // first airborne point, -1 for none
  } rows[] = {{-1}, {8}, {14}};
  for (const row& r : rows) {
    bike* b = rider(30, 20);
    line_point* p = robot_points(b);
    if (r.take_off >= 0)
      for (int i = r.take_off; i < r.take_off + 4; i++) p[i].speed = -20;
    robot_ride(b);
    const float p5 = 5.0f / 30.0f;  // point 5 lies 5 ft ahead
    float t_jump = r.take_off < 0 ? 1e6f : p5 + (float)(r.take_off - 5) * 0.25f;
    float e = std::fmin(std::fmax((t_jump - 3) * -0.5f, 0.0f), 1.0f);
    EXPECT_NEAR(probe().t_jump, t_jump, 1e-3f) << "take-off at " << r.take_off;
    EXPECT_NEAR(probe().V, 20 + e * 10, 1e-2f) << "take-off at " << r.take_off;
  }
}

TEST_F(RobotRide, BeforeAJumpARiderAheadStillSlowsTheRobot) {
  // Riding at 30 ft/s on a line that says 20, the take-off a second ahead: alone the
  // robot holds its 30 ft/s; 8 ft behind a rider doing 10 it slows to that rider's
  // pace, as anywhere else.
  const float theirs[3] = {0, 0, -10.0f};
  for (bool ahead : {false, true}) {
    bike* b = rider(30, 20);
    line_point* p = robot_points(b);
    for (int i = 8; i < 12; i++) p[i].speed = -20;
    if (ahead) robots_place_frame(robot(cx + 100, cz + 100), frame[0], frame[1], frame[2] - 8, theirs);
    robot_ride(b);
    EXPECT_LT(probe().t_jump, 1.0f);
    EXPECT_NEAR(probe().V, ahead ? 7.5f : 30.0f, 1e-2f) << (ahead ? "behind a slower rider" : "alone");
  }
}

TEST_F(RobotRide, EasingOffAfterALandingARiderAheadStillSlowsTheRobot) {
  // Landed at 40 ft/s on a line that says 30, half a second into the easing: alone the
  // target lies halfway between the two; 8 ft behind a rider doing 10 it is that
  // rider's pace, not eased back up toward the landing speed.
  const float theirs[3] = {0, 0, -10.0f};
  for (bool ahead : {false, true}) {
    bike* b = rider(40, 30);
    b->robot_flight = 96;
    if (ahead) robots_place_frame(robot(cx + 100, cz + 100), frame[0], frame[1], frame[2] - 8, theirs);
    robot_ride(b);
    EXPECT_NEAR(probe().V, ahead ? 7.5f : 35.0f, 1e-2f) << (ahead ? "behind a slower rider" : "alone");
  }
}

TEST_F(RobotRide, ASlowerRiderCrossingAheadSlowsTheRobot) {
  bike* b = rider(30, 30);
  // 8 ft ahead, doing 10 ft/s 30 degrees to the right of the robot's travel.
  bike* o = robot(cx + 100, cz + 100);
  const float theirs[3] = {5.0f, 0, -8.6602540f};
  robots_place_frame(o, frame[0], frame[1], frame[2] - 8, theirs);
  robot_ride(b);
  EXPECT_NEAR(probe().V, 8.6602540f * 0.75f, 1e-2f) << "its forward speed, less a quarter, 10 s after the start";

  // The same rider 8 ft behind the robot is left alone.
  robots_place_frame(o, frame[0], frame[1], frame[2] + 8, theirs);
  robot_ride(b);
  EXPECT_NEAR(probe().V, 30.0f, 1e-2f);
}

TEST_F(RobotRide, ASlowerRiderStraightAheadOnTheSameHeadingSlowsTheRobot) {
  // Riders travelling the same way have parallel boxes: only edges of different kinds
  // cross. Straight ahead and a little to the side, at 8 ft, doing 10 ft/s.
  const float side[] = {0.0f, 1.5f, -3.0f};
  for (float dx : side) {
    bike* b = rider(30, 30);
    bike* o = robot(cx + 100, cz + 100);
    const float theirs[3] = {0, 0, -10.0f};
    robots_place_frame(o, frame[0] + dx, frame[1], frame[2] - 8, theirs);
    robot_ride(b);
    EXPECT_NEAR(probe().V, 10.0f * 0.75f, 1e-2f) << dx << " ft to the side";
  }
  // Beside the robot's box (more than its 4 ft width away) the rider does not count.
  bike* b = rider(30, 30);
  bike* o = robot(cx + 100, cz + 100);
  const float theirs[3] = {0, 0, -10.0f};
  robots_place_frame(o, frame[0] + 5, frame[1], frame[2] - 8, theirs);
  robot_ride(b);
  EXPECT_NEAR(probe().V, 30.0f, 1e-2f);
}

TEST_F(RobotRide, OnOneWheelAndTouchingDownTheRobotKeepsItsLean) {
  // A turn ahead at 40 ft/s: on both wheels the robot rolls into it; with one wheel down
  // or in the first ticks after a flight it keeps the lean it has, and the bars are not
  // thrown over to get a new one.
  struct row {
    float front, rear;  // contact depths
    int flight;
    bool keeps;
  } rows[] = {
      {0.05f, 0.05f, 0, false}, {0.05f, 0, 0, true}, {0, 0.05f, 0, true},
      {0.05f, 0.05f, 2, true},  {0.05f, 0.05f, 40, false},
  };
  for (const row& r : rows) {
    bike* b = rider(40, 40);
    bend(b, 4, 40, 1);
    b->front_contact.depth = r.front;
    b->rear_contact.depth = r.rear;
    b->robot_flight = r.flight;
    robot_ride(b);
    const float lean = body_lean_angle(b->bodies[bike_body_frame]);
    EXPECT_GT(std::fabs(probe().theta), 0.1f) << "the turn asks for a lean";
    if (r.keeps) {
      EXPECT_EQ(probe().theta_ground, lean) << r.front << " " << r.rear << " flight " << r.flight;
      EXPECT_EQ(probe().r, 0.0f);
      EXPECT_LT(std::fabs(b->controls.steer), 0.1f) << r.front << " " << r.rear << " flight " << r.flight;
    } else {
      EXPECT_GT(std::fabs(probe().theta_ground - lean), 0.1f) << r.front << " " << r.rear << " flight " << r.flight;
      EXPECT_GT(std::fabs(b->controls.steer), 0.5f) << "it steers into the lean";
    }
  }
}

TEST_F(RobotRide, HeldToAStandstillBehindARiderTheRobotPutsItsFeetDown) {
  struct row {
    float v, u;  // the robot's speed and that of the rider 6 ft ahead
    float sit;
  } rows[] = {{2, 0, 1}, {3.9f, 2, 1}, {2, 5, 0}, {6, 0, 0}};
  for (const row& r : rows) {
    bike* b = rider(r.v, 30);
    bike* o = robot(cx + 100, cz + 100);
    const float theirs[3] = {0, 0, -r.u};
    robots_place_frame(o, frame[0], frame[1], frame[2] - 6, theirs);
    robot_ride(b);
    EXPECT_EQ(b->controls.sit_dab, r.sit) << r.v << " ft/s behind a rider doing " << r.u;
  }
}

TEST_F(RobotRide, BeforeAJumpTheRobotSlowsForARiderDownOrSlowOnTheLineAhead) {
  // Airborne points 8..11: the line lands at point 12, 57.5 ft ahead, beyond the probe
  // box. The jump is 0.92 s away, so jump preparation alone holds the robot's 30 ft/s.
  // Landed at 30 ft/s the robot stops within 53 ft of the landing (a quarter second at
  // its speed, then 12 ft/s^2 to 8 ft short); point 25 at 155 ft is the last of the
  // twenty points watched from point 5.
  struct row {
    float ahead, side;  // of the other rider from the frame, ft
    float speed;        // its speed along the line
    float lean;         // its lean
    bool slowed;
  } rows[] = {
      {57.5f, 0, 0, 0, true},       // standing where the bike lands
      {65, 3, 0, 0, true},          // standing just past the landing, beside the line
      {57.5f, 0, 20, 1.2f, true},   // sliding along on its side
      {40, 0, 0, 1.2f, true},       // lying under the flight, short of the landing
      {100, 0, 0, 0, true},         // standing past the landing, closer than the robot stops
      {100, 0, 25, 0.8f, false},    // leaning hard through a turn there at speed
      {150, 2, 0, 1.2f, false},     // lying far enough past the landing to stop short of
      {57.5f, 0, 15, 0, false},     // riding on at the line's speed (20)
      {57.5f, 7, 0, 0, false},      // standing 7 ft off the line
      {175, 0, 0, 0, false},        // standing beyond the watched line
  };
  for (const row& r : rows) {
    bike* b = rider(30, 20);
    line_point* p = robot_points(b);
    for (int i = 8; i < 12; i++) p[i].speed = -20;
    other_on_line(r.ahead, r.side, r.speed, r.lean);
    robot_ride(b);
    SCOPED_TRACE(testing::Message() << r.ahead << " ft ahead, " << r.side << " ft aside, " << r.speed << " ft/s");
    if (r.slowed)
      EXPECT_NEAR(probe().V, 10.0f, 1e-3f) << "slow enough to roll the jump";
    else
      EXPECT_GE(probe().V, 30.0f - 1e-3f) << "jump preparation holds its speed";
  }
}

TEST_F(RobotRide, OnTheGroundARiderDownOnTheLineAheadSlowsTheRobotToStopShortOfThem) {
  // No jump on the line. The other rider is beyond the probe box or beside it, so only
  // the watch of the line ahead can slow the robot: to the speed from which it stops
  // 8 ft short of the first point passing within 6 ft of the rider, braking at 12 ft/s^2,
  // but not below 10 ft/s. Points lie 5, 12.5, 20, ... ft ahead.
  struct row {
    float ahead, side;  // of the other rider from the frame, ft
    float speed, lean;  // its speed along the line and its lean
    float V;            // the target speed
  } rows[] = {
      {40, 0, 0, 1.2f, std::sqrt(24.0f * (35 - 8))},    // lying on the line, first point at 35 ft
      {20, 5, 0, 1.2f, std::sqrt(24.0f * (20 - 8))},    // lying beside the line, closer
      {5, 5, 0, 1.2f, 10},                              // closer than the room: at least 10 ft/s
      {60, 0, 0, 1.2f, 30},                             // far enough to stop from the line's 30
      {40, 7, 0, 1.2f, 30},                             // lying 7 ft off the line
      {40, 0, 3, 0.8f, std::sqrt(24.0f * (35 - 8))},    // lying over at walking pace
      {40, 0, 30, 0.8f, 30},                            // leaning hard through a turn at speed
      {40, 0, 10, 0, 30},                               // riding slowly: the probe's to judge
      {90, 0, 0, 1.2f, 30},                             // beyond two seconds of the line
  };
  for (const row& r : rows) {
    bike* b = rider(30, 30);
    other_on_line(r.ahead, r.side, r.speed, r.lean);
    robot_ride(b);
    EXPECT_NEAR(probe().V, r.V, 1e-2f) << r.ahead << " ft ahead, " << r.side << " ft aside, lean " << r.lean;
  }
}

TEST_F(RobotRide, ABikeLyingOverAtWalkingPaceIsHandedToCarefulRiding) {
  struct row {
    float v, lean;
    int mode;
  } rows[] = {{3, 0.8f, 3}, {3, -1.2f, 3}, {3, 0.5f, 0}, {8, 0.8f, 0}};
  for (const row& r : rows) {
    bike* b = rider(r.v, 30);
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 0, 1, r.lean);
    dBodySetRotation(b->bodies[bike_body_frame], R);
    robot_ride(b);
    EXPECT_EQ(b->robot_mode, r.mode) << r.v << " ft/s, lean " << r.lean;
  }
}

TEST_F(RobotRide, InFlightAndJustAfterLandingTheRobotIsHeldAsAtTheJump) {
  // A line with no airborne point left ahead and a turn in it: on the ground the robot
  // leans into the turn; in the air it is held within the jump's lean limit.
  const float jump_limit = 3.14159265f / 2 - 1.3744469f;
  bike* b = rider(30, 30);
  bend(b, 4, 30, 1);
  b->robot_flight = 0;
  robot_ride(b);
  EXPECT_GT(std::fabs(probe().theta_ground), jump_limit + 0.05f) << "on the ground the turn asks for more lean";

  // Neither wheel down for 8 ticks: in flight.
  b = rider(30, 30);
  bend(b, 4, 30, 1);
  b->robot_flight = 0;
  b->robot_air_ticks = 0;
  b->front_contact.depth = b->rear_contact.depth = 0;
  for (int i = 0; i < 7; i++) robot_track_flight(b);
  EXPECT_EQ(b->robot_flight, 0) << "7 ticks in the air is a bump, not a flight";
  robot_track_flight(b);
  EXPECT_NE(b->robot_flight, 0);
  robot_ride(b);
  EXPECT_EQ(probe().t_jump, 0.0f);
  EXPECT_LE(std::fabs(probe().theta_ground), jump_limit + 1e-5f);
  EXPECT_GE(probe().V, 30.0f - 1e-3f) << "no braking into the landing";

  // Landed: one wheel down keeps the hold, both down for 32 ticks end it.
  b->front_contact.depth = 0.05f;
  for (int i = 0; i < 40; i++) robot_track_flight(b);
  EXPECT_NE(b->robot_flight, 0) << "the rear wheel is still in the air";
  b->rear_contact.depth = 0.05f;
  for (int i = 0; i < 31; i++) robot_track_flight(b);
  robot_ride(b);
  EXPECT_EQ(probe().t_jump, 0.0f) << "still held";
  robot_track_flight(b);
  robot_ride(b);
  EXPECT_NE(probe().t_jump, 0.0f) << "the hold ends after 32 ticks on both wheels";
  // Then the target eases over a second from the landing speed to the line's: no full
  // brake for landing 10 ft/s faster than the line.
  struct {
    int flight;
    float V;
  } rows[] = {{33, 40.0f - 10.0f / 128}, {96, 35.0f}, {160, 30.0f}};
  for (const auto& r : rows) {
    b = rider(40, 30);
    b->robot_flight = r.flight;
    robot_ride(b);
    EXPECT_NEAR(probe().V, r.V, 0.05f) << "flight " << r.flight;
  }
  b->robot_flight = 160;
  robot_track_flight(b);
  EXPECT_EQ(b->robot_flight, 0) << "and ends with the second";
}

}  // namespace
