// Time trial on the tests' small track: the attempt starts before the lap line, every
// lap closes "lastlap.qzdemo", "fastlap.qzdemo" is kept only when there is none or the
// ghost was beaten, the ghost rides the fastest lap and its own laps set the best time.
#include <gtest/gtest.h>

#include <string>

#include "bike/bike.h"
#include "game/demo.h"
#include "game/race.h"
#include "support/files_roots.h"
#include "support/races_world.h"
#include "track/timing_gates.h"

namespace {

// Gate ticks from position `from` on, one every `step` ticks ending at `end`, and the
// next gate after them.
void pass_gates(bike* b, int from, int to, int end, int step) {
  for (int k = from; k <= to; k++) bike_set_gate_tick(b, k, end - (to - k) * step);
  b->next_gate = to + 1;
}

struct time_trial_test : ::testing::Test {
  races_world world;
  std::string lastlap() { return files_slurp(world.home() + "testtrack/lastlap.qzdemo"); }
  std::string fastlap() { return files_slurp(world.home() + "testtrack/fastlap.qzdemo"); }
  void ride(int ticks) {
    for (int t = 0; t < ticks; t++) race_tick();
  }
};

TEST_F(time_trial_test, LapsGhostAndBestTimes) {
  restart_race(nullptr, 0, 0, 0, 1, 0);
  ASSERT_EQ(race_state.time_trial, 1);
  EXPECT_EQ(race_state.tick, time_trial_start_tick);
  bike* player = rider_slots[0];
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(slot_kind[0], slot_local);
  for (int s = 1; s < max_riders; s++) EXPECT_EQ(rider_slots[s], nullptr);
  ASSERT_EQ(first_lap_all, 4);
  ASSERT_EQ(normal_lap_all, 4);
  EXPECT_EQ(bike_get_next_gate(player), 2);  // placed before the lap line

  // Crossing the lap line for the first time starts the first timed lap: no lap time,
  // no ghost yet, recording of "lastlap" begins.
  int t = race_state.tick;
  pass_gates(player, 2, 3, t, 50);
  time_trial_tick(0, 0);
  EXPECT_EQ(race_state.last_lap, 0);
  EXPECT_EQ(race_state.best_lap, 0);
  EXPECT_EQ(rider_slots[1], nullptr);
  EXPECT_EQ(bike_get_next_gate(player), 3);
  ride(20);
  EXPECT_FALSE(lastlap().empty());

  // First full lap: no "fastlap" yet, so it becomes the ghost.
  t = race_state.tick;
  pass_gates(player, 3, 7, t, 200);
  std::string lap1 = lastlap();
  time_trial_tick(0, 0);
  EXPECT_EQ(race_state.last_lap, 800);
  EXPECT_EQ(race_state.best_lap, 800);
  EXPECT_EQ(fastlap(), lap1);
  ASSERT_NE(rider_slots[1], nullptr);
  EXPECT_EQ(slot_kind[1], slot_outside);
  EXPECT_EQ(demo_state.riders, 1);
  EXPECT_EQ(bike_get_next_gate(rider_slots[1]), 3);
  // The ghost rides the recorded lap (21 frames), then stays where it ended.
  ride(10);
  EXPECT_EQ(playback_present[1], 1.0f);
  ride(20);
  EXPECT_EQ(playback_present[1], 0.0f);
  EXPECT_NE(lastlap(), lap1);

  // A slower lap with the ghost at the line first: "fastlap" stays, "lastlap" is new.
  t = race_state.tick;
  pass_gates(player, 3, 7, t, 300);
  pass_gates(rider_slots[1], 3, 7, t - 10, 200);
  std::string lap2 = lastlap();
  time_trial_tick(0, 2);
  EXPECT_EQ(race_state.last_lap, 1200);
  EXPECT_EQ(race_state.best_lap, 800);
  EXPECT_EQ(fastlap(), lap1);
  ride(10);
  EXPECT_NE(lastlap(), lap2);

  // A faster lap ahead of the ghost replaces it.
  t = race_state.tick;
  pass_gates(player, 3, 7, t, 150);
  pass_gates(rider_slots[1], 3, 5, t, 100);
  std::string lap3 = lastlap();
  time_trial_tick(0, 1);
  EXPECT_EQ(race_state.last_lap, 600);
  EXPECT_EQ(race_state.best_lap, 600);
  EXPECT_EQ(fastlap(), lap3);

  // The ghost's own lap counts for the best time.
  ride(5);
  t = race_state.tick;
  pass_gates(rider_slots[1], 3, 7, t, 100);
  int player_laps = bike_get_laps_completed(player);
  time_trial_tick(player_laps, 0);
  EXPECT_EQ(race_state.best_lap, 400);
  EXPECT_EQ(fastlap(), lap3);

  // A new attempt: the ghost and the recording go, the player starts over.
  reset_time_trial();
  EXPECT_EQ(rider_slots[1], nullptr);
  EXPECT_EQ(demo_state.recording, nullptr);
  EXPECT_EQ(bike_get_next_gate(player), 2);
  EXPECT_EQ(race_state.last_lap, 0);
}

}  // namespace
