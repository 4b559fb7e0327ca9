// race_runner: a development tool that runs whole races without a window. It loads a
// track, starts a race through restart_race with gate assignments from its command
// line, runs race_tick as fast as it can and prints the race time, the ticks per
// second and the classification. Results, robot lines and demos are written by the
// game's own code into the game's search roots.
//
//   race_runner [--data DIR] [--track FOLDER] [--robots N] [--human] [--gates LIST]
//               [--controls FILE] [--at TICK:key=value,...]... [--laps N] [--minutes M]
//               [--skill 0..2] [--ticks N] [--after-finish N] [--record] [--tick T]
//               [--practice] [--nolearn] [--quiet] [--falls]
//
// --falls prints every fall (the frame past 1 rad of lean) as it happens.
//
// --robots N fills gates 0..N-1 with robots; --human puts the player on gate 0 (the
// robots follow it); --gates gives all values itself ("1,2,2,3,..."). --controls reads
// one "TICK:key=value,..." entry per line for the human (keys throttle, clutch, front,
// rear, brakes, steer, lean, sit, backup, shift); --at adds one entry. --ticks caps
// the race (default 10 minutes of race time); the run ends when the race is finished
// plus --after-finish ticks. --tick T is the race tick before the restart, which seeds
// the roster order. DIR is the installation root (QZ_HOME); by default QZ_HOME, else
// the game folder next to this program.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/tool_setup.h"
#include "bike/bike.h"
#include "bike/bike_create.h"
#include "bike/body_util.h"
#include "bike/scenario.h"
#include "files/search.h"
#include "game/cmdline.h"
#include "game/demo.h"
#include "game/mainloop.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/util.h"
#include "robots/lines.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_objects.h"
#include "ui/skins.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: race_runner [--data DIR] [--track FOLDER] [--robots N] [--human] [--gates LIST]\n"
          "       [--controls FILE] [--at TICK:key=value,...] [--laps N] [--minutes M] [--skill 0..2]\n"
          "       [--ticks N] [--after-finish N] [--record] [--tick T] [--practice] [--nolearn] [--quiet] [--falls]\n");
  return 2;
}

float frame_clearance(const bike* b) {
  const dReal* p = dBodyGetPosition(bike_get_frame_body(b));
  return (float)p[1] - terrain_height(current_terrain, (float)p[0], (float)p[2]);
}

// The closest two frames of the field (feet), -1 with fewer than two bikes.
float closest_frames() {
  float best = -1;
  for (int i = 0; i < max_riders; i++)
    for (int j = i + 1; j < max_riders; j++) {
      if (!rider_slots[i] || !rider_slots[j]) continue;
      const dReal* a = dBodyGetPosition(bike_get_frame_body(rider_slots[i]));
      const dReal* b = dBodyGetPosition(bike_get_frame_body(rider_slots[j]));
      float d = (float)sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
      if (best < 0 || d < best) best = d;
    }
  return best;
}

void print_classification() {
  const order_entry* order = race_state.finished ? race_state.final_order : race_state.order_table;
  int count = race_state.finished ? race_state.final_count : race_state.order_count;
  printf("%s\n", race_state.finished ? "Final classification" : "Order (race not finished)");
  printf("%4s %4s %4s %-16s %4s %5s %10s %s\n", "Pos", "Slot", "No.", "Bike", "Laps", "Gates", "Time", "Finished");
  for (int i = 0; i < count; i++) {
    const order_entry* e = &order[i];
    const bike* b = rider_slots[e->slot];
    if (!b) continue;
    double t = e->gates > 0 ? (e->tick - race_state.start_tick) / 128.0 : 0.0;
    printf("%4d %4d %4s %-16s %4d %5d %10.3f %s\n", i + 1, e->slot, bike_get_plate_number(b), bike_get_model_name(b),
           bike_laps_from_gates(e->gates, first_lap_all, normal_lap_all), e->gates, t, b->finished ? "yes" : "no");
  }
  // Every rider's lap times (s): the first lap from the start tick, then lap line to lap
  // line; a lap whose line was skipped is not shown.
  for (int i = 0; i < count; i++) {
    const bike* b = rider_slots[order[i].slot];
    if (!b || first_lap_all <= 0 || normal_lap_all <= 0) continue;
    printf("  laps slot %d:", b->slot);
    for (double lap : tool_lap_times(b))
      if (lap >= 0) printf(" %.3f", lap);
    printf("\n");
  }
  // Where the robots that have not finished are, and in what state.
  for (int i = 0; i < count; i++) {
    const bike* b = rider_slots[order[i].slot];
    if (!b || b->finished || b->personality == 0) continue;
    dBodyID f = bike_get_frame_body(b);
    const dReal* p = dBodyGetPosition(f);
    const dReal* v = dBodyGetLinearVel(f);
    printf("  slot %d at (%.0f, %.0f) gate %d: speed %.1f ft/s, lean %.2f, mode %d, crash %d, point %d of %d, "
           "%.1f s since a point was reached\n",
           b->slot, p[0], p[2], b->next_gate, sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), body_lean_angle(f),
           b->robot_mode, b->crash_timer, b->robot_point, b->robot_line.count,
           (race_state.tick - b->robot_progress_tick) / 128.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, folder = "duruvuzuri", gates_text, controls_file;
  int robots = -1, human = 0, laps = 2, skill = 0, max_ticks = -1, after_finish = 0, record = 0, seed_tick = 0;
  int quiet = 0;
  int show_falls = 0;
  double minutes = 0;
  std::vector<scenario_script_entry> script;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--data" && (v = value())) data = v;
    else if (a == "--track" && (v = value())) folder = v;
    else if (a == "--robots" && (v = value())) robots = atoi(v);
    else if (a == "--human") human = 1;
    else if (a == "--gates" && (v = value())) gates_text = v;
    else if (a == "--controls" && (v = value())) controls_file = v;
    else if (a == "--at" && (v = value())) {
      if (!scenario_script_add(script, v)) return usage();
    } else if (a == "--laps" && (v = value())) laps = atoi(v);
    else if (a == "--minutes" && (v = value())) minutes = atof(v);
    else if (a == "--skill" && (v = value())) skill = atoi(v);
    else if (a == "--ticks" && (v = value())) max_ticks = atoi(v);
    else if (a == "--after-finish" && (v = value())) after_finish = atoi(v);
    else if (a == "--tick" && (v = value())) seed_tick = atoi(v);
    else if (a == "--record") record = 1;
    else if (a == "--practice") practice_mode = 1;
    else if (a == "--nolearn") learn_flag = 0;
    else if (a == "--quiet") quiet = 1;
    else if (a == "--falls") show_falls = 1;
    else return usage();
  }
  if (!controls_file.empty()) {
    FILE* f = fopen(controls_file.c_str(), "r");
    if (!f) {
      fprintf(stderr, "can't read %s\n", controls_file.c_str());
      return 1;
    }
    char line[512];
    while (fgets(line, sizeof line, f)) {
      line[strcspn(line, "\r\n")] = 0;
      if (!line[0] || line[0] == '#') continue;
      if (!scenario_script_add(script, line)) {
        fprintf(stderr, "bad control line: %s\n", line);
        fclose(f);
        return 1;
      }
    }
    fclose(f);
  }
  tool_use_data(data);
  file_layer_reset();

  // The parts of start-up a race needs: tracks, skins, the physics world.
  if (!tool_select_track(folder.c_str())) return 1;
  tool_open_race(tool_ode_to_log, 0, 0, gate_assignments);
  if (!gates_text.empty()) {
    int i = 0;
    for (const char* p = gates_text.c_str(); *p && i < max_riders;) {
      gate_assignments[i++] = atoi(p);
      const char* comma = strchr(p, ',');
      if (!comma) break;
      p = comma + 1;
    }
  } else {
    if (robots < 0) robots = human ? 0 : 40;
    int g = 0;
    if (human) gate_assignments[g++] = gate_human;
    for (int k = 0; k < robots && g < max_riders; k++) gate_assignments[g++] = gate_robot;
  }

  int time_limit = (int)(minutes * 60 * 128);
  race_state.tick = seed_tick;
  restart_race(gate_assignments, 0, record, time_limit, laps, skill);
  if (!track.folder[0]) {
    fprintf(stderr, "the track did not load\n");
    return 1;
  }
  if (max_ticks < 0) max_ticks = race_state.start_tick + (time_limit > 0 ? time_limit : 0) + 10 * 60 * 128;

  int riders = 0;
  float lowest = 1e9f;
  for (int i = 0; i < max_riders; i++)
    if (rider_slots[i]) {
      riders++;
      float c = frame_clearance(rider_slots[i]);
      if (c < lowest) lowest = c;
    }
  printf("track %s, %d riders, %d laps, time limit %d ticks, skill %d, start tick %d\n", track.folder, riders, laps,
         time_limit, skill, race_state.start_tick);
  printf("placed: lowest frame %.3f ft above the ground, closest frames %.3f ft apart\n", lowest, closest_frames());

  int player = -1;
  for (int i = 0; i < max_riders; i++)
    if (rider_slots[i] && slot_kind[i] == slot_local) player = i;

  int mark = console_ring.write_index;
  int ticks = 0, finish_seen = -1;
  int gates_up_at_start = 0, gates_down = -1;
  // Falls (the frame past 1 rad of lean) and crashes (the rider thrown) of the field.
  int falls = 0, crashes = 0;
  std::vector<int> was_down(max_riders, 0), was_crashed(max_riders, 0);
  auto t0 = std::chrono::steady_clock::now();
  while (race_state.tick < max_ticks) {
    if (player >= 0) scenario_apply(rider_slots[player], scenario_script_at(script, race_state.tick));
    race_tick();
    ticks++;
    if (race_state.tick == race_state.start_tick + 1) {  // the start tick has run
      gates_up_at_start = 0;
      for (int g = 0; g < start_gate_count; g++) gates_up_at_start += start_gates[g].fall_angle >= 1.0f;
    }
    if (gates_down < 0 && race_state.tick > race_state.start_tick && start_gate_count > 0) {
      int down = 0;
      for (int g = 0; g < start_gate_count; g++) down += start_gates[g].fall_angle <= 0.0f;
      if (down == start_gate_count) gates_down = race_state.tick - 1;  // the tick that ran
    }
    for (int i = 0; i < max_riders; i++) {
      const bike* b = rider_slots[i];
      if (!b || b->finished) continue;
      int down = std::fabs(body_lean_angle(bike_get_frame_body(b))) > 1.0f;
      int crashed = b->crash_timer > 0;
      if (show_falls && down && !was_down[i]) {
        const dReal* p = dBodyGetPosition(bike_get_frame_body(b));
        float near = 1e9f;
        for (int j = 0; j < max_riders; j++) {
          const bike* o = rider_slots[j];
          if (!o || o == b) continue;
          const dReal* q = dBodyGetPosition(bike_get_frame_body(o));
          float d = (float)sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[2] - q[2]) * (p[2] - q[2]));
          if (d < near) near = d;
        }
        printf("fall: tick %d slot %d at (%.0f, %.0f) gate %d speed %.1f crash %d air %d flight %d nearest %.1f ft, "
               "last bike contact %d ticks ago\n",
               race_state.tick, i, p[0], p[2], b->next_gate, bike_get_speed(b), b->crash_timer, b->robot_air_ticks,
               b->robot_flight, near, b->last_bike_contact_tick >= 0 ? race_state.tick - b->last_bike_contact_tick : -1);
      }
      falls += down && !was_down[i];
      crashes += crashed && !was_crashed[i];
      was_down[i] = down;
      was_crashed[i] = crashed;
    }
    if (race_state.finished && finish_seen < 0) finish_seen = race_state.tick;
    if (finish_seen >= 0 && race_state.tick - finish_seen >= after_finish) break;
    if (!quiet && ticks % (128 * 30) == 0)
      printf("tick %d (%.0f s), %d in order\n", race_state.tick, race_state.tick / 128.0, race_state.order_count);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  printf("race time %.2f s (%d ticks run, race clock %d)\n", ticks / 128.0, ticks, race_state.tick);
  printf("ticks per second %.0f (%.3f ms per tick, %d riders)\n", seconds > 0 ? ticks / seconds : 0.0,
         ticks ? seconds * 1000 / ticks : 0.0, riders);
  printf("falls %d, crashes %d\n", falls, crashes);
  printf("start gates: %d of %d up at the start tick, all down in tick %d\n", gates_up_at_start, start_gate_count,
         gates_down);
  for (int k = mark; k != console_ring.write_index; k = (k + 1) % console_lines)
    if (strstr(console_ring.lines[k], "false start")) printf("console: %s\n", console_ring.lines[k]);
  print_classification();

  // What the game does at shutdown: the demo closed, the lines saved.
  demo_record_stop();
  demo_playback_close();
  static const char* const files[3] = {"lines_novice", "lines_amateur", "lines_expert"};
  if (lines_file_index >= 0 && lines_file_index < 3) lines_save(files[lines_file_index]);
  for (int i = 0; i < max_riders; i++) race_free_slot(i);
  free_track();
  dJointGroupDestroy(contact_group);
  dWorldDestroy(physics_world);
  dCloseODE();
  return 0;
}
