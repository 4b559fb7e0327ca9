// Route choice over a small constructed store, the cost table of the skill types,
// the continuation test and the pruning of crowded first-lap sections.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "robots/line_store.h"
#include "robots/routes.h"
#include "support/robots_store.h"

namespace {

// A straight line along +x in lane z (10 ft between points, 30 ft/s).
std::vector<line_point> lane(float x0, float z, int count = 4) { return robots_straight(x0, z, x0 + 10.0f * (count - 1), z, count); }

// Average A time avg over runs runs.
line_slot* put(int k, int i, float x0, float z, int runs, int avg, int failures = 0) {
  return robots_put_line(k, i, lane(x0, z), 2000, runs, runs * avg, failures);
}

TEST(routes, slot_cost_of_each_skill_type) {
  line_slot s{};
  line_slot_clear(&s);
  struct {
    int runs, sum_a, failures;
    int cost[4];
  } cases[] = {
      {0, 0, 0, {1000000, 1000000, 1000000, 0}},
      {4, 4000, 0, {1000000, 1000000, 1000, 7000}},           // v = 4: 3 bits
      {10, 7000, 2, {806, 821, 1126, (5 + 4) * 1000}},        // v = 18: 5 bits
      {5, 5000, 5, {1320, 1365, 1640, (5 + 4) * 1000}},       // v = 25: 5 bits
      {1, 900, 5, {1000000, 1000000, 1540, 100000}},          // failed far more often
  };
  for (auto& c : cases) {
    s.runs = c.runs;
    s.sum_a = c.sum_a;
    s.failures = c.failures;
    for (int t = 0; t < 4; t++) EXPECT_EQ(lines_slot_cost(&s, t), c.cost[t]) << c.runs << " " << c.failures << " " << t;
  }
}

TEST(routes, lines_link_along_the_end_arc) {
  robots_test_store store(1, 1);
  // The end of a line on a circle of radius 50 about the origin, running counter-clockwise.
  std::vector<line_point> arc;
  for (int a = 0; a < 4; a++) {
    float t = a * 0.2f;
    arc.push_back(robots_point(50 * std::cos(t), 50 * std::sin(t)));
  }
  line_slot* i = robots_put_line(0, 0, arc);
  auto on_circle = [](float r, float t0, float t1, float speed = 30) {
    return std::vector<line_point>{robots_point(r * std::cos(t0), r * std::sin(t0), speed),
                                   robots_point(r * std::cos(t1), r * std::sin(t1), speed)};
  };
  struct {
    std::vector<line_point> pts;
    int links;
  } cases[] = {
      {on_circle(50, 0.7f, 0.9f), 1},
      {on_circle(52.4f, 0.7f, 0.9f), 1},   // within 2.5 ft of the arc
      {on_circle(47.6f, 0.7f, 0.9f), 1},
      {on_circle(53, 0.7f, 0.9f), 0},
      {{robots_point(50 * std::cos(0.7f), 50 * std::sin(0.7f)), robots_point(0, 0)}, 0},  // across the arc
      {on_circle(50, 0.7f, 0.9f, 15.0f), 1},  // at most 15 ft/s slower
      {on_circle(50, 0.7f, 0.9f, 14.0f), 0},
  };
  for (auto& c : cases) {
    line_slot* j = robots_put_line(1, 0, c.pts);
    EXPECT_EQ(line_link(i, j), c.links) << c.pts[0].x;
  }
  // Collinear end points: a straight continuation within 2.5 ft of the line.
  line_slot* straight = robots_put_line(0, 1, lane(0, 0));
  EXPECT_EQ(line_link(straight, robots_put_line(1, 1, lane(100, 2.4f))), 1);
  EXPECT_EQ(line_link(straight, robots_put_line(1, 1, lane(100, -2.6f))), 0);
}

TEST(routes, circumcentre) {
  float a[3] = {10, 5, 0}, b[3] = {0, 7, 10}, c[3] = {-10, 9, 0}, q[3];
  circumcentre_xz(a, b, c, q);
  EXPECT_NEAR(q[0], 0, 1e-4);
  EXPECT_NEAR(q[2], 0, 1e-4);
  EXPECT_EQ(q[1], 5);
}

// One first-lap section (0) and a normal lap of two (1, 2). Lines in lane A (z = 0)
// only continue lines of lane A, lines in lane B (z = 10) only lane B.
//   section 0: 0 A avg 500, 1 B avg 800
//   section 1: 0 A avg 1000, 1 B avg 1500, 2 B avg 700 with 10 runs and 2 failures
//   section 2: 0 A avg 1000, 1 B avg 900, 2 A avg 500 with only 3 runs
// Costs of the loops of section 1:
//   type 0: A 1000 + 1000 = 2000; B (slot 2) 806 + 900 = 1706 -> lane B
//   type 1: A 2000; B 821 + 900 = 1721 -> lane B
//   type 2: A 1000 + 500 (slot 2 of section 2 counts from 1 run) = 1500; B 1126 + 900 -> lane A
// The first lap must end on the loop's slot: lane B for types 0 and 1 although the
// lane A start of section 0 is faster.
TEST(routes, planned_chain_for_each_skill_type) {
  robots_test_store store(1, 2);
  int s00 = put(0, 0, 0, 0, 5, 500)->line_id;
  int s01 = put(0, 1, 0, 10, 5, 800)->line_id;
  int s10 = put(1, 0, 100, 0, 5, 1000)->line_id;
  put(1, 1, 100, 10, 5, 1500);
  int s12 = put(1, 2, 100, 10, 10, 700, 2)->line_id;
  put(2, 0, 200, 0, 5, 1000);
  int s21 = put(2, 1, 200, 10, 5, 900)->line_id;
  put(2, 2, 200, 0, 3, 500);
  lines_analyze();
  int expect[3][3] = {{s01, s12, s21}, {s01, s12, s21}, {s00, s10, 0}};
  for (int t = 0; t < 3; t++)
    for (int k = 0; k < 3; k++) EXPECT_EQ(line_routes[t][k], expect[t][k]) << "type " << t << " section " << k;

  // The cost table itself: from slot 2 of section 1 back to it.
  static int D[45][45];
  std::vector<unsigned char> back((size_t)lines_back_size(2));
  lines_route_costs(back.data(), D, 1, 2, 0);
  EXPECT_EQ(D[2][2], 1706);
  EXPECT_EQ(D[0][0], 2000);
  EXPECT_EQ(D[0][2], route_no_chain);  // lane A never reaches lane B
  EXPECT_EQ(back[0 * 45 * 45 + 2 * 45 + 2], 1);
  EXPECT_EQ(back[0 * 45 * 45 + 0 * 45 + 2], route_no_slot);
}

TEST(routes, empty_store_plans_nothing) {
  robots_test_store store(2, 3);
  lines_analyze();
  for (int t = 0; t < 3; t++)
    for (int k = 0; k < 5; k++) EXPECT_EQ(line_routes[t][k], 0);
}

int used(int k) {
  int n = 0;
  for (int i = 0; i < 45; i++) n += line_store_slots(k)[i].point_count > 0;
  return n;
}

TEST(routes, pruning_of_crowded_first_lap_sections) {
  robots_test_store store(1, 1);
  // 45 parallel lines that cross nothing: one pass clears only the eviction choice.
  for (int i = 0; i < 45; i++) put(0, i, 0, i * 3.0f, 0, 0);
  for (int i = 0; i < 45; i++) put(1, i, 0, i * 3.0f, 0, 0);
  line_store_slots(0)[7].time_b = 9000;  // the slowest: evicted
  lines_prune();
  EXPECT_EQ(used(0), 44);
  EXPECT_EQ(line_store_slots(0)[7].point_count, 0);
  EXPECT_EQ(used(1), 45);  // normal-lap sections are left as loaded

  // 43 lines stay untouched.
  line_slot_clear(&line_store_slots(0)[8]);
  lines_prune();
  EXPECT_EQ(used(0), 43);
}

TEST(routes, pruning_removes_the_most_tangled_line_first) {
  robots_test_store store(1, 1);
  for (int i = 0; i < 44; i++) put(0, i, 0, i * 3.0f, 0, 0);
  // A diagonal across every lane, the fastest line of them all: it still goes.
  robots_put_line(0, 44, robots_straight(0, -1, 30, 140, 6), 100);
  line_store_slots(0)[3].time_b = 9000;  // then the eviction choice
  lines_prune();
  EXPECT_EQ(used(0), 43);
  EXPECT_EQ(line_store_slots(0)[44].point_count, 0);
  EXPECT_EQ(line_store_slots(0)[3].point_count, 0);
}

}  // namespace
