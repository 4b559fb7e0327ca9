// The race-line target a fallen bike is turned toward, and the turn itself, on a flat
// field with a small lap of checkpoints and no recorded lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "bike/bike.h"
#include "bike/bike_create.h"
#include "bike/body_util.h"
#include "bike/scenario.h"
#include "bike/steering.h"
#include "support/physics_scenario.h"
#include "track/timing_gates.h"

namespace {

class FallenBike : public PhysicsScenario {
 protected:
  void SetUp() override {
    PhysicsScenario::SetUp();
    scenario_terrain(scenario_flat, 0.0f);
    scenario_centre(&cx, &cz);
    // One first-lap gate, then a normal lap of two (the second starts no section).
    checkpoint_count = 3;
    checkpoints = (checkpoint*)calloc(3, sizeof(checkpoint));
    const float spots[3][2] = {{0, -40}, {0, 60}, {50, 0}};
    for (int i = 0; i < 3; i++) {
      checkpoints[i].x = cx + spots[i][0];
      checkpoints[i].z = cz + spots[i][1];
      checkpoints[i].radius = 10;
    }
    lap_sequence = (int*)malloc(3 * sizeof(int));
    lap_sequence[0] = 0;
    lap_sequence[1] = 1;
    lap_sequence[2] = gate_no_section_flag + 2;
    first_lap_all = 1;
    normal_lap_all = 2;
    first_lap_sections = 1;
    normal_lap_sections = 1;
  }
  void TearDown() override {
    free_timing_gates();
    PhysicsScenario::TearDown();
  }
  float cx = 0, cz = 0;
};

TEST_F(FallenBike, TargetIsTheNextCheckpointWithoutLines) {
  bike* b = scenario_add_bike("crf250(2009)", cx, cz, 0.0f, 0.0f);
  struct row {
    int next_gate, checkpoint;
  } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 2}};
  for (const row& r : rows) {
    b->next_gate = r.next_gate;
    float t[3];
    bike_race_line_target(b, 0, t);
    EXPECT_EQ(t[0], checkpoints[r.checkpoint].x) << "next gate " << r.next_gate;
    EXPECT_EQ(t[2], checkpoints[r.checkpoint].z) << "next gate " << r.next_gate;
  }
  // A robot follows its own line: the point it is at, clamped to the line.
  const float points[2][5] = {{1, 2, 3, 30, 0}, {4, 5, 6, 30, 0}};
  for (const auto& p : points) array_append(&b->robot_line, p);
  b->personality = 1;
  b->robot_point = 7;
  float t[3];
  bike_race_line_target(b, 0, t);
  EXPECT_EQ(t[0], 4.0f);
  EXPECT_EQ(t[2], 6.0f);
}

// The heading of the frame's forward axis on the ground, radians.
float heading(const bike* b) {
  dVector3 f;
  dBodyVectorToWorld(b->bodies[bike_body_frame], 0, 0, -1, f);
  return std::atan2((float)f[0], (float)-f[2]);
}

TEST_F(FallenBike, AFallenBikeIsTurnedTowardTheRaceLine) {
  // Facing -z; the next checkpoint (1) lies straight behind it.
  bike* b = scenario_add_bike("crf250(2009)", cx, cz, 0.0f, 0.0f);
  bike_set_dab_when_stopped(b, 1);
  // Laid over 0.9 rad to the left, just clear of the ground.
  bike_reset(b);
  bike_rotate(b, 0, 0, 1, 0.9f);
  float lowest = 1e9f;
  for (int i = 0; i < bike_body_count; i++) lowest = std::fmin(lowest, (float)dBodyGetPosition(b->bodies[i])[1] - 1.2f);
  const dReal* p = dBodyGetPosition(b->bodies[bike_body_frame]);
  bike_translate(b, cx - (float)p[0], 0.3f - lowest, cz - (float)p[2]);
  b->next_gate = 1;
  float start = heading(b);
  float best = 0.0f;
  physics_run(b, 6 * 128, nullptr, [&](const scenario_sample&) {
    float turned = std::fabs(std::remainder(heading(b) - start, 6.2831853f));
    best = std::fmax(best, turned);
  });
  const dReal* q = dBodyGetPosition(b->bodies[bike_body_frame]);
  float dx = checkpoints[1].x - (float)q[0], dz = checkpoints[1].z - (float)q[2];
  float to_target = std::atan2(dx, -dz);
  float off = std::fabs(std::remainder(heading(b) - to_target, 6.2831853f));
  EXPECT_GT(best, 1.5f) << "the bike was turned round";
  EXPECT_LT(off, 0.6f) << "it ends up facing the next checkpoint";
}

}  // namespace
