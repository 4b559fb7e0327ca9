// The robot driver on a flat field: the roster and personalities, the launch ramp,
// the progress along the working line, a robot without lines holding at the gate, the
// start phase of each personality, following the line's points, careful riding, and
// the choice of the next line from a small store (skill type by personality and
// lead, the recently-picked penalty and its stamping, and the route bonus).
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/body_util.h"
#include "game/race.h"
#include "robots/line_store.h"
#include "robots/lines.h"
#include "robots/riding.h"
#include "robots/robots.h"
#include "support/robots_driver_fixture.h"
#include "support/robots_store.h"
#include "track/timing_gates.h"

namespace {

TEST(RobotRoster, EveryRowNamesAKnownPersonalityAndBike) {
  std::set<std::string> plates;
  int counts[personality_count] = {};
  int small_bikes = 0;
  for (const robot_rider& r : robot_roster) {
    ASSERT_NE(r.plate, nullptr);
    EXPECT_TRUE(plates.insert(r.plate).second) << "plate " << r.plate << " twice";
    int p = personality_find(r.personality);
    EXPECT_GE(p, 1) << "plate " << r.plate << ": " << r.personality;
    counts[p]++;
    EXPECT_NE(bike_model_find(bike_model_current_name(r.model)), nullptr) << "plate " << r.plate << ": " << r.model;
    small_bikes += std::strstr(r.model, "125") != nullptr;
  }
  EXPECT_EQ(plates.size(), 80u);
  EXPECT_STREQ(robot_roster[0].plate, "20");
  EXPECT_STREQ(robot_roster[79].plate, "99");
  EXPECT_EQ(counts[personality_find("plover")], 40);
  EXPECT_EQ(counts[personality_find("heron")], 20);
  EXPECT_EQ(counts[personality_find("kestrel")], 20);
  EXPECT_EQ(counts[personality_find("tester")], 0) << "testers come only from --practice";
  EXPECT_EQ(small_bikes, 20);
}

TEST(RobotPersonalities, NamesFindTheirRows) {
  struct row {
    const char* name;
    int index;
  } rows[] = {{"heron", 1}, {"plover", 2}, {"kestrel", 3}, {"tester", 4}, {"empty", 0}, {"Heron", 0}, {"", 0},
              {nullptr, 0}};
  for (const row& r : rows) EXPECT_EQ(personality_find(r.name), r.index) << (r.name ? r.name : "(null)");
  // Start delays lie inside 0..0.5 s with min <= max; leading types are planned ones.
  for (int i = 1; i < personality_count; i++) {
    const personality_row& p = personality_table[i];
    EXPECT_LE(p.start_delay_min, p.start_delay_max) << p.name;
    EXPECT_GE(p.start_delay_min, 0.0f) << p.name;
  }
  EXPECT_EQ(personality_table[2].skill_type, 2);
  EXPECT_EQ(personality_table[2].leading_skill_type, 1);
  EXPECT_EQ(personality_table[2].lead_threshold, 10.0f);
  EXPECT_EQ(personality_table[4].skill_type, 3);
}

class RobotDriver : public RobotField {};

TEST_F(RobotDriver, LaunchLetsTheClutchOutOverAQuarterSecondWithTheFeetComingUp) {
  bike* b = robot(cx, cz);
  struct row {
    float s, clutch;
    bool automatic;
  } rows[] = {{-0.1f, 0, false}, {0, 0, false}, {0.1f, 0.4f, false}, {0.18f, 0.72f, false},
              {0.1875f, 0.75f, true}, {0.25f, 1, true}, {1.5f, 1, true}};
  for (const row& r : rows) {
    b->gear = 3;
    b->flags = 0;
    b->controls.front_brake = b->controls.rear_brake = b->controls.steer = 0.5f;
    robot_launch(b, r.s);
    EXPECT_EQ(b->controls.throttle, 1.0f) << r.s << " s";
    EXPECT_NEAR(b->controls.clutch, r.clutch, 1e-6f) << r.s << " s";
    EXPECT_NEAR(b->controls.sit_dab, 1 - r.clutch, 1e-6f) << r.s << " s";
    EXPECT_EQ(b->controls.front_brake, 0.0f);
    EXPECT_EQ(b->controls.rear_brake, 0.0f);
    EXPECT_EQ(b->controls.steer, 0.0f);
    EXPECT_EQ((b->flags & bike_flag_automatic_shifting) != 0, r.automatic) << r.s << " s";
    EXPECT_EQ(b->gear, r.automatic ? 3 : 1) << "second gear until the shifting is automatic, " << r.s << " s";
  }
  b->crash_timer = 10;
  robot_launch(b, 0.1f);
  EXPECT_EQ(b->controls.throttle, 0.0f);
  EXPECT_EQ(b->controls.sit_dab, 0.0f);
}

TEST_F(RobotDriver, ProgressIsTheFirstPointAheadPlusHowFarTheBikeIsPastThePointBefore) {
  bike* b = robot(cx, cz);
  const dReal* f = dBodyGetPosition(b->bodies[bike_body_frame]);
  // Points every 10 ft along -z from 13 ft behind the frame: point 1 lies 3 ft behind,
  // point 2 7 ft ahead.
  std::vector<line_point> line = robots_heading_line((float)f[0], (float)f[2] + 13, 0, 10, 8, 30);
  for (line_point& p : line) p.y = (float)f[1];
  struct row {
    int robot_point;
    float progress;
  } rows[] = {
      {0, 0},     // nothing reached yet
      {1, 1},     // the point before the target lies behind: the target itself
      {2, 2},
      {3, 2.3f},  // the target is ahead of the bike too: 2 + 3/10
      {6, 2.3f},
      {8, 2.3f},
  };
  for (const row& r : rows) {
    robots_set_line(b, line, r.robot_point);
    EXPECT_NEAR(robot_line_progress(b), r.progress, 1e-4f) << "robot point " << r.robot_point;
  }
  // Every point from the target back to point 0 ahead of the bike.
  robots_set_line(b, robots_heading_line((float)f[0], (float)f[2] - 5, 0, 10, 8, 30), 4);
  EXPECT_NEAR(robot_line_progress(b), 0.0f, 1e-4f);
}

TEST_F(RobotDriver, APersonalityOfZeroIsNotDriven) {
  bike* b = robot(cx, cz, 0, 0, 0);
  robots_set_line(b, robots_heading_line(cx, cz - 100, 0, 10, 30, 30), 0);
  b->controls = bike_controls{0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0, 0, 0};
  b->flags = 0;
  robots_at_time(30);
  auto_pilot(b);
  EXPECT_EQ(b->flags, 0);
  EXPECT_EQ(b->controls.throttle, 0.3f);
  EXPECT_EQ(b->controls.front_brake, 0.3f);
  EXPECT_EQ(b->robot_point, 0);
}

TEST_F(RobotDriver, WithoutLinesTheRobotHoldsAtTheGate) {
  bike* b = robot(cx, cz);
  const uint8_t aids = bike_flag_stop_wheelies_engine | bike_flag_stop_wheelies_brake | bike_flag_front_antilock |
                       bike_flag_rear_antilock | bike_flag_automatic_shifting;
  auto check = [&](const char* what) {
    for (float t : {0.0f, 6.0f, 14.2f, 20.0f, 90.0f}) {
      robots_at_time(t);
      b->controls.throttle = b->controls.clutch = 0.5f;
      b->flags = 0;
      auto_pilot(b);
      EXPECT_EQ(b->controls.throttle, 0.0f) << what << " at " << t << " s";
      EXPECT_EQ(b->controls.clutch, 0.0f) << what << " at " << t << " s";
      EXPECT_EQ(b->controls.front_brake, 1.0f) << what << " at " << t << " s";
      EXPECT_EQ(b->controls.rear_brake, 1.0f) << what << " at " << t << " s";
      EXPECT_EQ(b->controls.steer, 0.0f) << what << " at " << t << " s";
      EXPECT_EQ(b->controls.sit_dab, 1.0f) << what << " at " << t << " s";
      EXPECT_EQ(b->flags & aids, aids) << what;
      EXPECT_EQ(b->robot_line.count, 0) << what;
      EXPECT_EQ(b->robot_section, 0) << what;
    }
  };
  check("no store");
  robots_test_store store(1, 2);
  check("an empty store");
}

TEST_F(RobotDriver, TheStartPhaseHoldsBlipsAndLaunchesAfterThePersonalitysDelay) {
  for (int personality : {1, 3}) {
    const personality_row& row = personality_table[personality];
    for (int run = 0; run < 4; run++) {
      bike* b = robot(cx + 20.0f * run, cz, 0, 0, personality);
      // A line far ahead, so that no point is reached and no line is needed.
      robots_set_line(b, robots_heading_line(cx + 20.0f * run, cz - 200, 0, 10, 20, 30), 0);
      const float t_mark = race_state.start_mark / 128.0f, t_start = race_state.start_tick / 128.0f;
      int blips_on = 0, blips_off = 0, launch = -1;
      for (int T = 0; T < race_state.start_tick + 3 * 128 && launch < 0; T++) {
        race_state.tick = T;
        auto_pilot(b);
        const float t = T / 128.0f;
        const bike_controls& c = b->controls;
        if (c.front_brake == 0.0f) {
          launch = T;
          break;
        }
        ASSERT_EQ(c.rear_brake, 1.0f) << "tick " << T;
        ASSERT_EQ(c.clutch, 0.0f) << "tick " << T;
        ASSERT_EQ(c.sit_dab, 1.0f) << "tick " << T;
        ASSERT_EQ(c.steer, 0.0f) << "tick " << T;
        ASSERT_EQ(b->flags & bike_flag_automatic_shifting, 0) << "tick " << T;
        ASSERT_EQ(b->gear, 1) << "tick " << T;
        if (t < t_mark) {
          blips_on += c.throttle == 1.0f;
          blips_off += c.throttle == 0.0f;
        } else if (t < t_mark + 0.125f) {
          ASSERT_EQ(c.throttle, 0.0f) << "the revs drop at the mark, tick " << T;
        } else if (t >= t_mark + 0.5f) {
          ASSERT_EQ(c.throttle, 1.0f) << "full revs from half a second after the mark, tick " << T;
        }
      }
      EXPECT_GT(blips_on, 0) << row.name;
      EXPECT_GT(blips_off, 0) << row.name;
      ASSERT_GE(launch, 0) << row.name << " never launched";
      const float t_launch = launch / 128.0f;
      EXPECT_GE(t_launch, t_start + row.start_delay_min) << row.name;
      EXPECT_LE(t_launch, t_start + row.start_delay_max + 1.0f / 128.0f) << row.name;
      // The launch ramp follows from the robot's start time.
      const float W = b->robot_start_time;
      EXPECT_NEAR(b->controls.clutch, std::fmin(4 * (t_launch - W), 1.0f), 1e-4f) << row.name;
      // The clutch comes out with full throttle while the feet come up; the launch ends
      // a quarter second after the start time and careful riding takes the robot on.
      int end = -1;
      for (int T = launch + 1; T < launch + 40 && end < 0; T++) {
        race_state.tick = T;
        auto_pilot(b);
        const float s = T / 128.0f - W;
        if (s < 0.25f) {
          ASSERT_NEAR(b->controls.clutch, std::fmin(4 * s, 1.0f), 1e-4f) << row.name << " tick " << T;
          ASSERT_NEAR(b->controls.sit_dab, 1.0f - std::fmin(4 * s, 1.0f), 1e-4f) << row.name << " tick " << T;
          ASSERT_EQ(b->controls.throttle, 1.0f) << row.name << " tick " << T;
          if (b->robot_mode == 3) end = T;
        }
      }
      ASSERT_GE(end, 0) << row.name << ": the launch hands over to careful riding";
      EXPECT_GE(end / 128.0f, W + 0.25f - 1.0f / 128.0f - 1e-4f) << row.name;
      EXPECT_EQ(b->robot_progress_tick, end) << row.name << ": careful riding's clock starts at the hand-over";
      EXPECT_NE(b->flags & bike_flag_automatic_shifting, 0) << row.name;
      rider_slots[b->slot] = nullptr;
    }
  }
}

class RobotFollowing : public RobotField {
 protected:
  // A robot at the centre facing -z, 30 s into the race, with a line whose point 5 (the
  // target) is at (dx, dz) from the frame and point 4 at (qx, qz).
  bike* follow(int mode, float dx, float dz, float qx, float qz) {
    for (bike* o : scenario_bikes()) rider_slots[o->slot] = nullptr;
    bike* b = robot(cx, cz);
    const dReal* f = dBodyGetPosition(b->bodies[bike_body_frame]);
    std::vector<line_point> line = robots_heading_line((float)f[0], (float)f[2] + 300, 0, 10, 40, 30);
    line[4] = robots_world_point((float)f[0] + qx, (float)f[1], (float)f[2] + qz, 30);
    line[5] = robots_world_point((float)f[0] + dx, (float)f[1], (float)f[2] + dz, 30);
    robots_set_line(b, line, 5);
    robots_at_time(30);
    b->robot_mode = mode;
    b->robot_progress_tick = race_state.tick - 64;
    b->rear_contact.depth = 0.05f;
    return b;
  }
};

TEST_F(RobotFollowing, APointCountsAsReachedWithinTheReachRadius) {
  struct row {
    int mode;
    float dx, dz, qx, qz;
    bool reached;
  } rows[] = {
      {0, 0, -59, 0, -100, false},  // 59 ft ahead, but Q->P runs against the bike
      {0, 0, -59, 0, 0, true},      // 59 ft ahead along the line
      {0, 0, -61, 0, 0, false},     // beyond 60 ft
      {2, 0, -59, 0, 0, true},
      {3, 0, -29, 0, 0, true},      // careful riding reaches only within 30 ft
      {3, 0, -31, 0, 0, false},
      {0, 3.5f, 0, 0, -100, true},  // within 4 ft it is reached whatever the line does
      {0, 0, -10, 0, -10.5f, true}, // a step of under 1 ft has no direction
      {0, 40, 0, 40, 20, true},     // a point beside the bike on a line running the bike's way
      {0, 40, 0, 40, -20, false},
  };
  for (const row& r : rows) {
    bike* b = follow(r.mode, r.dx, r.dz, r.qx, r.qz);
    const int T = race_state.tick;
    auto_pilot(b);
    EXPECT_EQ(b->robot_point, r.reached ? 6 : 5) << "mode " << r.mode << " P " << r.dx << "," << r.dz;
    if (r.reached) {
      EXPECT_EQ(b->robot_progress_tick, T);
    } else {
      EXPECT_EQ(b->robot_progress_tick, T - 64);
    }
  }
}

TEST_F(RobotFollowing, CarefulRidingLeansTowardTheTargetAtWalkingPace) {
  // Standing still (below 10 ft/s: feet down, at most 1/6 rad of lean, target speed 15).
  struct row {
    float dx, dz;
    float lean;  // target lean
    bool to_mode_3;
  } rows[] = {
      {5, -100, -0.025f, false},      // 0.5 * px / pz
      {-5, -100, 0.025f, false},
      {40, -100, -1.0f / 6, true},    // limited; not well ahead: careful again
      {-150, -100, 1.0f / 6, true},   // more to the side than ahead
      {80, 70, -1.0f / 6, true},      // behind, to the right
  };
  for (const row& r : rows) {
    bike* b = follow(1, r.dx, r.dz, r.dx, r.dz + 20);
    const float lean = body_lean_angle(b->bodies[bike_body_frame]);
    auto_pilot(b);
    float g = std::fmax(-4.0f, std::fmin(4.0f, (r.lean - lean) * 4));
    EXPECT_NEAR(b->controls.steer, std::fmax(-1.0f, std::fmin(1.0f, -2 * g)), 1e-3f) << r.dx << "," << r.dz;
    EXPECT_EQ(b->robot_mode, r.to_mode_3 ? 3 : 1) << r.dx << "," << r.dz;
    EXPECT_EQ(b->controls.sit_dab, 1.0f);
    EXPECT_EQ(b->controls.throttle, 1.0f) << "toward 15 ft/s";
    EXPECT_EQ(b->controls.front_brake, 0.0f);
  }
}

TEST_F(RobotFollowing, CarefulRidingIsHeldBackByARiderAhead) {
  // Walking pace toward a target 100 ft ahead (target speed 15) with a rider standing
  // in the way 10 ft ahead, beside it or behind.
  struct row {
    float dx, dz;
    bool held;
  } rows[] = {{0, -10, true}, {1.5f, -10, true}, {6, -10, false}, {0, 10, false}};
  for (const row& r : rows) {
    bike* b = follow(1, 0, -100, 0, -80);
    const float mine[3] = {0, 0, -6};
    const dReal* f = dBodyGetPosition(b->bodies[bike_body_frame]);
    const float x = (float)f[0], y = (float)f[1], z = (float)f[2];
    robots_place_frame(b, x, y, z, mine);
    bike* o = robot(cx + 100, cz + 100);
    const float still[3] = {0, 0, 0};
    robots_place_frame(o, x + r.dx, y, z + r.dz, still);
    auto_pilot(b);
    if (r.held) {
      EXPECT_EQ(b->controls.throttle, 0.0f) << r.dx << "," << r.dz;
      EXPECT_GT(b->controls.front_brake, 0.0f) << r.dx << "," << r.dz;
    } else {
      EXPECT_EQ(b->controls.throttle, 1.0f) << r.dx << "," << r.dz;
    }
    rider_slots[o->slot] = nullptr;
  }
}

TEST_F(RobotFollowing, ARobotThatReachesNoPointForTenSecondsIsPutBackOnItsLine) {
  // The clock runs from the later of the last point reached and the gate dropping: a
  // robot held at the gate reaches no point while it waits.
  struct row {
    float seconds;        // since the robot last reached a point
    float since_start;    // since the gate dropped
    bool put_back;
  } rows[] = {{9.5f, 16.0f, false}, {10.5f, 16.0f, true}, {14.0f, 1.0f, false}, {14.0f, 9.5f, false},
              {14.0f, 10.5f, true}};
  const int start_tick = race_state.start_tick;
  for (const row& r : rows) {
    bike* b = follow(1, 0, -100, 0, -80);
    race_state.start_tick = race_state.tick - (int)(r.since_start * 128);
    b->robot_progress_tick = race_state.tick - (int)(r.seconds * 128);
    const int T = race_state.tick;
    auto_pilot(b);
    race_state.start_tick = start_tick;
    SCOPED_TRACE(testing::Message() << r.seconds << " s without a point, " << r.since_start << " s after the start");
    if (!r.put_back) {
      EXPECT_EQ(b->robot_progress_tick, T - (int)(r.seconds * 128)) << "not yet";
    } else {
      EXPECT_EQ(b->robot_progress_tick, T) << "put back";
      EXPECT_EQ(b->robot_mode, 0);
      EXPECT_EQ(b->crash_timer, 0);
    }
  }
}

TEST_F(RobotFollowing, AStuckRobotIsPushedAndAfterFortySecondsTriesAnotherPoint) {
  // A robot that has finished is never put back on its line (an unfinished one would
  // be after 10 s without a point, RobotRecovery): it is pushed and lifted.
  bike* b = follow(1, 0, -100, 0, -80);
  b->finished = 1;
  b->robot_progress_tick = race_state.tick - 20 * 128;
  auto_pilot(b);
  EXPECT_EQ(b->controls.throttle, 0.0f);
  EXPECT_EQ(b->controls.clutch, 0.0f);
  EXPECT_EQ(b->controls.front_brake, 0.0f);
  EXPECT_EQ(b->controls.rear_brake, 0.0f);
  EXPECT_EQ(b->controls.sit_dab, 1.0f);
  EXPECT_EQ(b->robot_point, 5);
  const dReal* force = dBodyGetForce(b->bodies[bike_body_frame]);
  EXPECT_GT(force[1], 0.0) << "lifted";

  b = follow(1, 0, -100, 0, -80);
  b->finished = 1;
  b->robot_progress_tick = race_state.tick - 41 * 128;
  auto_pilot(b);
  EXPECT_EQ(b->robot_mode, 3);
  EXPECT_EQ(b->robot_point, race_state.tick % b->robot_line.count);
  EXPECT_EQ(b->robot_progress_tick, race_state.tick);
}

// The frame rolled onto its side by `lean` rad about its travel axis, standing still.
void lay_down(bike* b, float lean) {
  dMatrix3 R;
  dRFromAxisAndAngle(R, 0, 0, 1, lean);
  dBodySetRotation(b->bodies[bike_body_frame], R);
  dBodySetLinearVel(b->bodies[bike_body_frame], 0, 0, 0);
  dBodySetAngularVel(b->bodies[bike_body_frame], 0, 0, 0);
}

TEST_F(RobotFollowing, ABikeLyingOverAtWalkingPaceIsNotDriven) {
  struct row {
    float lean;
    bool driven;
  } rows[] = {{0.3f, true}, {-0.6f, true}, {0.8f, false}, {-1.3f, false}};
  for (const row& r : rows) {
    bike* b = follow(1, 0, -100, 0, -80);
    lay_down(b, r.lean);
    ASSERT_NEAR(std::fabs(body_lean_angle(b->bodies[bike_body_frame])), std::fabs(r.lean), 1e-3f);
    auto_pilot(b);
    if (r.driven) {
      EXPECT_EQ(b->controls.throttle, 1.0f) << r.lean;
    } else {
      EXPECT_EQ(b->controls.throttle, 0.0f) << r.lean;
      EXPECT_EQ(b->controls.clutch, 0.0f) << r.lean;
      EXPECT_EQ(b->controls.steer, 0.0f) << r.lean;
      EXPECT_EQ(b->controls.sit_dab, 1.0f) << r.lean;
    }
  }
}

TEST_F(RobotFollowing, ARobotLyingOnItsSideForOneAndAHalfSecondsIsPutBackOnItsLine) {
  // On its side, or lying over at walking pace (as a bike propped on others in a heap
  // lies); a bike leaning less is riding.
  struct row {
    float lean;
    bool put_back;
  } rows[] = {{1.3f, true}, {-0.8f, true}, {0.5f, false}};
  for (const row& r : rows) {
    bike* b = follow(1, 0, -100, 0, -80);
    const dReal* p = dBodyGetPosition(b->bodies[bike_body_frame]);
    const float x0 = (float)p[0], z0 = (float)p[2];
    lay_down(b, r.lean);
    for (int i = 0; i < 192; i++) {
      b->robot_progress_tick = race_state.tick;
      auto_pilot(b);
      lay_down(b, r.lean);
    }
    EXPECT_EQ(b->crash_timer, 0) << "not thrown off";
    EXPECT_NEAR((float)p[0], x0, 1e-3f) << "1.5 s lying at " << r.lean << " are allowed";
    b->robot_progress_tick = race_state.tick;
    auto_pilot(b);
    p = dBodyGetPosition(b->bodies[bike_body_frame]);
    if (!r.put_back) {
      EXPECT_NEAR(body_lean_angle(b->bodies[bike_body_frame]), r.lean, 1e-3f) << "left alone at " << r.lean;
      continue;
    }
    EXPECT_LT(std::fabs(body_lean_angle(b->bodies[bike_body_frame])), 0.1f) << "then it stands on its line, " << r.lean;
    EXPECT_LT(std::fabs((float)p[2] - z0), 15.0f) << "at its nearest point ahead";
  }
  // Getting up in between starts the count again.
  bike* b = follow(1, 0, -100, 0, -80);
  for (int i = 0; i < 400; i++) {
    lay_down(b, i % 150 == 149 ? 0.2f : 1.3f);
    b->robot_progress_tick = race_state.tick;
    auto_pilot(b);
  }
  EXPECT_GT(std::fabs(body_lean_angle(b->bodies[bike_body_frame])), 1.0f) << "still lying: never 1.5 s at once";
}

// Lost robots on the flat field, in closed loop with the physics and the gate scan: a
// straight line along -z 50 ft left of the field centre and the gate the robot must
// pass next 200 ft along it.
class RobotRecovery : public RobotField {
 protected:
  void SetUp() override {
    RobotField::SetUp();
    line_x = cx - 50;
    cps = {checkpoint{line_x, 0, cz - 120, 0, 0, -1, 15, 0}, checkpoint{line_x, 0, cz + 150, 0, 0, -1, 15, 0}};
    laps = {0, 1, 0, 1};
    checkpoints = cps.data();
    checkpoint_count = 2;
    lap_sequence = laps.data();
    first_lap_all = normal_lap_all = 2;
    first_lap_sections = normal_lap_sections = 2;
    race_state.final_lap = 1000;
    race_state.laps = 1000;
  }
  void TearDown() override {
    checkpoints = nullptr;
    lap_sequence = nullptr;
    checkpoint_count = first_lap_all = normal_lap_all = first_lap_sections = normal_lap_sections = 0;
    RobotField::TearDown();
  }
  // A robot at (x, z) facing -z, 30 s into the race, heading for point 2 of its line
  // (points every 5 ft from 80 ft behind the field centre to 170 ft beyond it at 20 ft/s).
  bike* lost(float x, float z) {
    for (bike* o : scenario_bikes()) rider_slots[o->slot] = nullptr;
    bike* b = robot(x, z);
    scenario_settle_clear(b);
    robots_set_line(b, robots_heading_line(line_x, cz + 80, 0, 5, 60, 20), 2);
    robots_at_time(30);
    b->robot_progress_tick = race_state.tick;
    b->next_gate = 0;
    return b;
  }
  // Runs the race loop's robot steps for up to `seconds`; true once the robot has
  // passed its next gate.
  bool ride_to_gate(bike* b, float seconds, float* closest) {
    *closest = 1e9f;
    for (int t = 0; t < (int)(seconds * 128); t++) {
      auto_pilot(b);
      if (scenario_tick() != 1) return false;
      gates_and_lines_update(b);
      const dReal* p = dBodyGetPosition(b->bodies[bike_body_frame]);
      *closest = std::fmin(*closest, std::fabs((float)p[0] - line_x));
      if (b->next_gate >= 1) return true;
    }
    return false;
  }
  float line_x = 0;
  std::vector<checkpoint> cps;
  std::vector<int> laps;
};

TEST_F(RobotRecovery, ARobotFarOffItsLineRejoinsItAndPassesTheNextGate) {
  bike* b = lost(cx + 50, cz);
  float closest = 0;
  EXPECT_TRUE(ride_to_gate(b, 30, &closest)) << "gate " << b->next_gate;
  EXPECT_LT(closest, 3.0f) << "back on its line";
  EXPECT_EQ(bike_get_gate_tick(b, 0) > 0, true);
}

TEST_F(RobotRecovery, ARobotLyingOnItsSideRejoinsItsLineAndPassesTheNextGate) {
  bike* b = lost(line_x, cz + 40);
  lay_down(b, 1.4f);
  float closest = 0;
  EXPECT_TRUE(ride_to_gate(b, 30, &closest)) << "gate " << b->next_gate;
  EXPECT_LT(std::fabs(body_lean_angle(b->bodies[bike_body_frame])), 0.5f) << "upright";
}

TEST_F(RobotRecovery, ARobotIsNotSetDownInFrontOfARiderComingAlongItsLine) {
  // The robot is 100 ft off its line beside point 16; a rider 40 ft behind that point
  // comes along the line at 30 ft/s. The robot is set down on its line where that
  // rider will not be within the next two seconds.
  bike* b = lost(cx + 50, cz);
  bike* other = robot(line_x, cz + 40, 0, 30);
  other->personality = 0;
  slot_kind[other->slot] = slot_local;
  b->robot_lost_ticks = 10000;
  auto_pilot(b);
  const dReal* p = dBodyGetPosition(b->bodies[bike_body_frame]);
  EXPECT_LT(std::fabs((float)p[0] - line_x), 1.0f) << "on its line";
  const line_point& at = robot_points(b)[b->robot_point - 1];
  const float other_z = (float)dBodyGetPosition(other->bodies[bike_body_frame])[2];
  EXPECT_GE(other_z - at.z, 60.0f) << "out of the coming rider's way";
  EXPECT_EQ(b->next_gate, 0) << "progress kept";
  EXPECT_EQ(b->robot_mode, 0);
  EXPECT_EQ(b->personality, 1);
}

// Learning from a human rider end to end, on the flat field: four section-start gates
// 150 ft apart along -z (positions 0..3 at checkpoints 1, 2, 3, 0, both laps alike),
// straight seed lines at 30 ft/s in every section, a human who rides sections 1 and 2
// at 40 ft/s a foot to the right of them, and a robot that then comes to section 1.
class RobotLearning : public RobotField {
 protected:
  void SetUp() override {
    RobotField::SetUp();
    line_x = cx - 20;
    z0 = cz + 200;
    for (int c = 0; c < 4; c++)
      cps.push_back(checkpoint{line_x, 0, z0 - 150.0f * (c == 0 ? 3 : c - 1), 0, 0, -1, 15, 0});
    laps = {1, 2, 3, 0, 1, 2, 3, 0};
    checkpoints = cps.data();
    checkpoint_count = 4;
    lap_sequence = laps.data();
    first_lap_all = normal_lap_all = 4;
    store = new robots_test_store(4, 4);
    race_state.final_lap = 1000;
    race_state.laps = 1000;
    // Section k runs from z0 - 150 (k - 1) to z0 - 150 k; its seed line takes 5 s.
    for (int k = 0; k < 8; k++) {
      float a = z0 - 150.0f * (k - 1);
      robots_put_line(k, 0, robots_straight(line_x, a, line_x, a - 150, 21, 30), 640);
    }
  }
  void TearDown() override {
    delete store;
    checkpoints = nullptr;
    lap_sequence = nullptr;
    checkpoint_count = first_lap_all = normal_lap_all = 0;
    RobotField::TearDown();
  }
  // A human (no personality) at 40 ft/s from 40 ft before the first gate to past the
  // third, x ft right of the seed lines, the bike's bodies moved tick by tick.
  bike* human_rides(float x) {
    bike* h = robot(line_x + x, z0 + 40, 0, 0, 0);
    slot_kind[h->slot] = slot_local;
    h->front_contact.depth = h->rear_contact.depth = 0.1f;
    robots_at_time(20);
    for (float z = z0 + 40; z > z0 - 330; z -= 40.0f / 128) {
      dBodySetPosition(h->bodies[bike_body_frame], line_x + x, 3, z + 2);
      dBodySetLinearVel(h->bodies[bike_body_frame], 0, 0, -40);
      dBodySetPosition(h->bodies[bike_body_front_wheel], line_x + x, 1, z);
      gates_and_lines_update(h);
      race_state.tick++;
    }
    rider_slots[h->slot] = nullptr;
    return h;
  }
  int used(int k) const {
    int n = 0;
    for (int i = 0; i < line_slot_count; i++) n += line_store_slots(k)[i].point_count > 0;
    return n;
  }
  float line_x = 0, z0 = 0;
  std::vector<checkpoint> cps;
  std::vector<int> laps;
  robots_test_store* store = nullptr;
};

TEST_F(RobotLearning, AFasterHumanLineIsStoredAndThenPickedAndRiddenByARobot) {
  bike* h = human_rides(1.0f);
  ASSERT_GE(h->next_gate, 3);
  ASSERT_EQ(used(1), 2) << "the human's section-1 line is learnt";
  const line_slot& learnt = line_store_slots(1)[1];
  EXPECT_NEAR(learnt.time_a, 150 * 128 / 40, 40) << "its section took the human 3.75 s";
  EXPECT_NEAR(learnt.points[0].x, line_x + 1, 0.01f);
  const int learnt_id = learnt.line_id;

  // The next race: the store as the restart leaves it (routes planned, picks forgotten),
  // and a robot riding the seed line of section 0 comes to section 1.
  lines_forget_picks();
  lines_analyze();
  for (int personality : {1, 2, 3}) {
    bike* b = robot(line_x, z0 + 30, 0, 30, personality);
    robots_set_line(b, robots_straight(line_x, z0 + 150, line_x, z0, 21, 30), 15);
    b->robot_section = 1;
    robots_at_time(30);
    b->robot_progress_tick = race_state.tick;
    auto_pilot(b);
    EXPECT_EQ(b->noted_line_ids[1], learnt_id) << "personality " << personality;
    EXPECT_EQ(b->robot_section, 2);
    // Its working line now runs along the human's line.
    const line_point& far = robot_points(b)[b->robot_line.count - 10];
    EXPECT_NEAR(far.x, line_x + 1, 0.05f) << "personality " << personality;
    rider_slots[b->slot] = nullptr;
    lines_forget_picks();
  }
}

TEST_F(RobotLearning, ASlowerHumanLineLosesToTheSeedLine) {
  // The same ride at 40 ft/s, but the seed lines are rated faster than that (2 s).
  for (int k = 0; k < 8; k++) line_store_slots(k)[0].time_a = 256;
  human_rides(1.0f);
  ASSERT_EQ(used(1), 2);
  const int seed_id = line_store_slots(1)[0].line_id;
  lines_forget_picks();
  lines_analyze();
  bike* b = robot(line_x, z0 + 30, 0, 30, 1);
  robots_set_line(b, robots_straight(line_x, z0 + 150, line_x, z0, 21, 30), 15);
  b->robot_section = 1;
  robots_at_time(30);
  b->robot_progress_tick = race_state.tick;
  auto_pilot(b);
  EXPECT_EQ(b->noted_line_ids[1], seed_id);
}

// Picking lines from a store of one first-lap and one normal-lap section.
class RobotPicking : public RobotField {
 protected:
  void SetUp() override {
    RobotField::SetUp();
    store = new robots_test_store(1, 1);
  }
  void TearDown() override {
    delete store;
    RobotField::TearDown();
  }
  // An arc of the circle of radius 100 about the field centre, from angle a (radians,
  // 0 = +x) on, 12 points 5 degrees apart: every arc continues every other one.
  std::vector<line_point> arc(float a, float y) {
    std::vector<line_point> out;
    for (int i = 0; i < 12; i++) {
      float u = a + i * 0.0872665f;
      out.push_back(robots_world_point(cx + 100 * std::cos(u), y, cz + 100 * std::sin(u), 30));
    }
    return out;
  }
  // A robot at (x, z) about to pick its line of normal-lap section 1, race second t.
  bike* picker(float x, float z, int personality, float t) {
    for (bike* o : scenario_bikes()) rider_slots[o->slot] = nullptr;
    bike* b = robot(x, z, 0, 0, personality);
    b->robot_line.count = 0;
    b->robot_section = 1;
    b->robot_point = 0;
    robots_at_time(t);
    return b;
  }
  float frame_y(const bike* b) const { return (float)dBodyGetPosition(b->bodies[bike_body_frame])[1]; }
  // The slot of normal-lap section 1 the robot picked: by the id it noted.
  int picked(const bike* b) const {
    const line_slot* slots = line_store_slots(1);
    for (int i = 0; i < line_slot_count; i++)
      if (slots[i].point_count > 0 && slots[i].line_id == b->noted_line_ids[1]) return i;
    return -1;
  }
  void forget_picks() {
    for (int i = 0; i < line_slot_count; i++) line_store_slots(1)[i].picked_tick = -1000000;
  }
  // A robot at the centre picks among section 1's lines at time 30; it must take slot
  // 0, which is stamped with the pick's tick. The slots, to check the others' stamps.
  const line_slot* pick_slot_0(bike** out = nullptr) {
    bike* b = picker(cx, cz, 1, 30);
    auto_pilot(b);
    if (out) *out = b;
    EXPECT_EQ(picked(b), 0);
    const line_slot* s = line_store_slots(1);
    EXPECT_EQ(s[0].picked_tick, race_state.tick);
    return s;
  }
  robots_test_store* store = nullptr;
};

TEST_F(RobotPicking, TheSkillTypeFollowsThePersonalityAndTheLead) {
  bike* probe = robot(cx, cz);
  const float y = frame_y(probe);
  // A: fast over 2 runs; B: a little slower over 10 runs; C: never ridden.
  robots_put_line(1, 0, arc(0.0f, y), 1000, 2, 2000);
  robots_put_line(1, 1, arc(0.3f, y), 1000, 10, 15000);
  robots_put_line(1, 2, arc(0.6f, y), 1000, 0, 0);
  struct row {
    int personality;
    float lead;  // s ahead of the second rider
    int slot;
  } rows[] = {
      {1, 0, 1},   // heron, type 0: lines of 5 runs and more
      {1, 5, 1},
      {2, 0, 0},   // plover, type 2: one run is enough
      {2, 9, 0},
      {2, 12, 1},  // leading by more than 10 s: type 1
      {3, 0, 1},   // kestrel, type 1
      {3, 12, 1},  // leading: type 0
      {4, 0, 2},   // tester: the untested line
  };
  for (const row& r : rows) {
    forget_picks();
    // The robot in the middle of the circle: every line starts 100 ft away.
    bike* b = picker(cx, cz, r.personality, 30);
    bike* second = robot(cx + 150, cz + 150);
    bike_set_gate_tick(b, 2, 2000);
    bike_set_gate_tick(second, 2, 2000 + (int)std::lround(r.lead * 128));
    race_state.order_count = 2;
    race_state.order_table[0] = order_entry{b->slot, 3, 2000};
    race_state.order_table[1] = order_entry{second->slot, 3, 2000 + (int)std::lround(r.lead * 128)};
    auto_pilot(b);
    EXPECT_EQ(b->robot_section, 2) << personality_table[r.personality].name << " lead " << r.lead;
    EXPECT_EQ(picked(b), r.slot) << personality_table[r.personality].name << " lead " << r.lead;
    EXPECT_EQ(b->robot_line.count, 5 + 12) << "five copies of the first point, then the line";
  }
}

// The first pick of a race: with fewer than 3 points of its own the robot favours lines
// starting near it, 10 * c^3 with c falling from 1 at 4 ft to 0 at 100 ft.
float start_distance_for_match(float match) { return 100.0f - std::cbrt(match / 10.0f) / 0.010416667f; }

TEST_F(RobotPicking, ALinePickedASecondAgoKeepsAThirdOfItsScore) {
  bike* probe = robot(cx, cz);
  const float y = frame_y(probe);
  struct row {
    float match;     // of slot 0 (slot 1 starts too far away to match)
    float ago;       // s since slot 0 was picked
    int slot;
  } rows[] = {
      {0.75f, 1, 0},  // 0.75 + 1/3 > 1
      {0.6f, 1, 1},   // 0.6 + 1/3 < 1
      {0.6f, 3, 0},   // picked 3 s ago: the whole score
      {0.25f, 2.5f, 0},
      {0.1f, 2.5f, 1},
  };
  for (const row& r : rows) {
    for (int i = 0; i < line_slot_count; i++) line_slot_clear(&line_store_slots(1)[i]);
    float d = start_distance_for_match(r.match);
    // Two-point lines never continue one another, so every score is 1.
    robots_put_line(1, 0, {robots_world_point(cx + d, y, cz, 30), robots_world_point(cx + d, y, cz - 10, 30)});
    robots_put_line(1, 1, {robots_world_point(cx - 150, y, cz, 30), robots_world_point(cx - 150, y, cz - 10, 30)});
    forget_picks();
    bike* b = picker(cx, cz, 1, 30);
    line_store_slots(1)[0].picked_tick = race_state.tick - (int)std::lround(r.ago * 128);
    auto_pilot(b);
    EXPECT_EQ(picked(b), r.slot) << "match " << r.match << ", picked " << r.ago << " s ago";
  }
}

TEST_F(RobotPicking, LinesEndingWithinThreeFeetOfThePickAreStampedToo) {
  bike* probe = robot(cx, cz);
  const float y = frame_y(probe);
  auto line_to = [&](float ex, float ez) {
    return std::vector<line_point>{robots_world_point(cx + 50, y, cz + 50, 30),
                                   robots_world_point(cx + 50 + ex, y, cz + 50 + ez, 30)};
  };
  // Slot 0 starts at the robot and ends at (0, -60) from its start; the others start
  // away from it and end near that end or not.
  robots_put_line(1, 0, {robots_world_point(cx, y, cz, 30), robots_world_point(cx, y, cz - 60, 30)});
  robots_put_line(1, 1, line_to(-50 + 2.9f, -110));
  robots_put_line(1, 2, line_to(-50, -110 + 3.1f));
  robots_put_line(1, 3, line_to(-50 + 2.0f, -110 - 2.0f));
  robots_put_line(1, 4, line_to(-50 + 2.2f, -110 - 2.2f));
  bike* b = nullptr;
  const line_slot* s = pick_slot_0(&b);
  const int T = race_state.tick;
  EXPECT_EQ(s[1].picked_tick, T) << "2.9 ft from the pick's end";
  EXPECT_EQ(s[2].picked_tick, -1000000) << "3.1 ft";
  EXPECT_EQ(s[3].picked_tick, T) << "2.83 ft";
  EXPECT_EQ(s[4].picked_tick, -1000000) << "3.11 ft";
  EXPECT_EQ(s[5].picked_tick, -1000000) << "a free slot";
  EXPECT_EQ(b->noted_line_ids[1], s[0].line_id);
}

TEST_F(RobotPicking, LanesThatPartBetweenTheirEndsAreNotStampedWithThePick) {
  // Three-point lines from the robot to (0, -60) on: the pick runs straight; the others
  // share both ends and pass their middle points 2.5, 3.5 and 4 ft to the side.
  bike* probe = robot(cx, cz);
  const float y = frame_y(probe);
  auto lane = [&](float side) {
    return std::vector<line_point>{robots_world_point(cx, y, cz, 30), robots_world_point(cx + side, y, cz - 30, 30),
                                   robots_world_point(cx, y, cz - 60, 30)};
  };
  robots_put_line(1, 0, lane(0));
  robots_put_line(1, 1, lane(2.5f));
  robots_put_line(1, 2, lane(-3.5f));
  robots_put_line(1, 3, lane(4));
  bike* b = nullptr;
  const line_slot* s = pick_slot_0(&b);
  const int T = race_state.tick;
  EXPECT_EQ(s[1].picked_tick, T) << "2.5 ft apart in the middle: the same lane";
  EXPECT_EQ(s[2].picked_tick, -1000000) << "3.5 ft: another lane";
  EXPECT_EQ(s[3].picked_tick, -1000000) << "4 ft";

  // So the next robot along takes a lane of its own.
  bike* next = picker(cx, cz, 1, 30.5f);
  auto_pilot(next);
  EXPECT_NE(picked(next), 0);
  EXPECT_NE(picked(next), 1);
}

TEST_F(RobotPicking, TheRouteBonusGrowsFromFortyToSixtySeconds) {
  bike* probe = robot(cx, cz);
  const float y = frame_y(probe);
  // The planned route's line (slot 0, 3000 ticks) against a faster one (slot 1, 1000):
  // chains of 8 sections score 10000 against 8000. The route's line starts a little
  // nearer the robot (match 0.1), so it wins once more than half its bonus is in.
  robots_put_line(1, 0, arc(0.0f, y), 1000, 10, 30000);
  robots_put_line(1, 1, arc(3.14159265f, y), 1000, 10, 10000);
  line_routes[0][1] = line_store_slots(1)[0].line_id;
  const float d = start_distance_for_match(0.1f);
  struct row {
    float t;
    int slot;
  } rows[] = {{20, 1}, {39, 1}, {45, 1}, {49, 1}, {51.5f, 0}, {60, 0}, {200, 0}};
  for (const row& r : rows) {
    forget_picks();
    bike* b = picker(cx + 100 - d, cz, 1, r.t);
    auto_pilot(b);
    EXPECT_EQ(picked(b), r.slot) << r.t << " s";
  }
}

TEST_F(RobotPicking, TheFirstPickStartsAtThePointTenFeetOn) {
  bike* b = picker(cx, cz, 1, 30);
  const float y = frame_y(b);
  const dReal* f = dBodyGetPosition(b->bodies[bike_body_frame]);
  // A line in first-lap section 0 starting at the robot, points 3 ft apart.
  std::vector<line_point> line;
  for (int i = 0; i < 20; i++) line.push_back(robots_world_point((float)f[0], y, (float)f[2] - 3.0f * i, 30));
  robots_put_line(0, 0, line);
  b->robot_section = 0;
  auto_pilot(b);
  EXPECT_EQ(b->robot_section, 1);
  EXPECT_EQ(b->noted_line_ids[0], line_store_slots(0)[0].line_id);
  ASSERT_EQ(b->robot_line.count, 25);
  // Points 0..4 are the copies of the first point; 9 (the line's 4th, 12 ft on) is the
  // first more than 10 ft from point 0, reached this tick or not.
  EXPECT_GE(b->robot_point, 9);
  EXPECT_LE(b->robot_point, 10);
  EXPECT_GE(b->robot_progress_tick, 3840);
}

}  // namespace
