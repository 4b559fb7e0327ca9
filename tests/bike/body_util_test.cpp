// Body and gate-section utilities: lean angle, velocity matching, line sections of
// gate positions with flagged gates and the lap wrap, and suffix replacement.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstdlib>

#include "bike/body_util.h"
#include "track/timing_gates.h"

namespace {

// Each test gets its own world with one fresh body, which starts at the origin, unrotated. The
// world has no gravity and is never stepped, so a test sees only the forces and poses it sets.
struct ode_world : testing::Test {
  dWorldID world;
  dBodyID body;
  void SetUp() override {
    dInitODE2(0);
    world = dWorldCreate();
    body = dBodyCreate(world);
  }
  // Teardown runs in the reverse order of creation, and ODE itself closes last because the destroy
  // calls still need it.
  void TearDown() override {
    dBodyDestroy(body);
    dWorldDestroy(world);
    dCloseODE();
  }
  // The body's orientation is replaced, not turned further, so earlier rotations do not add up.
  void rotate(float ax, float ay, float az, float angle) {
    dMatrix3 m;
    dRFromAxisAndAngle(m, ax, ay, az, angle);
    dBodySetRotation(body, m);
  }
};

const float pi = 3.14159265f;

}  // namespace

TEST_F(ode_world, LeanAngleOfRolledAndTurnedBodies) {
  struct lean_case {
    const char* what;
    float heading;  // about y first
    float roll;     // then about the body's own z
    float expected;
  };
  // A positive angle is a lean to the left: a roll of pi / 2 about z carries the body's up axis
  // from +y to -x, which is the left of a body facing -z.
  const lean_case cases[] = {
      {"upright", 0, 0, 0},
      {"30 degrees to its right", 0, -pi / 6, -pi / 6},
      {"on its left side", 0, pi / 2, pi / 2},
      {"20 degrees left, facing +x", pi / 2, pi / 9, pi / 9},
  };
  for (const lean_case& c : cases) {
    dMatrix3 heading, roll, m;
    dRFromAxisAndAngle(heading, 0, 1, 0, c.heading);
    dRFromAxisAndAngle(roll, 0, 0, 1, c.roll);
    // The heading stands on the left so that the roll is about the body's own z. With the factors
    // swapped the roll would be about the world's z, and the last case would pitch the body
    // instead of leaning it.
    dMultiply0(m, heading, roll, 3, 3, 3);
    dBodySetRotation(body, m);
    EXPECT_NEAR(body_lean_angle(body), c.expected, 1e-5f) << c.what;
  }
  dBodySetPosition(body, 10, 5, -3);
  // The nose's horizontal part has almost no length here, and dividing by it could give infinity
  // or NaN.
  rotate(1, 0, 0, pi / 2);  // nose straight up: no heading, still a finite answer
  float a = body_lean_angle(body);
  EXPECT_TRUE(std::isfinite(a));
  EXPECT_NEAR(a, 0.0f, 1e-5f);
}

TEST_F(ode_world, VelocityMatchingAddsAHorizontalForceOnly) {
  struct match_case {
    const char* what;
    float vx, vy, vz;
    float fx, fz;  // expected force for F = 100 toward a zero target
  };
  // The force grows with the horizontal speed difference up to F: 60 at 1 ft/s, the full 100 at 3
  // ft/s. The diagonal row has speed 1, so its 60 is shared out by direction, 0.6 * 60 = 36 and
  // 0.8 * 60 = 48.
  const match_case cases[] = {
      {"1 ft/s along x", 1, 0, 0, -60, 0},
      {"0.2 ft/s: inside the dead band", 0.2f, 0, 0, 0, 0},
      {"10 ft/s straight up", 0, 10, 0, 0, 0},
      {"3 ft/s backwards", 0, 0, 3, 0, -100},
      {"1 ft/s diagonal", 0.6f, 0, 0.8f, -36, -48},
  };
  const float target[3] = {0, 0, 0};
  for (const match_case& c : cases) {
    // ODE clears a body's force only in a world step, and none runs here, so the last row's force
    // must be wiped by hand.
    dBodySetForce(body, 0, 0, 0);
    dBodySetLinearVel(body, c.vx, c.vy, c.vz);
    body_match_velocity_xz(body, 100, target);
    const dReal* f = dBodyGetForce(body);
    EXPECT_NEAR(f[0], c.fx, 1e-3) << c.what;
    EXPECT_EQ(f[1], 0.0) << c.what;
    EXPECT_NEAR(f[2], c.fz, 1e-3) << c.what;
  }
  // The body moves exactly as the target does. What counts is the difference, since 3 ft/s against
  // a resting target already drew the full force.
  const float moving[3] = {0, 0, 4};
  dBodySetForce(body, 0, 0, 0);
  dBodySetLinearVel(body, 0, 0, 4);
  body_match_velocity_xz(body, 100, moving);
  EXPECT_EQ(dBodyGetForce(body)[2], 0.0);
}

TEST(GateToLineSection, FlaggedGatesAndTheLapWrap) {
  const int flag = gate_no_section_flag;
  // First lap of 5 entries, 4 starting sections; later laps of 3 entries, all starting.
  const int seq[] = {0, 1, 2 + flag, 3, 4, 5, 6, 7};
  struct section_case {
    int p, sections;
  };
  // The result is the number of unflagged entries before the position; negative positions give 0.
  // Position 9 has the first lap's 4, one whole later lap of 3 and one entry more: 4 + 3 + 1 = 8.
  const section_case cases[] = {
      {-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {11, 10}, {14, 13},
  };
  for (const section_case& c : cases)
    EXPECT_EQ(gate_to_line_section_in(seq, 5, 3, c.p), c.sections) << "position " << c.p;

  // A flagged entry in the normal lap: 2 sections per later lap.
  const int seq2[] = {0, 1, 2, 3 + flag, 4};
  // Position 11 is the 2 entries of the first lap plus three later laps of 2 sections each, 8 in
  // all. Positions 6 and 7 share 5 because the entry between them is flagged.
  const section_case wrap[] = {{2, 2}, {3, 3}, {4, 3}, {5, 4}, {6, 5}, {7, 5}, {8, 6}, {11, 8}};
  for (const section_case& c : wrap)
    EXPECT_EQ(gate_to_line_section_in(seq2, 2, 3, c.p), c.sections) << "position " << c.p;

  // No normal lap and no sequence never divide.
  EXPECT_EQ(gate_to_line_section_in(seq, 5, 0, 12), 4);
  EXPECT_EQ(gate_to_line_section_in(nullptr, 5, 3, 12), 0);
  // The largest int as a position must not overflow into a negative count.
  EXPECT_GE(gate_to_line_section_in(seq, 5, 3, 0x7fffffff), 0);

  // The track's own lap sequence.
  int track_seq[] = {0, 1, 2 + flag, 3, 4, 5, 6, 7};
  lap_sequence = track_seq;
  first_lap_all = 5;
  normal_lap_all = 3;
  EXPECT_EQ(gate_to_line_section(5), 4);
  EXPECT_EQ(gate_to_line_section(9), 8);
  // The global points at a local array, so it has to be cleared before the test returns and the
  // array is gone.
  lap_sequence = nullptr;
  first_lap_all = normal_lap_all = 0;
  EXPECT_EQ(gate_to_line_section(9), 0);
}

TEST(ReplaceSuffix, SwapsOnlyAnExactEnding) {
  struct suffix_case {
    const char* text;
    const char* suffix;
    const char* replacement;
    const char* expected;  // null: none
  };
  // The match is case-sensitive. An empty suffix fits any text and simply appends, and a text that
  // is all suffix may shrink to "", which is a result and not the null of a failed match.
  const suffix_case cases[] = {
      {"@crf250-red-stripes.png", ".png", "_norm.png", "@crf250-red-stripes_norm.png"},
      {"@wheels.png", ".png", "_spec.seq", "@wheels_spec.seq"},
      {"@wheels.png", ".PNG", "_norm.png", nullptr},
      {"a.png", "long.a.png", "x", nullptr},
      {".png", ".png", "", ""},
      {"name", "", ".ym", "name.ym"},
  };
  for (const suffix_case& c : cases) {
    char* out = replace_suffix(c.text, c.suffix, c.replacement);
    if (c.expected) {
      ASSERT_NE(out, nullptr) << c.text;
      EXPECT_STREQ(out, c.expected);
    } else {
      EXPECT_EQ(out, nullptr) << c.text;
    }
    free(out);
  }
}
