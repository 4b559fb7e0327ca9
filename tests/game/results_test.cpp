// Race order, decided laps, cut-track penalties, penalty laps and the results file,
// over record-only bikes whose gate ticks the tests write.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "files/search.h"
#include "game/race.h"
#include "game/results.h"
#include "support/files_roots.h"
#include "support/races_fixture.h"
#include "track/track.h"

namespace {

struct results_test : ::testing::Test {
  void TearDown() override { race_fixture_clear(); }
};

std::vector<int> order_slots(const order_entry* order, int count) {
  std::vector<int> slots;
  for (int i = 0; i < count; i++) slots.push_back(order[i].slot);
  return slots;
}

TEST_F(results_test, OrderByGatesThenTickThenSlot) {
  race_fixture_laps(2, 3);
  race_fixture_race(0, 5, 1792);
  race_fixture_rider(9, "9", "kx125", {});
  race_fixture_rider(7, "7", "kx125", {2000, 2500});
  race_fixture_rider(4, "4", "kx125", {1900});
  race_fixture_rider(2, "2", "kx125", {2000, 2500});
  race_fixture_rider(5, "5", "kx125", {2000, 2400});
  update_results();
  EXPECT_EQ(order_slots(race_state.order_table, race_state.order_count), (std::vector<int>{5, 2, 7, 4, 9}));
  // A rider without progress has gates 0 and tick 0.
  EXPECT_EQ(race_state.order_table[4].gates, 0);
  EXPECT_EQ(race_state.order_table[4].tick, 0);
  EXPECT_EQ(race_state.order_table[1].tick, 2500);
  EXPECT_EQ(race_state.finished, 0);
}

struct penalty_case {
  const char* what;
  int first, normal;
  std::vector<std::vector<int>> riders;  // slot 0 is the rider judged
  int expected;
};

TEST_F(results_test, CutTrackPenalties) {
  const penalty_case cases[] = {
      // Skipped 3 and 4, reached 5 two seconds after 2; the field needs 10 s: 10 + 1 - 2.
      {"nine seconds", 8, 4,
       {{100, 200, 300, -1, -1, 556}, {100, 200, 300, 600, 900, 1580}, {100, 200, 400, 700, 1000, 1680}},
       9 * 128},
      // Nobody has clean times over the stretch: 60 s + 1 s expected.
      {"sixty-one seconds", 8, 4, {{100, 200, 300, -1, -1, 556}, {100, 200, 300, -1, 900, 1580}, {50}},
       61 * 128 - 256},
      // Slower than the field over the cut: no penalty.
      {"slow enough", 8, 4, {{100, 200, 300, -1, -1, 1800}, {100, 200, 300, 600, 900, 1580}}, 0},
      // A cut in the second lap compares with every clean copy of the stretch.
      {"normal lap copies", 2, 3,
       {{100, 200, 300, 400, 600, 700, -1, 750}, {100, 200, 300, 400, 500, 600, 700, 900}},
       (250 + 300) / 2 + 128 - 50},
      // Two separate cuts add up.
      {"two cuts", 8, 4, {{100, -1, 150, -1, 200}, {100, 200, 300, 400, 500}}, (200 + 128 - 50) * 2},
      // Ticks whose differences do not fit an int: the penalty is taken whole, then capped.
      {"a tick far before the one ahead of the cut", 8, 4,
       {{1000, 6000, -1, -2147478648}, {1000, 6000, 7000, 8000}}, 0x3fffffff},
      {"a field time spanning the whole int range", 8, 4,
       {{100, 200, -1, 556}, {100, -2000000000, 300, 2000000000}}, 0x3fffffff},
  };
  for (const penalty_case& c : cases) {
    SCOPED_TRACE(c.what);
    race_fixture_clear();
    race_fixture_laps(c.first, c.normal);
    race_fixture_race(0, 3, 0);
    for (size_t i = 0; i < c.riders.size(); i++) {
      bike* b = race_fixture_rider((int)i, "1", "kx125", {});
      for (size_t j = 0; j < c.riders[i].size(); j++) bike_set_gate_tick(b, (int)j, c.riders[i][j]);
      b->next_gate = (int)c.riders[i].size();
    }
    update_results();
    EXPECT_EQ(cut_track_penalty(0), c.expected);
  }
}

TEST_F(results_test, AverageSegmentTimeWithoutRidersOrNormalLap) {
  race_fixture_laps(3, 0);
  race_fixture_race(0, 1, 0);
  EXPECT_EQ(average_segment_time(0, 2), 7680);
  race_fixture_rider(0, "1", "kx125", {100, 300, 700, 800, 900});
  update_results();
  EXPECT_EQ(average_segment_time(0, 2), 600);
  // A stretch past the first lap of a track without a normal lap: no division.
  EXPECT_EQ(average_segment_time(3, 4), 7680);
  EXPECT_EQ(average_segment_time(-1, 1), 300);
}

TEST_F(results_test, PenaltyLargerThanBestLapCostsLaps) {
  race_fixture_laps(2, 3);
  race_fixture_race(0, 3, 0);
  race_fixture_rider(0, "10", "kx125", {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700});
  race_fixture_rider(1, "11", "kx125", {1000, 1100, -1, -1, 1150, 1250, 1350, 1450});
  update_results();
  ASSERT_EQ(race_state.finished, 1);
  EXPECT_EQ(cut_track_penalty(1), 300 + 128 - 50);
  ASSERT_EQ(race_state.final_count, 2);
  // Best lap of slot 1 is lap 2 (50 ticks): two laps go, the rest is time.
  EXPECT_EQ(race_state.final_order[0].slot, 0);
  EXPECT_EQ(race_state.final_order[0].gates, 8);
  EXPECT_EQ(race_state.final_order[0].tick, 1700);
  EXPECT_EQ(race_state.final_order[1].slot, 1);
  EXPECT_EQ(race_state.final_order[1].gates, 2);
  EXPECT_EQ(race_state.final_order[1].tick, 1450 + 378 - 2 * 50);
  // The live order keeps the times as ridden.
  EXPECT_EQ(race_state.order_table[0].slot, 1);
}

TEST_F(results_test, DecidedLapsOfTimedAndLapsOnlyRaces) {
  race_fixture_laps(2, 3);
  // 10 minutes + 2 laps.
  race_fixture_race(76800, 2, 0);
  std::vector<int> ticks;
  for (int i = 0; i < 17; i++) ticks.push_back(100 + i * 100);
  bike* leader = race_fixture_rider(0, "1", "kx125", {});
  for (int i = 0; i < 8; i++) bike_set_gate_tick(leader, i, ticks[(size_t)i]);
  leader->next_gate = 8;  // 3 laps completed at half time
  race_state.tick = 38399;
  update_results();
  EXPECT_EQ(race_state.halfway_lap, race_undecided_lap);
  race_state.tick = 38400;
  update_results();
  EXPECT_EQ(race_state.halfway_lap, 4);
  EXPECT_EQ(race_state.final_lap, race_undecided_lap);
  for (int i = 0; i < 17; i++) bike_set_gate_tick(leader, i, ticks[(size_t)i]);
  leader->next_gate = 17;  // 6 laps completed when time runs out
  race_state.tick = 76800;
  update_results();
  EXPECT_EQ(race_state.final_lap, 9);
  EXPECT_EQ(race_state.halfway_lap, 4);
  // Lap 7 (ends at position 19) finished after the time limit: no extension.
  bike_set_gate_tick(leader, 17, 76810);
  bike_set_gate_tick(leader, 18, 76820);
  bike_set_gate_tick(leader, 19, 77000);
  leader->next_gate = 20;
  update_results();
  EXPECT_EQ(race_state.final_lap, 9);
  // Finished before the limit: one more lap.
  bike_set_gate_tick(leader, 19, 76000);
  update_results();
  EXPECT_EQ(race_state.final_lap, 10);

  race_fixture_clear();
  race_fixture_laps(2, 3);
  race_fixture_race(0, 5, 0);
  EXPECT_EQ(race_state.halfway_lap, 3);
  race_fixture_rider(0, "1", "kx125", {100, 200, 300});
  race_state.tick = 100000;
  update_results();
  EXPECT_EQ(race_state.final_lap, 5);
  EXPECT_EQ(race_state.halfway_lap, 3);
}

TEST_F(results_test, NothingChangesOnceFinished) {
  race_fixture_laps(2, 3);
  race_fixture_race(0, 1, 0);
  race_fixture_rider(0, "1", "kx125", {100, 200});
  update_results();
  ASSERT_EQ(race_state.finished, 1);
  race_fixture_rider(1, "2", "kx125", {50, 60, 70});
  update_results();
  EXPECT_EQ(race_state.order_count, 1);
}

TEST_F(results_test, FinishedRaceWritesResultsFile) {
  files_temp_roots roots;
  snprintf(track.folder, sizeof track.folder, "%s", "testtrack");
  race_fixture_laps(2, 3);
  race_fixture_race(0, 2, 1792);
  race_fixture_rider(3, "12", "crf250(2008)", {2000, 2500, 2992, 3500, 4000});
  race_fixture_rider(5, "7", "kx125", {2100, -1, 3100, 3600});
  update_results();
  EXPECT_EQ(race_state.finished, 0);
  EXPECT_FALSE(files_exists(roots.home + "results.txt"));
  bike_set_gate_tick(rider_slots[5], 4, 4208);
  rider_slots[5]->next_gate = 5;
  update_results();
  ASSERT_EQ(race_state.finished, 1);

  bool ok = false;
  std::string text = files_slurp(roots.home + "results.txt", &ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(files_exists(roots.home + "results.txt.tmp"));
  size_t eol = text.find("\r\n");
  ASSERT_NE(eol, std::string::npos);
  std::string first = text.substr(0, eol);
  const std::string prefix = "Time=0.00|Laps=2|Track=testtrack|Date=";
  ASSERT_EQ(first.substr(0, prefix.size()), prefix);
  EXPECT_EQ(first.find_first_not_of("0123456789", prefix.size()), std::string::npos);
  EXPECT_EQ(text.substr(eol + 2),
            " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
            "  12 | crf250(2008) |    2 |   0:17.250 |    2 |   0:11.718\r\n"
            "   7 |        kx125 |    2 |   0:19.812 |    0 |   0:00.000\r\n"
            "\r\n5\r\n"
            "   1.625    5.531\r\n"
            "   9.375   13.344   17.250\r\n"
            "\r\n5\r\n"
            "   2.406       -1\r\n"
            "  10.219   14.125   18.875\r\n");
  EXPECT_EQ(text, results_text(std::stol(first.substr(prefix.size()))));
  track.folder[0] = 0;
}

TEST_F(results_test, EqualBestLapsKeepTheEarlierLap) {
  race_fixture_laps(1, 1);
  race_fixture_race(0, 4, 0);
  race_fixture_rider(0, "5", "kx125", {128, 256, 384, 640});
  update_results();
  ASSERT_EQ(race_state.finished, 1);
  std::string text = results_text(0);
  // Laps 2 and 3 both take 1 s; lap 4 takes 2 s.
  EXPECT_NE(text.find("|    4 |   0:05.000 |    2 |   0:01.000\r\n"), std::string::npos) << text;
}

}  // namespace
