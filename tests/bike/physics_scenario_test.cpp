// Riding scenarios on flat ground through the same contacts, world step and force step
// as the race tick: engine speeds, sag, gearing and top speed, crashes and re-seating,
// steady turns, braking, and runs that repeat bit for bit.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/drivetrain.h"
#include "bike/scenario.h"
#include "game/race.h"
#include "support/physics_scenario.h"

namespace {

// Scenario lengths are counted in ticks, 128 to the simulated second, so 2 * second is a run of
// 256 ticks.
constexpr int second = 128;
const char* const model = "crf250(2009)";

bike* flat_bike(float drop = 0.0f, int upside_down = 0) {
  scenario_terrain(scenario_flat, 0.0f);
  float x, z;
  scenario_centre(&x, &z);
  return scenario_add_bike(model, x, z, 0.0f, drop, upside_down);
}

// The y part of the frame's own up axis is the cosine of its tilt from vertical: 1 upright, 0
// lying on its side or standing on its nose, -1 upside down. Pitch and roll both lower it, so one
// number covers both.
float frame_up_y(const bike* b) {
  dVector3 up;
  dBodyVectorToWorld(b->bodies[bike_body_frame], 0, 1, 0, up);
  return (float)up[1];
}

using Physics = PhysicsScenario;

// Engine alone, clutch lever pulled: each throttle setting settles where its curve
// reaches zero, within a second.
TEST_F(Physics, EngineAloneSettlesWhereTheTorqueCurveCrossesZero) {
  struct row {
    float throttle, low, high;
  } rows[] = {{0.0f, 750.0f, 770.0f}, {1.0f, 13750.0f, 14000.0f}};
  for (const row& r : rows) {
    bike* b = flat_bike();
    bike_set_dab_when_stopped(b, 1);
    std::vector<float> rpm;
    physics_run(
        b, 2 * second,
        [&](int, bike* k) {
          // 0 is the lever pulled in and 1 is the lever released, so here the engine turns without
          // driving the wheel.
          bike_set_clutch(k, 0.0f);
          bike_set_throttle(k, r.throttle);
        },
        [&](const scenario_sample& s) { rpm.push_back(s.rpm); });
    // The first 128 samples are the time allowed for settling. Indexing by tick relies on one
    // sample being pushed per tick.
    for (int t = second; t < 2 * second; t++) {
      EXPECT_GE(rpm[t], r.low) << "throttle " << r.throttle << " tick " << t;
      EXPECT_LE(rpm[t], r.high) << "throttle " << r.throttle << " tick " << t;
    }
    EXPECT_EQ(b->gear, 0);
    scenario_end();
    ASSERT_EQ(scenario_begin(), 1);
  }
}

TEST_F(Physics, StandingBikeWithDabStaysUpAndSags) {
  bike* b = flat_bike(0.3f);
  bike_set_dab_when_stopped(b, 1);
  // A fall of 0.3 ft takes about 18 ticks at 32 ft/s^2, so after 32 ticks the wheels are down and
  // the push acts on a standing bike.
  physics_run(b, 32, nullptr);
  physics_push_roll(b, 0.2f);
  float worst = 0.0f;
  scenario_sample s = physics_run(b, 10 * second, nullptr, [&](const scenario_sample& x) {
    worst = std::fmax(worst, std::fabs(x.lean));
  });
  EXPECT_LT(worst, 0.1f);
  EXPECT_EQ(s.crash_timer, 0);
  EXPECT_EQ(s.front + s.rear, 2);
  EXPECT_LT(s.speed, 0.2f);
  // Sag: the fork and the shock carry the bike on a part of their travel.
  float fork = s.fork / b->model.fork_travel, shock = s.shock / b->model.swingarm_travel;
  EXPECT_GT(fork, 0.08f);
  EXPECT_LT(fork, 0.45f);
  EXPECT_GT(shock, 0.08f);
  EXPECT_LT(shock, 0.45f);
}

TEST_F(Physics, StandingBikeWithoutDabFallsOver) {
  bike* b = flat_bike(0.3f);
  // This switch is the only difference from the test above: same drop, same wait, same push.
  bike_set_dab_when_stopped(b, 0);
  physics_run(b, 32, nullptr);
  physics_push_roll(b, 0.2f);
  scenario_sample s = physics_run(b, 10 * second, nullptr);
  EXPECT_GT(std::fabs(s.lean), 1.0f);
}

TEST_F(Physics, FullThrottleClimbsTheGearsToAPlausibleTopSpeed) {
  bike* b = flat_bike();
  bike_set_automatic_shifting(b, 1);
  const bike_model& m = b->model;
  // Speed of first gear at the engine's top speed on the unloaded tyre.
  float first_ratio = m.gear_ratios[0] * m.primary_ratio * b->final_drive;
  // Engine rpm becomes rad/s, the ratio turns that into wheel speed and the tyre's outer radius
  // into road speed. 13750 rpm is about 1440 rad/s; with a ratio of 30 and a radius of 1 ft that
  // would be 48 ft/s.
  float first_limit = 13750.0f * 6.2831853f / 60.0f / first_ratio * (m.rear_ring_radius + m.rear_section_radius);
  float best_in_first = 0.0f, top = 0.0f, worst_lean = 0.0f, last_rpm = 0.0f;
  int gear = 0, highest = 0;
  std::vector<float> shift_rpms;
  physics_run(
      b, 16 * second,
      [](int, bike* k) {
        bike_set_clutch(k, 1.0f);
        bike_set_throttle(k, 1.0f);
      },
      [&](const scenario_sample& s) {
        if (s.gear == 0) best_in_first = std::fmax(best_in_first, s.forward_speed);
        // gear and last_rpm still hold the previous tick's values here, so the speed recorded is
        // the one just before the shift. Updating them earlier would record the speed after it.
        if (s.gear > gear) shift_rpms.push_back(last_rpm);
        EXPECT_LE(s.gear, gear + 1) << "one gear at a time";
        gear = s.gear;
        highest = std::max(highest, s.gear);
        last_rpm = s.rpm;
        top = std::fmax(top, s.forward_speed);
        worst_lean = std::fmax(worst_lean, std::fabs(s.lean));
        EXPECT_EQ(s.crash_timer, 0);
      });
  EXPECT_GT(best_in_first, 0.8f * first_limit);
  EXPECT_LT(best_in_first, 1.05f * first_limit);
  // Exactly four upward shifts also rules out hunting: dropping a gear and taking it again would
  // add a fifth entry.
  ASSERT_EQ((int)shift_rpms.size(), 4);
  for (float rpm : shift_rpms) EXPECT_GT(rpm, 0.95f * m.upshift_rpm);
  EXPECT_EQ(highest, 4) << "a four-stroke has no sixth gear";
  // A 250 four-stroke: 70 to 95 mph.
  EXPECT_GT(top, 70.0f * 22.0f / 15.0f);
  EXPECT_LT(top, 95.0f * 22.0f / 15.0f);
  EXPECT_LT(worst_lean, 0.02f);
}

TEST_F(Physics, ManualShiftsAreEdgeTriggered) {
  bike* b = flat_bike();
  // shift input per tick: held up for a second shifts once; each new press once more;
  // presses beyond the last real gear stay in it.
  int presses = 0;
  physics_run(b, 8 * second, [&](int t, bike* k) {
    // Phases last 64 ticks, even ones with the shift held and odd ones with it released. The 1024
    // ticks hold 16 phases and so 8 presses.
    int phase = t / 64;
    bike_set_shift(k, phase % 2 == 0 ? 1 : 0);
    // On this tick the held input has been set twice, so a shift that acted on the level instead
    // of the edge would already be one gear too high.
    if (t % 64 == 1 && phase % 2 == 0) {
      presses++;
      int expected = std::min(presses, 4);
      EXPECT_EQ(k->gear, expected) << "press " << presses;
    }
  });
  EXPECT_EQ(presses, 8);
  EXPECT_EQ(b->gear, 4);
  bike_set_shift(b, 0);
  // Two downward calls without a release between them count as one press, so gear 4 goes to 3 and
  // not to 2. No tick runs here: the setter itself finds the edge and changes the gear.
  bike_set_shift(b, -1);
  bike_set_shift(b, -1);
  EXPECT_EQ(b->gear, 3);
}

TEST_F(Physics, UpsideDownDropCrashesAndTheRiderIsReseatedAfter512SlowTicks) {
  bike* b = flat_bike(6.0f, 1);
  int crash_tick = -1, reseat_tick = -1, slow_ticks = 0, previous = 0;
  physics_run(b, 40 * second, nullptr, [&](const scenario_sample& s) {
    if (reseat_tick >= 0) return;
    if (crash_tick < 0 && s.crash_timer == bike_crash_timer_start) {
      crash_tick = s.tick;
      EXPECT_EQ(s.rider_attached, 0);
    }
    if (crash_tick >= 0) {
      // The timer may stand still for some ticks, so its decreases are counted and not the ticks
      // that pass. On the crash tick previous is 0 and nothing is counted.
      if (s.crash_timer < previous) slow_ticks++;
      if (s.crash_timer > 0) {
        EXPECT_EQ(s.rider_attached, 0) << "tick " << s.tick;
      }
      if (previous > 0 && s.crash_timer == 0) {
        reseat_tick = s.tick;
        EXPECT_EQ(s.rider_attached, 1);
      }
    }
    previous = s.crash_timer;
  });
  ASSERT_GE(crash_tick, 0) << "no crash";
  ASSERT_GE(reseat_tick, 0) << "never re-seated";
  // One decrease per unit of the start value means that the timer fell in steps of one and was not
  // set back on the way. The next check allows more ticks than that in all, but not fewer.
  EXPECT_EQ(slow_ticks, bike_crash_timer_start);
  EXPECT_GE(reseat_tick - crash_tick, bike_crash_timer_start);
  EXPECT_EQ(b->crash_timer, 0);
  // Seated again on his rest point.
  dVector3 rest;
  const bike_model& m = b->model;
  // Model points share one coordinate system, while a body's local origin is its own centre, so
  // the frame's centre is subtracted before the frame carries the point into the world.
  dBodyGetRelPointPos(b->bodies[bike_body_frame], m.rider_centre[0] - m.frame_centre[0],
                      m.rider_centre[1] - m.frame_centre[1], m.rider_centre[2] - m.frame_centre[2], rest);
  const dReal* p = dBodyGetPosition(b->bodies[bike_body_rider]);
  EXPECT_LT(std::fabs(p[0] - rest[0]) + std::fabs(p[1] - rest[1]) + std::fabs(p[2] - rest[2]), 1.0);
}

TEST_F(Physics, UprightDropFromThreeFeetDoesNotCrash) {
  bike* b = flat_bike(3.0f);
  bike_set_dab_when_stopped(b, 1);
  int crashed = 0;
  float deepest = 0.0f;
  scenario_sample s = physics_run(b, 3 * second, nullptr, [&](const scenario_sample& x) {
    crashed |= x.crash_timer > 0;
    deepest = std::fmax(deepest, x.fork);
  });
  EXPECT_EQ(crashed, 0);
  EXPECT_EQ(s.rider_attached, 1);
  EXPECT_GT(deepest, s.fork) << "the landing compresses the fork beyond its sag";
  EXPECT_EQ(s.front + s.rear, 2);
}

// Holds about 30 ft/s with the throttle.
void hold_speed(bike* k, float target) {
  scenario_sample s = scenario_measure(k, 0);
  bike_set_clutch(k, 1.0f);
  // The throttle grows with the missing speed: 1 ft/s too slow gives 0.3, about 3.3 ft/s or more
  // gives full throttle, and at or above the target it is closed. Holding speed needs some
  // throttle, so the bike settles a little below the target.
  float t = (target - s.forward_speed) * 0.3f;
  bike_set_throttle(k, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
}

TEST_F(Physics, ConstantSteerGivesASteadyLeanAndCircleAndReleasingStandsItUp) {
  bike* b = flat_bike();
  bike_set_automatic_shifting(b, 1);
  scenario_set_speed(b, 30.0f);
  // Gear, engine speed and drive angle are matched to the rolling wheel by hand, so the run begins
  // without a jolt through the clutch. The gear is set first because the ratio is read after it.
  b->gear = 1;
  b->engine_speed = 30.0f / (b->model.rear_ring_radius + b->model.rear_section_radius) * bike_overall_ratio(b);
  b->drive_angle = (float)dJointGetHingeAngle(b->joints[bike_joint_rear_axle]);
  std::vector<scenario_sample> turn;
  physics_run(
      b, 8 * second,
      [](int, bike* k) {
        hold_speed(k, 30.0f);
        bike_set_steer(k, 0.05f);
      },
      [&](const scenario_sample& s) { turn.push_back(s); });
  // end, p and q refer to elements of turn, so the second run below must not push into it: a
  // reallocation would leave them dangling.
  const scenario_sample& end = turn.back();
  EXPECT_EQ(end.crash_timer, 0);
  EXPECT_NEAR(end.forward_speed, 30.0f, 3.0f);
  // Leaning into a right turn, steadily over the last two seconds.
  EXPECT_LT(end.lean, -0.2f);
  EXPECT_GT(end.lean, -0.7f);
  EXPECT_NEAR(turn[turn.size() - 2 * second].lean, end.lean, 0.05f);
  // The path is a circle: three points over the last two seconds give its radius,
  // which matches the lean (r = v^2 / (g tan lean)) within a third.
  const scenario_sample& p = turn[turn.size() - 2 * second];
  const scenario_sample& q = turn[turn.size() - second];
  float ax = p.x, az = p.z, bx = q.x, bz = q.z, cx = end.x, cz = end.z;
  // d is four times the signed area of the triangle of the three points. It goes to zero when they
  // lie on a line, which has no circle, so it is checked before dividing.
  float d = 2.0f * (ax * (bz - cz) + bx * (cz - az) + cx * (az - bz));
  ASSERT_GT(std::fabs(d), 1e-3f);
  float ux = ((ax * ax + az * az) * (bz - cz) + (bx * bx + bz * bz) * (cz - az) + (cx * cx + cz * cz) * (az - bz)) / d;
  float uz = ((ax * ax + az * az) * (cx - bx) + (bx * bx + bz * bz) * (ax - cx) + (cx * cx + cz * cz) * (bx - ax)) / d;
  float radius = std::hypot(ax - ux, az - uz);
  float expected = end.forward_speed * end.forward_speed / (32.0f * std::tan(std::fabs(end.lean)));
  EXPECT_NEAR(radius, expected, expected / 3.0f);
  // By construction the centre is equally far from all three points, so a difference here comes
  // from float rounding, which grows when the coordinates are large beside the radius.
  EXPECT_NEAR(std::hypot(cx - ux, cz - uz), radius, 0.05f * radius);

  float released = 0.0f;
  physics_run(
      b, 5 * second,
      [](int, bike* k) {
        hold_speed(k, 30.0f);
        bike_set_steer(k, 0.0f);
      },
      [&](const scenario_sample& s) { released = s.lean; });
  EXPECT_LT(std::fabs(released), 0.5f * std::fabs(end.lean));
}

TEST_F(Physics, FullBrakesWithAntilockStopFromSixtyWithoutFlipping) {
  bike* b = flat_bike();
  bike_set_front_brake_antilock(b, 1);
  bike_set_rear_brake_antilock(b, 1);
  scenario_set_speed(b, 60.0f);
  float start_z = scenario_measure(b, 0).z, lowest_up = 1.0f;
  int stopped = -1;
  scenario_sample s = physics_run(
      b, 8 * second,
      [](int, bike* k) {
        bike_set_clutch(k, 0.0f);
        bike_set_front_brake(k, 1.0f);
        bike_set_rear_brake(k, 1.0f);
      },
      [&](const scenario_sample& x) {
        lowest_up = std::fmin(lowest_up, frame_up_y(scenario_bikes()[0]));
        if (stopped < 0 && x.speed < 0.5f) stopped = x.tick;
        EXPECT_EQ(x.crash_timer, 0);
      });
  ASSERT_GE(stopped, 0) << "still moving at " << s.speed;
  // The heading is 0, so the path lies along z. Stopping distance is v^2 / (2 a): 3600 / 70.4 is
  // about 51 ft at 1.1 g and 3600 / 32 is 112.5 ft at 0.5 g.
  float distance = std::fabs(s.z - start_z);
  // About 0.5 to 1.1 g of deceleration.
  EXPECT_GT(distance, 60.0f * 60.0f / (2.0f * 1.1f * 32.0f));
  EXPECT_LT(distance, 60.0f * 60.0f / (2.0f * 0.5f * 32.0f));
  EXPECT_GT(lowest_up, 0.9f) << "the bike pitched or fell over";
  EXPECT_LT(std::fabs(s.lean), 0.05f);
}

std::string ride_once() {
  bike* b = flat_bike(0.5f);
  bike_set_automatic_shifting(b, 1);
  bike_set_dab_when_stopped(b, 1);
  physics_run(b, 6 * second, [](int t, bike* k) {
    bike_set_clutch(k, 1.0f);
    bike_set_throttle(k, t < 3 * second ? 1.0f : 0.3f);
    bike_set_steer(k, t > 2 * second && t < 4 * second ? 0.15f : 0.0f);
    bike_set_front_brake(k, t > 5 * second ? 0.7f : 0.0f);
  });
  // The bytes are taken before scenario_end, and the new scenario begun afterwards gives the next
  // ride a fresh start.
  std::string state = scenario_state_bytes();
  scenario_end();
  scenario_begin();
  return state;
}

TEST_F(Physics, TheSameScenarioTwiceGivesBitIdenticalBodies) {
  std::string first = ride_once();
  std::string second = ride_once();
  // Two empty strings would compare equal, so an empty state has to fail first.
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second);
}

TEST_F(Physics, BenchmarkRunsOnTheDefaultTrack) {
  ASSERT_EQ(scenario_load_track("duruvuzuri"), 1);
  double us = scenario_benchmark(model, 3, 4);
  EXPECT_GT(us, 0.0);
  // The tool's own benchmark mode, once, with tiny runs.
  std::string command = std::string(KV_BUILD_DIR) + "/bike_scenario --data " + KV_DATA_DIR + " --bench 2";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256];
  int rows = 0;
  while (fgets(line, sizeof line, p)) {
    int n = 0, ticks = 0;
    double v = 0;
    if (sscanf(line, "%d,%d,%lf", &n, &ticks, &v) == 3 && v > 0.0) rows++;
  }
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(rows, 3);
}

// The tool refuses a data folder without the game data (it would ride without collision
// shapes and print normal-looking figures), and puts its bike where the race puts the
// rider of a named start gate.
TEST_F(Physics, ToolRefusesMissingDataAndStartsAtAGate) {
  const std::string tool = std::string(KV_BUILD_DIR) + "/bike_scenario --data ";
  const std::string data = KV_DATA_DIR;
  struct Case {
    std::string args;
    int status;
    const char* says;  // on its output or error stream
  } cases[] = {
      {"/nonexistent", 1, "no game data in /nonexistent (can't open @generic_frame.shp)"},
      {home + " --terrain flat", 1, "no game data"},
      {data + " --terrain track:duruvuzuri --gate 41 --ticks 1", 1, "has no start gate 41"},
      {data + " --gate 2", 2, "--gate needs --terrain track:FOLDER"},
      {data + " --terrain track:duruvuzuri --gate 3 --ticks 1 --every 0", 0, "tick,bike,speed"},
  };
  // Each case overwrites this, so the run whose position is checked below has to stay last in the
  // table.
  std::string last_row;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    FILE* p = popen((tool + c.args + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char line[512];
    while (fgets(line, sizeof line, p)) {
      out += line;
      last_row = line;
    }
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  // The last run's bike stands behind gate 3, where the race puts that rider.
  ASSERT_EQ(scenario_load_track("duruvuzuri"), 1);
  float x, z, heading;
  // Gates count from 0 here and from 1 on the command line, so --gate 3 is spot 2 and the refused
  // gate 41 is spot 40.
  ASSERT_EQ(scenario_gate_spot(2, &x, &z, &heading), 1);
  EXPECT_EQ(scenario_gate_spot(40, &x, &z, &heading), 0);
  ASSERT_EQ(scenario_gate_spot(2, &x, &z, &heading), 1);
  float bx = 0, by = 0, bz = 0;
  // Sixteen columns are skipped before the position, and skipped fields don't count towards the 3.
  // A column added to the tool's output ahead of them shifts this format.
  ASSERT_EQ(sscanf(last_row.c_str(), "%*d,%*d,%*f,%*f,%*f,%*d,%*f,%*f,%*f,%*f,%*d,%*d,%*f,%*f,%*d,%*d,%f,%f,%f", &bx,
                   &by, &bz),
            3)
      << last_row;
  EXPECT_NEAR(bx, x, 0.5f);
  EXPECT_NEAR(bz, z, 0.5f);
  EXPECT_EQ(scenario_missing_data(model), nullptr);
}

}  // namespace
