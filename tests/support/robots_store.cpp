// Line-store helpers for the robot tests (see robots_store.h).
#include "support/robots_store.h"

#include <cstdlib>
#include <cstring>

#include "game/util.h"
#include "track/timing_gates.h"

// Gives robot tests a line store without loading a track. The constructor saves both section
// counts, sets its own and creates f + n sections; the destructor frees the store first and then
// puts the counts back. robots_put_line fills a slot of the current store, so the store object
// must outlive its use.
robots_test_store::robots_test_store(int f, int n) {
  saved_first = first_lap_sections;
  saved_normal = normal_lap_sections;
  first_lap_sections = f;
  normal_lap_sections = n;
  line_store_create(f + n);
}

robots_test_store::~robots_test_store() {
  line_store_free();
  first_lap_sections = saved_first;
  normal_lap_sections = saved_normal;
}

line_point robots_point(float x, float z, float speed) { return line_point{x, 0.0f, z, speed, 0.0f}; }

line_slot* robots_put_line(int k, int i, const std::vector<line_point>& points, int time_a, int runs, int sum_a,
                           int failures, int time_b, int sum_b) {
  line_slot* s = &line_store_slots(k)[i];
  line_slot_clear(s);
  s->point_count = (int)points.size();
  // An empty line still asks for one element, so the request is never zero bytes.
  s->points = (line_point*)xmalloc(sizeof(line_point) * (points.size() ? points.size() : 1));
  if (!points.empty()) memcpy(s->points, points.data(), sizeof(line_point) * points.size());
  s->time_a = time_a;
  s->time_b = time_b >= 0 ? time_b : time_a * 2;
  s->runs = runs;
  s->sum_a = sum_a;
  s->sum_b = sum_b >= 0 ? sum_b : sum_a * 2;
  // Without runs there is no average to take. Four runs with sum_a 4200 give best_a 1050, and the
  // default sum_b of 8400 gives best_b 2100.
  s->best_a = runs ? sum_a / runs : line_empty_time;
  s->best_b = runs ? s->sum_b / runs : line_empty_time;
  s->failures = failures;
  s->line_id = ++line_id_counter;
  return s;
}

std::vector<line_point> robots_straight(float x0, float z0, float x1, float z1, int count, float speed) {
  std::vector<line_point> out;
  for (int i = 0; i < count; i++) {
    // Both ends are included: five points give 0, 0.25, 0.5, 0.75 and 1. A single point stays at
    // the start, which avoids dividing by zero.
    float u = count > 1 ? (float)i / (float)(count - 1) : 0.0f;
    out.push_back(robots_point(x0 + (x1 - x0) * u, z0 + (z1 - z0) * u, speed));
  }
  return out;
}
