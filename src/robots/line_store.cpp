// The robots' line store of the current track: the slots of every line section, the
// route table that goes with them, clearing, the replacement score and eviction choice,
// and the ground-plane side test. load_timing_gates creates the store, free_track frees
// it; the lines files, the route choice, the gate progress and the robot driver use it.
#include "robots/line_store.h"

#include <cstdlib>
#include <cstring>

#include "game/util.h"
#include "track/timing_gates.h"

line_slot* line_store = nullptr;
int line_store_section_count = 0;
int line_id_counter = 0;
int* line_routes[3] = {nullptr, nullptr, nullptr};

// Frees nothing and leaves picked_tick alone: the caller must have released the points, and a new
// slot needs its picked_tick set separately.
static void slot_set_empty(line_slot* s) {
  s->points = nullptr;
  s->point_count = 0;
  s->time_a = s->time_b = line_empty_time;
  s->runs = 0;
  s->best_a = s->best_b = line_empty_time;
  s->sum_a = s->sum_b = 0;
  s->failures = 0;
  s->line_id = 0;
}

// The old store goes first, so when the counts are rejected the track has no store at all.
void line_store_create(int sections) {
  line_store_free();
  line_id_counter = 0;
  if (sections <= 0 || sections > line_max_sections || first_lap_sections <= 0 || normal_lap_sections <= 0 ||
      first_lap_sections + normal_lap_sections != sections)
    return;
  size_t n = (size_t)sections * line_slot_count;
  line_store = (line_slot*)xmalloc(sizeof(line_slot) * n);
  for (size_t i = 0; i < n; i++) {
    slot_set_empty(&line_store[i]);
    line_store[i].picked_tick = -1000000;
  }
  // Zeroed because id 0 means that no line is routed through the section.
  for (int t = 0; t < 3; t++) line_routes[t] = (int*)xcalloc((size_t)sections, sizeof(int));
  line_store_section_count = sections;
}

// The section count is needed to reach each slot's points, so it is reset only after the loop. A
// second call does nothing.
void line_store_free() {
  if (line_store) {
    size_t n = (size_t)line_store_section_count * line_slot_count;
    for (size_t i = 0; i < n; i++) free(line_store[i].points);
    free(line_store);
  }
  line_store = nullptr;
  line_store_section_count = 0;
  for (int t = 0; t < 3; t++) {
    free(line_routes[t]);
    line_routes[t] = nullptr;
  }
}

int line_section_wrap(int s) {
  if (!line_store || s < 0) return -1;
  int f = first_lap_sections, n = normal_lap_sections;
  if (s < f) return s;
  // With 6 first-lap and 5 normal-lap sections, section 13 is stored at 6 + 7 % 5 = 8, sharing its
  // slots with section 8.
  int k = f + (s - f) % n;
  return k < line_store_section_count ? k : -1;
}

line_slot* line_store_slots(int k) {
  if (!line_store || k < 0 || k >= line_store_section_count) return nullptr;
  return line_store + (size_t)k * line_slot_count;
}

line_slot* line_section_slots(int s) { return line_store_slots(line_section_wrap(s)); }

void line_slot_clear(line_slot* slot) {
  free(slot->points);
  slot_set_empty(slot);
}

// line_id_counter is not reset, so ids noted before the clear cannot match lines loaded after it.
void lines_clear() {
  if (!line_store) return;
  size_t n = (size_t)line_store_section_count * line_slot_count;
  for (size_t i = 0; i < n; i++) line_slot_clear(&line_store[i]);
  for (int t = 0; t < 3; t++) memset(line_routes[t], 0, sizeof(int) * (size_t)line_store_section_count);
}

void lines_forget_picks() {
  if (!line_store) return;
  size_t n = (size_t)line_store_section_count * line_slot_count;
  for (size_t i = 0; i < n; i++) line_store[i].picked_tick = -1000000;
}

// Statistics are clamped when lines are read, so the arithmetic below stays in range
// (time_b <= 1000000, sums <= 100000000, runs and failures 0..65535); the wide
// intermediates keep it safe for slots built by hand too.
int lines_slot_score(const line_slot* s) {
  long long runs = s->runs, failures = s->failures;
  if (runs > 0) {
    // Average time_b plus the penalty weighted by the share of failures: 3 runs with sum_b 3600
    // and 1 failure score 1200 + 640 / 4 = 1360.
    long long score = (long long)s->sum_b / runs;
    if (runs + failures > 0) score += (line_failure_penalty * failures) / (runs + failures);
    return (int)score;
  }
  // An untried line is scored a quarter slower than its recorded time, 1152 becoming 1440, and one
  // or more failures add the full 640.
  long long score = (long long)s->time_b * 5 / 4;
  if (failures > 0) score += line_failure_penalty;
  return (int)score;
}

int lines_pick_eviction_slot(int k) {
  line_slot* slots = line_store_slots(k);
  if (!slots) return -1;
  // Proven lines have more runs than failures. While at most 22 of the 45 slots are proven they
  // are protected, and an untried or failing line has to go; beyond that every line is a
  // candidate.
  int proven = 0;
  for (int i = 0; i < line_slot_count; i++)
    if (slots[i].runs > slots[i].failures) proven++;
  int pick = -1, pick_score = 0;
  for (int i = 0; i < line_slot_count; i++) {
    const line_slot* s = &slots[i];
    if (s->point_count == 0) continue;
    if (proven <= 22 && s->runs > s->failures) continue;
    int score = lines_slot_score(s);
    // Unique means that no other line in the section starts within 2 ft of this one (4.0 is the
    // square).
    bool unique = true;
    for (int j = 0; j < line_slot_count && unique; j++) {
      if (j == i || slots[j].point_count == 0) continue;
      float dx = slots[j].points[0].x - s->points[0].x;
      float dy = slots[j].points[0].y - s->points[0].y;
      float dz = slots[j].points[0].z - s->points[0].z;
      if (dx * dx + dy * dy + dz * dz < 4.0f) unique = false;
    }
    // The discount keeps rare starting points longer: 1400 competes as 1050. It only steers the
    // choice here; lines_learn_section compares the newcomer with the undiscounted score.
    if (unique) score = (int)((long long)score * 3 / 4);
    // The worst score is picked, and on a tie the lowest slot index stays.
    if (pick < 0 || score > pick_score) {
      pick = i;
      pick_score = score;
    }
  }
  return pick;
}

int straddles_line_xz(const float* a, const float* b, const float* c, const float* d) {
  float ux = b[0] - a[0], uz = b[2] - a[2];
  // p and q are cross products whose signs give the sides of c and d. With a (0, 0), b (1, 0), c
  // (0, 2) and d (0, -1) in x, z they are 2 and -1, so the result is 1.
  float p = ux * (c[2] - a[2]) - uz * (c[0] - a[0]);
  float q = ux * (d[2] - a[2]) - uz * (d[0] - a[0]);
  return (p < 0) != (q < 0);
}

int straddles_points_xz(const line_point* a, const line_point* b, const line_point* c, const line_point* d) {
  // Passing &a->x as a float array relies on x, y and z staying adjacent and in this order in
  // line_point.
  return straddles_line_xz(&a->x, &b->x, &c->x, &d->x);
}

const char* lines_file_name(int skill) {
  static const char* const names[3] = {"lines_novice", "lines_amateur", "lines_expert"};
  return skill >= 0 && skill < 3 ? names[skill] : nullptr;
}

// ---- Queries of the fallen-bike steering (declared in robots/line_query.h) ---------

static const line_slot* best_line(int section) {
  // The slots are searched anew on every query, so a length and a point fetched separately belong
  // to the same line only while the section is unchanged.
  const line_slot* slots = line_section_slots(section);
  if (!slots) return nullptr;
  const line_slot* best = nullptr;
  for (int i = 0; i < line_slot_count; i++)
    if (slots[i].point_count > 0 && (!best || slots[i].time_a < best->time_a)) best = &slots[i];
  return best;
}

int lines_best_line_length(int section) {
  const line_slot* s = best_line(section);
  return s ? s->point_count : 0;
}

int lines_best_line_point(int section, int i, float xyz[3]) {
  const line_slot* s = best_line(section);
  // On failure xyz is left unwritten, so callers must test the result before using it.
  if (!s || i < 0 || i >= s->point_count) return 0;
  xyz[0] = s->points[i].x;
  xyz[1] = s->points[i].y;
  xyz[2] = s->points[i].z;
  return 1;
}
