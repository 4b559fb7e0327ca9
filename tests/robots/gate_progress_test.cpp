// Gate progress and line learning over a small gate layout: the forward half-disc
// test, the scan order with skipped and rewound gates, laps and finishing over the
// first lap and normal laps with a flagged gate, and a human rider's run through a
// section becoming a recorded line with its section times.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "game/race.h"
#include "robots/line_store.h"
#include "robots/robots.h"
#include "support/bike_fixture.h"
#include "support/files_roots.h"
#include "track/timing_gates.h"

namespace {

// Checkpoints along +x every 100 ft (radius 10, facing +x): 0 at x = 0 (the finish),
// 1 at 100, 2 at 200, 3 at 300. Both laps run 1, 2 (no section), 3, 0, so positions
// 0..3 are the first lap and 4..7, 8..11 ... the normal laps; sections start at every
// position but 1, 5, 9 ...
struct gate_layout : ::testing::Test {
  files_temp_roots roots;
  dWorldID world = nullptr;
  bike* b = nullptr;
  std::vector<checkpoint> cps;
  std::vector<int> laps;

  void SetUp() override {
    dInitODE2(0);
    world = dWorldCreate();
    for (int i = 0; i < 4; i++) cps.push_back(checkpoint{100.0f * i, 0, 0, 1, 0, 0, 10, 0});
    laps = {1, 2 + gate_no_section_flag, 3, 0, 1, 2 + gate_no_section_flag, 3, 0};
    checkpoints = cps.data();
    checkpoint_count = 4;
    lap_sequence = laps.data();
    first_lap_all = normal_lap_all = 4;
    first_lap_sections = normal_lap_sections = 3;
    line_store_create(6);
    memset(static_cast<void*>(&race_state), 0, sizeof race_state);
    race_state.start_tick = 13 * 128;
    race_state.final_lap = 2;
    race_state.laps = 2;
    b = bike_fixture_make("kx125");
    b->bodies[bike_body_frame] = dBodyCreate(world);
    b->bodies[bike_body_front_wheel] = dBodyCreate(world);
    dBodySetLinearVel(b->bodies[bike_body_frame], 30, 0, 0);
    b->front_contact.depth = 1;
    b->slot = 0;
    rider_slots[0] = b;
  }
  void TearDown() override {
    rider_slots[0] = nullptr;
    line_store_free();
    checkpoints = nullptr;
    lap_sequence = nullptr;
    checkpoint_count = first_lap_all = normal_lap_all = first_lap_sections = normal_lap_sections = 0;
    free(b->samples[0].items);
    free(b->samples[1].items);
    bike_fixture_free(b);
    dWorldDestroy(world);
    dCloseODE();
  }
  // The front wheel at (x, z), the frame 3 ft behind, at race tick T.
  void ride(float x, float z, int T) {
    dBodySetPosition(b->bodies[bike_body_front_wheel], x, 1, z);
    dBodySetPosition(b->bodies[bike_body_frame], x - 3, 3, z);
    race_state.tick = T;
    gates_and_lines_update(b);
  }
  int tick(int e) { return bike_get_gate_tick(b, e); }
};

TEST_F(gate_layout, forward_half_disc) {
  struct {
    float x, z;
    int passes;
  } cases[] = {
      {99.0f, 0, 0},     // inside the radius but behind the line
      {100.0f, 0, 1},    // on the line counts as passed
      {105.0f, 8.0f, 1}, // inside, ahead
      {100.0f, 10.0f, 1},
      {101.0f, 10.0f, 0},  // just outside the radius
      {120.0f, 0, 0},
  };
  for (auto& c : cases) {
    b->next_gate = 0;
    b->gate_ticks.count = 0;
    ride(c.x, c.z, 100);
    EXPECT_EQ(b->next_gate, c.passes) << c.x << " " << c.z;
  }
}

TEST_F(gate_layout, scan_skips_ahead_and_rewinds_to_a_skipped_gate) {
  ride(101, 0, 10);
  EXPECT_EQ(b->next_gate, 1);
  EXPECT_EQ(tick(0), 10);
  ride(301, 0, 20);  // position 2, jumping over position 1
  EXPECT_EQ(b->next_gate, 3);
  EXPECT_EQ(tick(1), -1);
  EXPECT_EQ(tick(2), 20);
  ride(201, 0, 30);  // back through the skipped gate: next_gate rewinds
  EXPECT_EQ(b->next_gate, 2);
  EXPECT_EQ(tick(1), 30);
  // A gate already passed is ignored when nothing before it was skipped.
  ride(301, 0, 40);
  EXPECT_EQ(b->next_gate, 3);
  ride(101, 0, 50);
  EXPECT_EQ(b->next_gate, 3);
  EXPECT_EQ(tick(0), 10);
}

TEST_F(gate_layout, nothing_beyond_an_unpassed_lap_line) {
  // Next gate is position 3 (the finish line, checkpoint 0). Crossing checkpoint 1
  // (position 4) without it does nothing.
  ride(101, 0, 10);
  ride(201, 0, 20);
  ride(301, 0, 30);
  ASSERT_EQ(b->next_gate, 3);
  ride(101, 0, 40);
  EXPECT_EQ(b->next_gate, 3);
  ride(1, 0, 50);
  EXPECT_EQ(b->next_gate, 4);
}

TEST_F(gate_layout, laps_and_finishing) {
  int T = 100;
  const float xs[] = {101, 201, 301, 1};
  for (int lap = 0; lap < 2; lap++)
    for (float x : xs) {
      EXPECT_EQ(b->finished, 0);
      ride(x, 0, T += 100);
    }
  EXPECT_EQ(b->next_gate, 8);
  EXPECT_EQ(bike_get_laps_completed(b), 2);
  EXPECT_EQ(b->finished, 1);  // two laps of a two-lap race
  ride(101, 0, T += 100);     // a finished bike passes no more gates
  EXPECT_EQ(b->next_gate, 8);
}

TEST_F(gate_layout, a_human_run_through_a_section_becomes_a_line) {
  // Sampled every 32 ticks; section 0 runs from the start to position 0 (x = 100),
  // section 1 from there to position 2 (x = 300), position 1 starting no section.
  auto run_to = [&](int T0, int T1, float x0, float x1) {
    for (int T = T0; T <= T1; T++) {
      if (T % 32 != 0 && T != T1) continue;
      float x = x0 + (x1 - x0) * (float)(T - T0) / (float)(T1 - T0);
      ride(x, 15, T);  // beside the gates: nothing is passed on the way
    }
  };
  run_to(0, 256, 0, 95);
  ride(101, 0, 300);  // position 0: the first section-start gate learns nothing
  EXPECT_EQ(b->next_gate, 1);
  for (int i = 0; i < 45; i++) EXPECT_EQ(line_store_slots(0)[i].point_count, 0);
  int samples0 = 9;  // ticks 0, 32, ... 256
  run_to(320, 600, 105, 195);
  ride(201, 0, 640);
  run_to(672, 900, 205, 295);
  ride(301, 0, 1000);  // position 2: section 0 is judged
  const line_slot& s = line_store_slots(0)[0];
  ASSERT_EQ(s.point_count, samples0);
  EXPECT_EQ(s.time_a, 300);   // restart to position 0
  EXPECT_EQ(s.time_b, 1000);  // restart to position 2
  EXPECT_EQ(s.runs, 0);
  EXPECT_EQ(s.best_a, line_empty_time);
  EXPECT_GT(s.line_id, 0);
  EXPECT_FLOAT_EQ(s.points[0].x, -3.0f);
  EXPECT_FLOAT_EQ(s.points[0].speed, 30.0f);
  EXPECT_FLOAT_EQ(s.points[8].x, 92.0f);

  // The same samples again (a replayed demo) are a duplicate; a section where the
  // rider was down is cancelled.
  int id = s.line_id;
  b->spoiled_sections = 0;
  b->next_gate = 0;
  b->gate_ticks.count = 0;
  b->samples[0].count = b->samples[1].count = 0;
  run_to(0, 256, 0, 95);
  ride(101, 0, 300);
  run_to(320, 600, 105, 195);
  ride(201, 0, 640);
  run_to(672, 900, 205, 295);
  ride(301, 0, 1000);
  EXPECT_EQ(line_store_slots(0)[0].line_id, id);
  EXPECT_EQ(line_store_slots(0)[1].point_count, 0);
}

TEST_F(gate_layout, airborne_samples_carry_a_negative_speed) {
  b->front_contact.depth = 0;
  b->rear_contact.depth = 0;
  ride(50, 15, 64);
  ASSERT_EQ(b->samples[0].count, 1);
  EXPECT_LT(((line_point*)b->samples[0].items)[0].speed, 0);
}

TEST_F(gate_layout, robots_charge_the_noted_line_when_down) {
  b->personality = 1;
  line_slot* s = &line_store_slots(0)[0];
  s->point_count = 0;
  s->line_id = 77;
  b->noted_line_ids[0] = 77;
  dBodySetLinearVel(b->bodies[bike_body_frame], 0, 0, 0);
  ride(50, 15, 20 * 128);  // slow after the start: down
  EXPECT_EQ(b->down_state, 1);
  ride(50, 15, 20 * 128 + 1);
  EXPECT_EQ(b->down_state, 2);
  EXPECT_EQ(s->failures, 1);
  EXPECT_EQ(b->noted_line_ids[0], 0);
}

}  // namespace
