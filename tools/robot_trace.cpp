// robot_trace: a development tool for tuning the robots. It sets up a race the way the
// headless race runner does (robots on gates 0..N-1 of a track) and writes one CSV row
// per traced robot every few ticks: position, speed, lean, the line's target speed,
// the distance to the robot's line, the crash timer, its gates passed, mode and
// controls. At the end it prints each robot's gates and lap ticks.
//
//   robot_trace [--data DIR] [--track FOLDER] [--robots N] [--laps N] [--skill 0..2]
//               [--ticks N] [--every K] [--slots a,b,...] [--tick T] [--nolearn]
//               [--csv FILE]
#include <unistd.h>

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
#include "bike/drivetrain.h"
#include "files/search.h"
#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/util.h"
#include "robots/line_store.h"
#include "robots/lines.h"
#include "robots/riding.h"
#include "robots/robots.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_objects.h"
#include "ui/skins.h"

namespace {

// Horizontal distance from the frame to the robot's line (nearest segment near the target).
float line_distance(const bike* b) {
  // Returns -1 when the line has no segment to measure against, so a negative dline in the output
  // means no line, not a distance.
  int count = b->robot_line.count;
  if (count < 2) return -1;
  const line_point* pts = robot_points(b);
  const dReal* P = dBodyGetPosition(b->bodies[bike_body_frame]);
  float best = 1e9f;
  // The search covers segments from 8 points behind the robot's target to 4 ahead, so another part
  // of the track that passes close by is not picked up. With robot_point 3 and 100 points, lo is 0
  // and hi is 7. The upper bound stops at count - 1 because each step also reads point i + 1.
  int lo = b->robot_point - 8 < 0 ? 0 : b->robot_point - 8;
  int hi = b->robot_point + 4 < count - 1 ? b->robot_point + 4 : count - 1;
  for (int i = lo; i < hi; i++) {
    float ax = pts[i].x, az = pts[i].z, bx = pts[i + 1].x, bz = pts[i + 1].z;
    float sx = bx - ax, sz = bz - az, l2 = sx * sx + sz * sz;
    // Projects the frame onto the segment as a fraction of its length; a zero-length segment takes
    // 0 to avoid dividing by zero. Clamping keeps the nearest point on the segment: from (0, 0) to
    // (10, 0) with the frame at (13, 4), u goes from 1.3 to 1 and the distance is 5.
    float u = l2 > 0 ? (((float)P[0] - ax) * sx + ((float)P[2] - az) * sz) / l2 : 0;
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    float dx = (float)P[0] - (ax + u * sx), dz = (float)P[2] - (az + u * sz);
    float d = std::sqrt(dx * dx + dz * dz);
    if (d < best) best = d;
  }
  return best;
}

}  // namespace

// Exits with 2 for a bad command line, 1 when the track can't be selected or loaded, and 0 after a
// run, whether or not the race finished.
int main(int argc, char** argv) {
  std::string data, folder = "duruvuzuri", slots_text, csv_path, probe_path;
  int no_gates = 0;
  int robots = 20, laps = 3, skill = 2, max_ticks = 60000, every = 32, seed_tick = 0;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Only peeks at the next argument. It is consumed further down, after the options without a
    // value have been handled, so those may come last.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--nolearn") { learn_flag = 0; continue; }
    if (a == "--nogates") { no_gates = 1; continue; }
    if (!v) { fprintf(stderr, "missing value for %s\n", a.c_str()); return 2; }
    i++;
    if (a == "--data") data = v;
    else if (a == "--track") folder = v;
    else if (a == "--robots") robots = atoi(v);
    else if (a == "--laps") laps = atoi(v);
    else if (a == "--skill") skill = atoi(v);
    else if (a == "--ticks") max_ticks = atoi(v);
    else if (a == "--every") every = atoi(v) > 0 ? atoi(v) : 1;
    else if (a == "--slots") slots_text = v;
    else if (a == "--tick") seed_tick = atoi(v);
    else if (a == "--csv") csv_path = v;
    else if (a == "--probe") robot_ride_probe_slot = atoi(v);
    else if (a == "--probe-csv") probe_path = v;
    else { fprintf(stderr, "unknown option %s\n", a.c_str()); return 2; }
  }
  tool_use_data(data);
  file_layer_reset();
  if (!tool_select_track(folder.c_str())) return 1;
  tool_open_race(tool_ode_to_log, 0, robots, gate_assignments);
  std::vector<int> traced;
  // "3,7" gives slots 3 and 7. Empty text gives none, which leaves the CSV with its header alone.
  for (const char* p = slots_text.c_str(); *p;) {
    traced.push_back(atoi(p));
    const char* c = strchr(p, ',');
    if (!c) break;
    p = c + 1;
  }
  race_state.tick = seed_tick;
  restart_race(gate_assignments, 0, 0, 0, laps, skill);
  // An empty folder name after the restart means that the track did not load.
  if (!track.folder[0]) return 1;
  // A null file turns the rows off, both when no path was given and when the file can't be opened;
  // the race runs either way.
  FILE* csv = csv_path.empty() ? nullptr : fopen(csv_path.c_str(), "w");
  if (csv)
    fprintf(csv, "tick,slot,x,y,z,v,lean,vline,dline,crash,gates,mode,point,count,section,thr,brk,steer,gear,clutch,fdepth,rdepth,sit,rpm,rear_rate\n");
  FILE* probe = probe_path.empty() ? nullptr : fopen(probe_path.c_str(), "w");
  if (probe) fprintf(probe, "tick,v,Vline,V,rho,R,theta,theta_g,lean,G,U,r,omega,sigma,steer,tjump,k,dline,crash,thr,brk\n");
  std::vector<std::vector<int>> lap_ticks(max_riders);
  std::vector<int> last_laps(max_riders, 0);
  // The limit is compared with the race clock, not with a count of ticks run here.
  while (race_state.tick < max_ticks && !race_state.finished) {
    race_tick();
    // --nogates: the start gates lose their shapes once the start tick has run.
    if (no_gates && race_state.tick == race_state.start_tick + 20)
      for (int g = 0; g < start_gate_count; g++)
        if (start_gates[g].statue >= 0 && start_gates[g].statue < statue_count)
          statues[start_gates[g].statue].shape_instance = nullptr;
    // Laps are watched for every rider on every tick, traced or not, so this has to stay above the
    // continue that skips ticks without CSV rows.
    for (int s = 0; s < max_riders; s++) {
      bike* b = rider_slots[s];
      if (!b) continue;
      int l = bike_laps_from_gates(b->next_gate, first_lap_all, normal_lap_all);
      if (l != last_laps[s]) {
        lap_ticks[s].push_back(race_state.tick);
        last_laps[s] = l;
      }
    }
    // race_tick has already advanced the clock, so a sample from the tick just run carries the
    // number before it. The comparison keeps an old sample from being written again.
    if (probe && robot_ride_probe_last.tick == race_state.tick - 1 && rider_slots[robot_ride_probe_slot]) {
      const robot_ride_probe& o = robot_ride_probe_last;
      const bike* pb = rider_slots[robot_ride_probe_slot];
      fprintf(probe, "%d,%.2f,%.2f,%.2f,%.1f,%.1f,%.3f,%.3f,%.3f,%.2f,%.2f,%.3f,%.3f,%.2f,%.2f,%.2f,%.2f,%.1f,%d,%.2f,%.2f\n",
              o.tick, o.v, o.V_line, o.V, o.rho, o.R, o.theta, o.theta_ground, o.lean, o.G, o.U, o.r, o.omega, o.sigma,
              o.steer, o.t_jump, o.k, line_distance(pb), pb->crash_timer, pb->controls.throttle, pb->controls.front_brake);
    }
    // Rows fall on multiples of the race clock: the default of 32 gives four per slot for each
    // second of 128 ticks. The option parser keeps every at 1 or more, which this remainder relies
    // on.
    if (!csv || race_state.tick % every) continue;
    for (int s : traced) {
      if (s < 0 || s >= max_riders || !rider_slots[s]) continue;
      bike* b = rider_slots[s];
      dBodyID f = b->bodies[bike_body_frame];
      const dReal* P = dBodyGetPosition(f);
      const dReal* V = dBodyGetLinearVel(f);
      // Vertical motion counts towards this speed, whereas line_distance ignores height.
      float v = (float)std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
      float vline = 0;
      if (b->robot_line.count > 0) {
        // Progress is used as a fractional point index: 41.7 reads the target speed of point 41,
        // and anything past the end reads the last point. Without a line, vline stays 0.
        float p = robot_line_progress(b);
        int n = (int)p < b->robot_line.count ? (int)p : b->robot_line.count - 1;
        vline = robot_points(b)[n].speed;
      }
      // The values must keep the order of the header row. A bike without a rear axle joint gets a
      // rate of 0.
      fprintf(csv, "%d,%d,%.1f,%.1f,%.1f,%.1f,%.2f,%.1f,%.1f,%d,%d,%d,%d,%d,%d,%.2f,%.2f,%.2f,%d,%.2f,%.3f,%.3f,%.2f,%.0f,%.2f\n",
              race_state.tick, s, P[0], P[1], P[2], v, body_lean_angle(f), vline, line_distance(b), b->crash_timer,
              b->next_gate, b->robot_mode, b->robot_point, b->robot_line.count, b->robot_section,
              b->controls.throttle, b->controls.front_brake, b->controls.steer, b->gear, b->controls.clutch,
              b->front_contact.depth, b->rear_contact.depth, b->controls.sit_dab, bike_get_rpm(b),
              b->joints[bike_joint_rear_axle] ? dJointGetHingeAngleRate(b->joints[bike_joint_rear_axle]) : 0.0);
    }
  }
  if (csv) fclose(csv);
  if (probe) fclose(probe);
  printf("ticks %d finished %d start %d\n", race_state.tick, race_state.finished, race_state.start_tick);
  for (int s = 0; s < max_riders; s++) {
    bike* b = rider_slots[s];
    if (!b) continue;
    printf("slot %2d %-8s gates %3d laps", s, bike_get_model_name(b), b->next_gate);
    // Laps are printed in seconds, the first counted from the start tick. With a start at 1000 and
    // lap ticks 9960 and 18280, the output is 70.0 and 65.0.
    int prev = race_state.start_tick;
    for (int t : lap_ticks[s]) {
      printf(" %.1f", (t - prev) / 128.0);
      prev = t;
    }
    printf("\n");
  }
  // The order must match lines_file_index; an index outside 0 to 2 saves nothing.
  static const char* const files[3] = {"lines_novice", "lines_amateur", "lines_expert"};
  if (lines_file_index >= 0 && lines_file_index < 3) lines_save(files[lines_file_index]);
  for (int i = 0; i < max_riders; i++) race_free_slot(i);
  free_track();
  // The group goes before the world because dWorldDestroy doesn't free joints that belong to a
  // group, and dCloseODE has to come after all other ODE calls.
  dJointGroupDestroy(contact_group);
  dWorldDestroy(physics_world);
  dCloseODE();
  return 0;
}
