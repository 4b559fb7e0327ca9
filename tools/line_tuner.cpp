// line_tuner: a development tool that makes the robots' seed lines of a track by riding
// them. It loads the track and its lines (the hand-made lines the data generator packs
// without --seed-lines), then runs races of robots with the game's own driver and
// physics, headless, again and again. Every fall of a robot that touched no other bike
// just before lowers the speeds of the line points it rode over in the two seconds
// before it, in every lane of that section; a section ridden without a fall for two
// races running gets its speeds raised a little, never above the hand-made ones. The
// hand-made flights and their run-ups keep their speeds (a jump's speed decides where
// the bike lands). The airborne flags elsewhere come from what the bikes really did at
// each point, and the first points after a flight keep at least the speed the bikes
// landed with, so a robot is never told to brake on touchdown. The result is
// written with the game's lines writer.
//
//   line_tuner [--data DIR] [--track FOLDER] [--skill 0..2] [--robots N] [--laps N]
//              [--iterations K] [--tick T] --out FILE
//
// DIR is the installation root (QZ_HOME) whose lines are the starting point (a fresh
// home folder is used, so no learnt lines are). The races use --tick T, T + 1, ... to
// seed their rosters, so a run is repeatable. --iterations 0 only writes the section
// times of the lines' speeds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/tool_setup.h"
#include "bike/bike.h"
#include "bike/body_util.h"
#include "files/search.h"
#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/util.h"
#include "robots/line_store.h"
#include "robots/lines.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "ui/skins.h"

namespace {

constexpr float dt = 1.0f / 128.0f;
constexpr int fall_window = 8;        // points (2 s) before a fall that are slowed
constexpr float fall_cut = 0.88f;     // speed factor at a fall
// A fall within this many ticks of touching another bike is the pack's, not the line's:
// it slows nothing.
constexpr int contact_ticks = 64;
constexpr float clean_raise = 1.02f;  // speed factor of a section ridden clean twice
constexpr float brake = 16.0f;        // ft/s^2 a line may slow down at
constexpr float landing_share = 0.95f;
constexpr float run_up_accel = 12.0f;  // ft/s^2 a bike gains speed at into a run-up

struct tuned_point {
  float speed;      // magnitude
  float cap;        // the hand-made line's speed: never exceeded
  int airborne;     // flag written
  int seen, air;    // robot ticks nearest this point, of them with both wheels off
  float landed;     // highest speed of a bike touching down here
  int cut;          // falls in this race that slow it
  int jump;         // a flight of the hand-made line or its run-up: speed and flag kept
};

struct tuned_line {
  std::vector<tuned_point> pts;
};

std::vector<std::vector<tuned_line>> lines;  // [section][slot]
std::vector<int> clean_runs;                 // races in a row without a fall, per section

void take_store() {
  lines.assign(line_store_section_count, {});
  clean_runs.assign(line_store_section_count, 0);
  for (int k = 0; k < line_store_section_count; k++) {
    line_slot* slots = line_store_slots(k);
    for (int i = 0; i < line_slot_count && slots[i].point_count > 0; i++) {
      tuned_line l;
      for (int j = 0; j < slots[i].point_count; j++) {
        float s = slots[i].points[j].speed;
        l.pts.push_back({std::fabs(s), std::fabs(s), std::signbit(s) ? 1 : 0, 0, 0, 0.0f, 0, 0});
      }
      // A jump's speed decides where the bike lands, and slower is not safer there (a
      // double cased short comes down nose first): the flights and the two seconds of
      // run-up before them keep the hand-made speeds.
      for (int j = 0; j < (int)l.pts.size(); j++)
        if (l.pts[j].airborne)
          for (int h = j - fall_window < 0 ? 0 : j - fall_window; h <= j; h++) l.pts[h].jump = 1;
      lines[k].push_back(l);
    }
  }
}

// Ticks a rider takes along a slot's points at their speeds.
int line_ticks(const line_slot& s) {
  double t = 0;
  for (int j = 0; j + 1 < s.point_count; j++) {
    const line_point& a = s.points[j];
    const line_point& b = s.points[j + 1];
    double d = std::sqrt((double)(b.x - a.x) * (b.x - a.x) + (double)(b.z - a.z) * (b.z - a.z));
    double v = 0.5 * (std::fabs(a.speed) + std::fabs(b.speed));
    t += d / (v > 1.0 ? v : 1.0);
  }
  return (int)std::lround(t / dt);
}

// Writes the tuned speeds and flags into the store the race restart loaded, and the
// section times they give (time B adds the next section's; the lap closes from the
// last section to the first normal-lap one).
void give_store() {
  for (int k = 0; k < line_store_section_count; k++) {
    line_slot* slots = line_store_slots(k);
    for (size_t i = 0; i < lines[k].size() && i < (size_t)line_slot_count; i++) {
      for (int j = 0; j < slots[i].point_count && j < (int)lines[k][i].pts.size(); j++) {
        const tuned_point& p = lines[k][i].pts[j];
        slots[i].points[j].speed = p.airborne ? -p.speed : p.speed;
      }
      // The races' runs and failures are not the seed lines' statistics.
      line_slot& l = slots[i];
      l.runs = l.sum_a = l.sum_b = l.failures = 0;
      l.best_a = l.best_b = 1000000;
    }
    // Every line of a section gets the time of its slowest: the seed lines tie, so the
    // robots spread over them by the picking rules, and a line a rider rides faster
    // than that ranks above them.
    int slowest = 0;
    for (int i = 0; i < line_slot_count; i++)
      if (slots[i].point_count > 0) slowest = std::max(slowest, line_ticks(slots[i]));
    for (int i = 0; i < line_slot_count; i++)
      if (slots[i].point_count > 0) slots[i].time_a = slowest;
  }
  for (int k = 0; k < line_store_section_count; k++) {
    int next = k + 1 < line_store_section_count ? k + 1 : first_lap_sections;
    line_slot* slots = line_store_slots(k);
    int after = line_store_slots(next)[0].point_count > 0 ? line_store_slots(next)[0].time_a : 0;
    for (int i = 0; i < line_slot_count; i++)
      if (slots[i].point_count > 0) slots[i].time_b = slots[i].time_a + after;
  }
}

// The slot and point of section k nearest (x, z); false when the section has none.
bool nearest_point(int k, float x, float z, int* slot, int* point, float* d2_out) {
  line_slot* slots = line_store_slots(k);
  if (!slots) return false;
  float best = 1e30f;
  for (int i = 0; i < line_slot_count && slots[i].point_count > 0; i++)
    for (int j = 0; j < slots[i].point_count; j++) {
      float dx = slots[i].points[j].x - x, dz = slots[i].points[j].z - z;
      float d2 = dx * dx + dz * dz;
      if (d2 < best) best = d2, *slot = i, *point = j;
    }
  *d2_out = best;
  return best < 1e29f;
}

// Slows every lane of section k at points first..last (first may be negative: the end
// of the section before is slowed then).
void cut_section(int k, int first, int last) {
  if (k < 0 || k >= (int)lines.size()) return;
  for (tuned_line& l : lines[k])
    for (int j = first < 0 ? 0 : first; j <= last && j < (int)l.pts.size(); j++) l.pts[j].cut++;
  clean_runs[k] = -1;
  if (first < 0) {
    int prev = k == first_lap_sections ? line_store_section_count - 1 : k - 1;
    if (k == 0) return;
    for (tuned_line& l : lines[prev]) {
      int n = (int)l.pts.size();
      for (int j = n + first; j < n; j++)
        if (j >= 0) l.pts[j].cut++;
    }
    clean_runs[prev] = -1;
  }
}

// One race; returns its falls.
int ride(int gates[], int laps, int skill, int seed_tick, double* lap_sum, int* lap_count) {
  race_state.tick = seed_tick;
  restart_race(gates, 0, 0, 0, laps, skill);
  give_store();
  std::vector<int> was_down(max_riders, 0), air_run(max_riders, 0);
  int falls = 0;
  int limit = race_state.start_tick + laps * 200 * 128;
  while (race_state.tick < limit && !race_state.finished) {
    race_tick();
    if (race_state.tick <= race_state.start_tick) continue;
    for (int i = 0; i < max_riders; i++) {
      bike* b = rider_slots[i];
      if (!b || b->finished || b->personality == 0) continue;
      const dReal* p = dBodyGetPosition(bike_get_frame_body(b));
      int k = line_section_wrap(gate_to_line_section(b->next_gate));
      int slot = 0, point = 0;
      float d2 = 0;
      if (!nearest_point(k, (float)p[0], (float)p[2], &slot, &point, &d2) || d2 > 100.0f) {
        was_down[i] = std::fabs(body_lean_angle(bike_get_frame_body(b))) > 1.0f;
        continue;
      }
      tuned_point& tp = lines[k][slot].pts[point];
      bool air = b->front_contact.depth <= 0 && b->rear_contact.depth <= 0;
      tp.seen++;
      tp.air += air;
      if (!air && air_run[i] >= 8) tp.landed = std::fmax(tp.landed, bike_get_speed(b));
      air_run[i] = air ? air_run[i] + 1 : 0;
      int down = std::fabs(body_lean_angle(bike_get_frame_body(b))) > 1.0f || b->crash_timer > 0;
      if (down && !was_down[i]) {
        falls++;
        bool touched = b->last_bike_contact_tick >= 0 && race_state.tick - b->last_bike_contact_tick < contact_ticks;
        if (!touched) cut_section(k, point - fall_window, point + 1);
      }
      was_down[i] = down;
    }
  }
  for (int i = 0; i < max_riders; i++) {
    const bike* b = rider_slots[i];
    if (!b) continue;
    // Normal laps only: the first lap from the gate is left out.
    std::vector<double> laps = tool_lap_times(b);
    for (size_t n = 1; n < laps.size(); n++)
      if (laps[n] >= 0) *lap_sum += laps[n], ++*lap_count;
  }
  return falls;
}

// Applies one race's findings: cuts, raises, flight flags, landing speeds, braking.
void settle() {
  for (size_t k = 0; k < lines.size(); k++) {
    if (clean_runs[k] >= 0) clean_runs[k]++;
    bool raise = clean_runs[k] >= 2;
    for (tuned_line& l : lines[k]) {
      int n = (int)l.pts.size();
      for (int j = 0; j < n; j++) {
        tuned_point& p = l.pts[j];
        if (p.jump) {
          p.cut = 0;
          continue;
        }
        // Up to three falls of one race count (a pile-up is one place to slow, not ten).
        if (p.cut) p.speed *= std::pow(fall_cut, (float)(p.cut < 3 ? p.cut : 3));
        else if (raise) p.speed = std::fmin(p.speed * clean_raise, p.cap);
        p.cut = 0;
        if (p.seen >= 8) p.airborne = p.air * 2 > p.seen;
      }
      // The first two ground points after a flight: at least the landing speed.
      for (int j = 1; j < n; j++)
        if (!l.pts[j].airborne && l.pts[j - 1].airborne)
          for (int h = j; h < j + 2 && h < n; h++) {
            float land = 0;
            for (int g = j - 1; g <= h; g++) land = std::fmax(land, l.pts[g].landed);
            l.pts[h].speed = std::fmax(l.pts[h].speed, std::fmin(land * landing_share, l.pts[h].cap));
          }
      // A line slows at most at `brake` between points (a quarter second apart).
      for (int j = n - 2; j >= 0; j--) {
        float next = l.pts[j + 1].speed;
        float lim = next + brake * 0.25f;
        if (l.pts[j].speed > lim && !l.pts[j].airborne) l.pts[j].speed = lim;
      }
      // The way into a jump's run-up is never slower than a bike can speed up from to
      // the run-up's speed: the run-up keeps its speed whatever falls there, so slowing
      // the points before it only made it out of reach (the expert's lines came to
      // 7 ft/s a quarter second before a 42 ft/s run-up, and the field bunched there).
      bool raised = false;  // point j + 1 leads into a run-up
      for (int j = n - 2; j >= 0; j--) {
        if (l.pts[j].jump || !(l.pts[j + 1].jump || raised)) {
          raised = false;
          continue;
        }
        float lim = std::fmin(l.pts[j + 1].speed - run_up_accel * 0.25f, l.pts[j].cap);
        raised = l.pts[j].speed < lim;
        if (raised) l.pts[j].speed = lim;
      }
    }
    if (clean_runs[k] >= 2) clean_runs[k] = 0;
    if (clean_runs[k] < 0) clean_runs[k] = 0;
  }
}

int usage() {
  fprintf(stderr,
          "usage: line_tuner [--data DIR] [--track FOLDER] [--skill 0..2] [--robots N] [--laps N]\n"
          "       [--iterations K] [--tick T] --out FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, folder = "duruvuzuri", out;
  int skill = 2, robots = 20, laps = 2, iterations = 12, seed = 5000;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v) return usage();
    if (a == "--data") data = v;
    else if (a == "--track") folder = v;
    else if (a == "--skill") skill = atoi(v);
    else if (a == "--robots") robots = atoi(v);
    else if (a == "--laps") laps = atoi(v);
    else if (a == "--iterations") iterations = atoi(v);
    else if (a == "--tick") seed = atoi(v);
    else if (a == "--out") out = v;
    else return usage();
    i++;
  }
  if (out.empty() || skill < 0 || skill > 2 || robots < 1) return usage();
  tool_use_data(data);
  // A fresh home folder: lines learnt in the user's home must not be the start.
  char home[] = "/tmp/line_tuner_XXXXXX";
  if (!mkdtemp(home)) {
    fputs("can't make a home folder\n", stderr);
    return 1;
  }
  setenv("XDG_DATA_HOME", home, 1);
  file_layer_reset();
  learn_flag = 0;

  if (!tool_select_track(folder.c_str())) return 1;
  int gates[max_riders];
  tool_open_race(tool_ode_quiet, 0, robots, gates);
  race_state.tick = seed;
  restart_race(gates, 0, 0, 0, laps, skill);
  if (!line_store) {
    fprintf(stderr, "the track has no line store\n");
    return 1;
  }
  take_store();
  for (int it = 0; it < iterations; it++) {
    double lap_sum = 0;
    int lap_count = 0;
    int falls = ride(gates, laps, skill, seed + it, &lap_sum, &lap_count);
    settle();
    printf("race %d: %d falls, mean normal lap %.2f s over %d laps\n", it + 1, falls,
           lap_count ? lap_sum / lap_count : 0.0, lap_count);
    fflush(stdout);
    // The lines as they stand after every race, so a long run can be stopped.
    give_store();
    if (!lines_write_file(out.c_str())) {
      fprintf(stderr, "can't write %s\n", out.c_str());
      return 1;
    }
  }
  // No races: the lines as loaded, with the section times of their speeds.
  if (iterations <= 0) {
    give_store();
    if (!lines_write_file(out.c_str())) {
      fprintf(stderr, "can't write %s\n", out.c_str());
      return 1;
    }
  }
  for (int i = 0; i < max_riders; i++) race_free_slot(i);
  free_track();
  dJointGroupDestroy(contact_group);
  dWorldDestroy(physics_world);
  dCloseODE();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
