// The shipped points series: every ".series" file of the archive loads against the
// default track, with the fields and rounds the data generator writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/search.h"
#include "game/series.h"
#include "support/files_roots.h"
#include "track/track.h"

namespace {

// Tracks must be listed before the series load, since an event stores its track as an index into
// that list and a series naming an unlisted track is refused.
TEST(series_data_test, ShippedSeriesLoadOnTheDefaultTrack) {
  ASSERT_TRUE(std::filesystem::exists(KV_ARCHIVE_PATH));
  files_temp_roots roots;
  std::error_code ec;
  // The error code overload keeps a failed link from throwing, so it is reported by the assertion
  // below. The link has to exist before the reset and the track scan.
  std::filesystem::create_symlink(KV_ARCHIVE_PATH, roots.install + "zzzz.saf", ec);
  ASSERT_FALSE(ec);
  file_layer_reset();
  free_track_list();
  ASSERT_GT(collect_tracks(), 0);
  ASSERT_GE(track_list_find("duruvuzuri"), 0);
  ASSERT_EQ(load_series(), 1);
  ASSERT_EQ(series_list.count, 2);

  const points_series& cup = series_list.items[0];
  EXPECT_STREQ(cup.name, "Duruvuzuri Cup");
  EXPECT_EQ(cup.robot_count, 9);
  EXPECT_EQ(cup.robot_skill, 1);
  ASSERT_EQ(cup.event_count, 6);
  EXPECT_STREQ(cup.events[0].name, "Round 1 Moto 1");
  for (int e = 0; e < cup.event_count; e++) {
    EXPECT_EQ(cup.events[e].track, track_list_find("duruvuzuri"));
    // Events 1, 3 and 5 carry round points, so the six motos form three rounds of two.
    EXPECT_EQ(cup.events[e].round_points[0] != 0, e % 2 == 1) << "the second moto ends a round";
    EXPECT_EQ(cup.events[e].moto_points[0], 25);
    EXPECT_EQ(cup.events[e].moto_points[39], 0);
  }
  EXPECT_EQ(cup.events_done, 0);

  const points_series& pro = series_list.items[1];
  EXPECT_STREQ(pro.name, "Duruvuzuri Pro Series");
  EXPECT_EQ(pro.robot_count, 19);
  EXPECT_EQ(pro.robot_skill, 2);
  ASSERT_EQ(pro.event_count, 4);
  EXPECT_EQ(pro.events[3].minutes, 10);
  EXPECT_EQ(pro.events[3].laps, 2);
  // Race results are matched to robots by plate, so a repeated plate would make two robots
  // indistinguishable.
  for (int k = 0; k < pro.robot_count; k++)
    for (int j = 0; j < k; j++) EXPECT_NE(pro.robot_numbers[k], pro.robot_numbers[j]) << "distinct plates";

  // These lists are global and were filled from the temporary roots, so they are emptied before
  // another test runs.
  series_clear();
  free_track_list();
  file_layer_reset();
}

}  // namespace
