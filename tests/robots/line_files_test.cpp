// The line store and its ct03 lines files: round trips, files of other tracks,
// malformed and hostile files, statistics clamping, the slot score, the eviction
// choice and the side test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "files/stream.h"
#include "game/cmdline.h"
#include "robots/line_store.h"
#include "support/files_roots.h"
#include "support/robots_store.h"
#include "track/track.h"

namespace {

// The fixture gives each test a temporary home folder and a store of 2 first-lap plus 3 normal-lap
// sections. Those five sections are why the valid headers below end in 5 and the loops run k from
// 0 to 4.
struct lines_files : ::testing::Test {
  files_temp_roots roots;
  robots_test_store store{2, 3};
  void SetUp() override {
    // The lines files live in a folder named after the track, so this name has to match the one
    // home_file() builds.
    strcpy(track.folder, "linetrack");
    learn_flag = 1;
  }
  // Both globals outlive the fixture, so they are put back here even if a test changed learn_flag
  // and stopped early.
  void TearDown() override {
    track.folder[0] = 0;
    learn_flag = 1;
  }
  std::string home_file(const char* name) { return roots.home + "linetrack/" + name; }
  // A failed ASSERT in a helper leaves only the helper: the failure is recorded, but the calling
  // test goes on.
  void write_home(const char* name, const std::string& text) { ASSERT_TRUE(files_write(home_file(name), text)); }
  // A slot counts as used when it holds at least one point; point_count 0 marks it free.
  int used(int k) {
    int n = 0;
    for (int i = 0; i < line_slot_count; i++) n += line_store_slots(k)[i].point_count > 0;
    return n;
  }
};

// Builds one line as the file stores it: the point count, then time_a, time_b, runs, best_a,
// best_b, sum_a, sum_b and failures, then one row per point with the position in brackets, the
// speed and a fifth value.
std::string line_text(int points, const char* stats = "1000 2000 0 1000000 1000000 0 0 0") {
  std::string t = std::to_string(points) + " " + stats + "\n";
  for (int i = 0; i < points; i++) t += "[" + std::to_string(i) + ".500000 1.000000 -2.250000] 30.000000 0.100000\n";
  return t;
}

TEST_F(lines_files, game_written_file_round_trips_byte_for_byte) {
  // Lines with awkward floats, airborne points (negative and negative-zero speed) and
  // gaps between used slots; the file lists them compacted.
  unsigned seed = 12345;
  // A fixed seed and unsigned wraparound give the same sequence on every run. Sixteen bits divided
  // by 65536 yield values from 0 up to, but not including, 1.
  auto rnd = [&]() {
    seed = seed * 1103515245u + 12345u;
    return (float)((seed >> 8) & 0xffff) / 65536.0f;
  };
  // The step grows with the section, so each has different gaps: section 0 fills slots 0, 3, 6 ...
  // (15 lines), section 4 fills 0, 7, 14 ... (7 lines).
  for (int k = 0; k < 5; k++)
    for (int i = 0; i < 45; i += 3 + k) {
      std::vector<line_point> pts;
      for (int p = 0; p < 6 + i % 5; p++)
        pts.push_back(line_point{rnd() * 1000 - 500, rnd() * 90, rnd() * 1000 - 500, (p == 2 ? -1 : 1) * rnd() * 80,
                                 rnd() - 0.5f});
      // Negative zero compares equal to zero, so only its sign bit marks the point as airborne,
      // and the text format has to carry that sign.
      pts[0].speed = -0.0f;
      robots_put_line(k, i, pts, 700 + i, i % 4, 3000 + i, i % 3);
    }
  // The marker goes into unused slots too, because loading compacts the lines and may put one in a
  // slot that was empty before.
  for (int k = 0; k < 5; k++)
    for (int i = 0; i < 45; i++) line_store_slots(k)[i].picked_tick = 77;
  lines_save("lines_amateur");
  bool ok = false;
  std::string first = files_slurp(home_file("lines_amateur"), &ok);
  ASSERT_TRUE(ok);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(first.rfind("ct03 5\n", 0), 0u);
  EXPECT_FALSE(files_exists(home_file("lines_amateur.tmp")));

  int used_before[5];
  for (int k = 0; k < 5; k++) used_before[k] = used(k);
  // Taken before the load, so that every id handed out by the load must be larger and cannot be
  // confused with a line from before it.
  int last_id = line_id_counter;
  // With the store emptied, whatever the loop below finds must have come from the file.
  lines_clear();
  lines_load(1);
  EXPECT_EQ(lines_file_index, 1);
  for (int k = 0; k < 5; k++) {
    EXPECT_EQ(used(k), used_before[k]) << k;
    for (int i = 0; i < used_before[k]; i++) {  // compacted into slots 0..n-1, fresh ids
      EXPECT_GT(line_store_slots(k)[i].point_count, 0);
      EXPECT_GT(line_store_slots(k)[i].line_id, last_id);
      EXPECT_EQ(line_store_slots(k)[i].picked_tick, 77);  // kept by clearing, not stored
    }
  }
  // An ordinary comparison with 0 would also accept positive zero, so the sign bit is tested
  // directly.
  EXPECT_TRUE(std::signbit(line_store_slots(0)[0].points[0].speed));
  // Saving the compacted store must give the same bytes: line order and float digits survive the
  // trip, and the gaps and fresh ids leave no trace in the file.
  lines_save("lines_amateur");
  EXPECT_EQ(files_slurp(home_file("lines_amateur")), first);
}

TEST_F(lines_files, file_of_another_gate_layout_is_ignored) {
  // The header claims 6 sections against the store's 5, so even the well-formed line after it is
  // not taken. The file index is still set.
  write_home("lines_novice", "ct03 6\n1\n" + line_text(3) + "0\n0\n0\n0\n0\n");
  lines_load(0);
  EXPECT_EQ(lines_file_index, 0);
  for (int k = 0; k < 5; k++) EXPECT_EQ(used(k), 0);

  write_home("lines_novice", "ct03 5\n1\n" + line_text(3) + "0\n2\n" + line_text(2) + line_text(4) + "0\n0\n");
  lines_load(0);
  EXPECT_EQ(used(0), 1);
  EXPECT_EQ(used(2), 2);
  EXPECT_EQ(line_store_slots(2)[1].point_count, 4);
}

TEST_F(lines_files, missing_file_and_bad_header_leave_the_store_empty) {
  lines_load(2);
  EXPECT_EQ(lines_file_index, 2);
  EXPECT_EQ(used(0), 0);
  // The section count fits here; only the format tag differs, and that alone rejects the file.
  write_home("lines_expert", "ct02 5\n1\n" + line_text(3));
  lines_load(2);
  EXPECT_EQ(used(0), 0);
}

// A section has 45 slots, so 5 of these 50 lines find no room. Their points must still be
// consumed, or the count for section 1 would be read from the wrong place; its 7-point line shows
// that reading stayed in step.
TEST_F(lines_files, extra_lines_of_a_section_are_read_past) {
  std::string t = "ct03 5\n50\n";
  for (int j = 0; j < 50; j++) t += line_text(2 + j % 3);
  t += "1\n" + line_text(7) + "0\n0\n0\n";
  write_home("lines_novice", t);
  lines_load(0);
  EXPECT_EQ(used(0), 45);
  EXPECT_EQ(used(1), 1);
  EXPECT_EQ(line_store_slots(1)[0].point_count, 7);
}

TEST_F(lines_files, malformed_files_load_safely) {
  // A bad line count ends the load but keeps earlier lines. A negative point count costs only its
  // own line, while a huge one ends the load. 1e39 exceeds the float range, yet that line's points
  // are read through, so the lines after it still load.
  struct {
    const char* what;
    std::string text;
    int used0, used1;
  } cases[] = {
      {"negative line count stops", "ct03 5\n1\n" + line_text(2) + "-4\n" + line_text(2), 1, 0},
      {"huge line count stops", "ct03 5\n1\n" + line_text(2) + "2147483647\n" + line_text(2), 1, 0},
      {"negative point count dropped", "ct03 5\n2\n-5 1 2 0 0 0 0 0 0\n" + line_text(2) + "1\n" + line_text(2), 1, 1},
      {"huge point count dropped", "ct03 5\n1\n2000000000 1 2 0 0 0 0 0 0\n" + line_text(2) + "1\n" + line_text(3), 0,
       0},
      {"truncated points drop the line", "ct03 5\n1\n5 1 2 0 0 0 0 0 0\n[1 2 3] 4 5\n[1 2", 0, 0},
      {"non-finite point drops only that line",
       "ct03 5\n2\n2 1 2 0 0 0 0 0 0\n[1e39 1 2] 3 4\n[1 2 3] 4 5\n" + line_text(2) + "1\n" + line_text(3), 1, 1},
      {"short statistics", "ct03 5\n1\n3 1 2 0\n", 0, 0},
      {"garbage", "ct03 5\n\x01\x02zz\n", 0, 0},
      {"empty after header", "ct03 5\n", 0, 0},
  };
  for (auto& c : cases) {
    // Without this, lines from the previous case could be counted in this one.
    lines_clear();
    write_home("lines_novice", c.text);
    lines_load(0);
    EXPECT_EQ(used(0), c.used0) << c.what;
    EXPECT_EQ(used(1), c.used1) << c.what;
    for (int k = 0; k < 5; k++)
      for (int i = 0; i < 45; i++) {
        const line_slot& s = line_store_slots(k)[i];
        if (!s.point_count) continue;
        for (int p = 0; p < s.point_count; p++) EXPECT_TRUE(std::isfinite(s.points[p].x)) << c.what;
      }
  }
}

TEST_F(lines_files, statistics_are_clamped_and_halved_into_range) {
  // In the first case three halvings leave sums of 112500000, still above the 100000000 limit. The
  // fourth gives 56250000 over 12500 runs, again an average of 4500, and cuts failures from 70000
  // to 4375.
  struct {
    const char* stats;
    int time_a, time_b, runs, best_a, best_b, sum_a, sum_b, failures;
  } cases[] = {
      // Many runs: halved until every limit holds, the averages (4500 A and B) kept.
      {"100 200 200000 1 2 900000000 900000000 70000", 100, 200, 12500, 1, 2, 56250000, 56250000, 4375},
      // Hostile values: negatives to 0, times capped so time_b * 5 / 4 cannot overflow.
      {"-7 2147483647 -1 -5 2000000000 -9 -9 -1", 0, 1000000, 0, 0, 1000000, 0, 0, 0},
      // At most 17 passes, then the caps.
      {"1 2 3 4 5 2147483647 2147483647 2147483647", 1, 2, 1, 4, 5, 100000000, 100000000, 16383},
  };
  for (auto& c : cases) {
    lines_clear();
    write_home("lines_novice", std::string("ct03 5\n1\n2 ") + c.stats + "\n[0 0 0] 1 0\n[1 0 0] 1 0\n");
    lines_load(0);
    const line_slot& s = line_store_slots(0)[0];
    ASSERT_EQ(s.point_count, 2) << c.stats;
    EXPECT_EQ(s.time_a, c.time_a) << c.stats;
    EXPECT_EQ(s.time_b, c.time_b) << c.stats;
    EXPECT_EQ(s.runs, c.runs) << c.stats;
    EXPECT_EQ(s.best_a, c.best_a) << c.stats;
    EXPECT_EQ(s.best_b, c.best_b) << c.stats;
    EXPECT_EQ(s.failures, c.failures) << c.stats;
    EXPECT_LE(s.sum_b, 100000000) << c.stats;
    // The averages are compared only for cases that expect runs, since the second case ends with 0
    // and would divide by zero.
    if (c.runs) { EXPECT_EQ(s.sum_b / s.runs, c.sum_b / c.runs) << c.stats; }
    if (c.runs) { EXPECT_EQ(s.sum_a, c.sum_a) << c.stats; }
    lines_slot_score(&s);  // in range: no overflow or division by zero under UBSan
  }
}

TEST_F(lines_files, nolearn_writes_nothing) {
  robots_put_line(0, 0, robots_straight(0, 0, 10, 0, 3));
  learn_flag = 0;
  lines_save("lines_novice");
  EXPECT_FALSE(files_exists(home_file("lines_novice")));
  // Saving the same store with the flag on shows that the flag alone held back the first save.
  learn_flag = 1;
  lines_save("lines_novice");
  EXPECT_TRUE(files_exists(home_file("lines_novice")));
}

TEST_F(lines_files, save_replaces_the_old_file_whole) {
  // The old text is longer than the new, so a save that overwrote it in place would leave a tail
  // behind and fail the comparison.
  write_home("lines_expert", "old contents that are longer than the new file will be, by far, yes indeed\n");
  robots_put_line(3, 10, robots_straight(0, 0, 10, 0, 2));
  lines_save("lines_expert");
  std::string text = files_slurp(home_file("lines_expert"));
  // Each section writes its line count even when it is 0, and the line from slot 10 of section 3
  // appears simply as the first of its section.
  EXPECT_EQ(text,
            "ct03 5\n0\n0\n0\n1\n2 1000 2000 0 1000000 1000000 0 0 0\n"
            "[0.000000 0.000000 0.000000] 30.000000 0.000000\n"
            "[10.000000 0.000000 0.000000] 30.000000 0.000000\n0\n");
}

// With no first-lap sections no store is created. The lookups answer -1, and the last three calls
// only have to return.
TEST(lines_store, no_store_means_nothing_happens) {
  robots_test_store none(0, 3);
  EXPECT_EQ(line_store, nullptr);
  EXPECT_EQ(line_section_wrap(4), -1);
  EXPECT_EQ(lines_pick_eviction_slot(0), -1);
  lines_clear();
  lines_load(0);
  lines_save("lines_novice");
}

TEST(lines_store, sections_wrap_into_the_normal_lap) {
  robots_test_store store(2, 3);
  // Sections 0 to 4 map to themselves; from 5 on the result is 2 + (s - 2) % 3, so 5 gives 2 and 7
  // gives 4.
  int expect[] = {0, 1, 2, 3, 4, 2, 3, 4, 2};
  for (int s = 0; s < 9; s++) EXPECT_EQ(line_section_wrap(s), expect[s]) << s;
}

TEST(lines_store, slot_score) {
  robots_test_store store(1, 1);
  line_slot s{};
  line_slot_clear(&s);
  // A cleared slot scores as an untested line with a time B of 1000000, times 5/4.
  EXPECT_EQ(lines_slot_score(&s), 1250000);
  // The failure penalty fits 640 * failures / (runs + failures): the last case adds 640 * 1 / 4 =
  // 160 to the truncated average 10000 / 3 = 3333.
  struct {
    int time_b, runs, sum_b, failures, score;
  } cases[] = {
      {2000, 0, 0, 0, 2500},          // untested: time B x 5/4
      {2000, 0, 0, 1, 3140},          // untested with a failure: + 5 s
      {2000, 4, 8000, 0, 2000},       // tested: average B
      {2000, 4, 8000, 4, 2320},       // + P x 4/8
      {2001, 3, 10000, 1, 3333 + 160},
  };
  for (auto& c : cases) {
    s.time_b = c.time_b;
    s.runs = c.runs;
    s.sum_b = c.sum_b;
    s.failures = c.failures;
    EXPECT_EQ(lines_slot_score(&s), c.score);
  }
}

TEST(lines_store, eviction_prefers_the_worst_crowded_untested_line) {
  robots_test_store store(1, 1);
  EXPECT_EQ(lines_pick_eviction_slot(0), -1);
  // Two lines start at the same spot (not unique), one starts alone (score x 3/4).
  robots_put_line(0, 0, robots_straight(0, 0, 50, 0, 3), 1000);        // 2500
  robots_put_line(0, 1, robots_straight(0.5f, 0, 50, 5, 3), 1000);     // 2500
  robots_put_line(0, 2, robots_straight(100, 0, 150, 0, 3), 1200);     // 3000 * 3/4 = 2250
  // Slot 2 has the highest raw score, 3000, but starting alone lowers it to 2250, below the
  // crowded pair.
  EXPECT_EQ(lines_pick_eviction_slot(0), 0);  // equal scores: the lowest index
  robots_put_line(0, 3, robots_straight(100, 50, 150, 50, 3), 1400);   // 3500 * 3/4 = 2625
  EXPECT_EQ(lines_pick_eviction_slot(0), 3);
  // A proven line (runs > failures) is spared while 22 or fewer are proven.
  robots_put_line(0, 4, robots_straight(300, 0, 350, 0, 3), 1000, 5, 5000, 0, 2000, 99000);
  // Slot 4 has the slowest record, 99000 over 5 runs, so the unchanged answer shows that it was
  // passed over rather than outscored.
  EXPECT_EQ(lines_pick_eviction_slot(0), 3);
}

TEST(lines_store, eviction_may_pick_proven_lines_when_many_are_proven) {
  robots_test_store store(1, 1);
  // Thirty proven lines exceed the limit of 22, so they may be picked too. Slot 17 averages 9000 /
  // 2 = 4500 against 2000 for the others, which makes it the worst.
  for (int i = 0; i < 30; i++)
    robots_put_line(0, i, robots_straight(i * 10.0f, 0, i * 10.0f, 50, 3), 1000, 2, 2000, 0, 2000,
                    i == 17 ? 9000 : 4000);
  robots_put_line(0, 40, robots_straight(900, 0, 900, 50, 3), 1000);  // untested, 2500 * 3/4
  EXPECT_EQ(lines_pick_eviction_slot(0), 17);
  // With only 10 proven, those are never picked.
  for (int i = 10; i < 30; i++) line_slot_clear(&line_store_slots(0)[i]);
  // The untested line wins at 1875 as the only candidate left.
  EXPECT_EQ(lines_pick_eviction_slot(0), 40);
}

// The line runs along x, so the sign of z decides the side. In the last case the height changes
// sign but both z values are negative, so the points are on the same side.
TEST(lines_store, side_test) {
  float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
  struct {
    float c[3], d[3];
    int straddles;
  } cases[] = {
      {{5, 0, -1}, {5, 0, 1}, 1},
      {{5, 0, 1}, {6, 0, 2}, 0},
      {{5, 0, 0}, {6, 0, 2}, 0},    // on the line counts as non-negative
      {{5, 0, 0}, {6, 0, -2}, 1},
      {{5, 9, -1}, {5, -9, -2}, 0}, // height ignored
  };
  for (auto& c : cases) EXPECT_EQ(straddles_line_xz(a, b, c.c, c.d), c.straddles);
}

}  // namespace
