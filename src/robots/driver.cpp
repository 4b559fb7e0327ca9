// The robot driver: auto_pilot runs once per race tick for every robot, before the
// bike's force step, and writes the bike's controls. It keeps the robot's working
// line (robot_line), extends it section by section with lines picked from the store,
// follows its points, launches the robot from the gate in the manner of its
// personality, and rides slowly and carefully when it has lost the line. Normal
// riding is robot_ride (riding.cpp).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/body_util.h"
#include "bike/collide.h"
#include "files/random.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "game/util.h"
#include "platform/sys.h"
#include "robots/line_store.h"
#include "robots/riding.h"
#include "robots/robots.h"
#include "robots/routes.h"
#include "track/timing_gates.h"

namespace {

constexpr float dt = 1.0f / 128.0f;
// Sections the driver looks ahead when it rates the lines it may pick next. The
// back-pointer buffer holds one table per step after the first; it is sized for the
// whole look-ahead (never smaller than 8 sections' worth).
constexpr int pick_lookahead = 8;
unsigned char pick_back[pick_lookahead * 45 * 45];
int pick_costs[45][45];

// A robot further than this from its line (ft), or down, for longer than these ticks is
// put back on its line: left to itself a lost robot wandered the infield for the rest of
// the race, and the race never ended. Down, it is put back after a second and a half: a
// bike left lying on the track for four seconds was a heap the riders behind ran into,
// and one still tumbling after a crash went down again and again.
constexpr float lost_distance = 30.0f;
constexpr int lost_ticks_limit = 3 * 128;
constexpr int down_ticks_limit = 3 * 64;
constexpr int stuck_ticks_limit = 10 * 128;
// Seconds of the launch: the clutch comes out over the first quarter.
constexpr float launch_seconds = 0.25f;
// Room (ft) a rejoining robot needs from every other rider's frame.
constexpr float rejoin_clearance = 8.0f;

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

float random_unit() { return (float)(random_next() & 0x7fffffffu) / 2147483647.0f; }

void forward_axis(dBodyID body, float f[3]) {
  const dReal* R = dBodyGetRotation(body);
  f[0] = (float)-R[2];
  f[1] = (float)-R[6];
  f[2] = (float)-R[10];
}

void hold(bike* b) {
  bike_set_sit_dab(b, 1.0f);
  b->flags &= (uint8_t)~bike_flag_automatic_shifting;
  bike_set_clutch(b, 0.0f);
  bike_set_front_brake(b, 1.0f);
  bike_set_rear_brake(b, 1.0f);
  bike_set_steer(b, 0.0f);
  b->gear = b->model.gear_ratios[1] > 0 ? 1 : 0;
}

void advance_along_line(bike* b) {
  int count = b->robot_line.count;
  if (b->robot_point < 0 || b->robot_point >= count) return;
  const line_point* pts = robot_points(b);
  const line_point& P = pts[b->robot_point];
  const dReal* pos = dBodyGetPosition(b->bodies[bike_body_frame]);
  float dx = P.x - (float)pos[0], dz = P.z - (float)pos[2];
  float d2 = dx * dx + dz * dz;
  float radius = b->robot_mode == 3 ? 30.0f : 60.0f;
  if (d2 >= radius * radius) return;
  if (d2 > 16.0f && b->robot_point > 0) {
    const line_point& Q = pts[b->robot_point - 1];
    float sx = P.x - Q.x, sz = P.z - Q.z;
    float f[3];
    forward_axis(b->bodies[bike_body_frame], f);
    if (sx * sx + sz * sz > 1.0f && f[0] * sx + f[2] * sz < 0) return;
  }
  b->robot_point++;
  b->robot_progress_tick = race_state.tick;
  if (b->robot_point >= count) {
    b->robot_point = 0;
    b->robot_line.count = 0;
  }
  if (b->robot_mode > 0) b->robot_mode--;
}

// Ticks the robot leads the second rider by, 0 when it does not lead.
int lead_ticks(const bike* b) {
  if (race_state.order_count <= 1 || race_state.order_table[0].slot != b->slot) return 0;
  const order_entry& second = race_state.order_table[1];
  if (second.slot < 0 || second.slot >= max_riders || !rider_slots[second.slot]) return 0;
  int q = second.gates - 1;
  int mine = bike_get_gate_tick(b, q), theirs = bike_get_gate_tick(rider_slots[second.slot], q);
  return mine > 0 && theirs > 0 && theirs > mine ? theirs - mine : 0;
}

void append_line(bike* b, const line_slot* l) {
  growable_array* a = &b->robot_line;
  robot_line_ready(b);
  line_point* pts = robot_points(b);
  if (b->robot_point > 30) {
    int drop = b->robot_point - 30;
    if (drop > a->count) drop = a->count;
    memmove(pts, pts + drop, sizeof(line_point) * (size_t)(a->count - drop));
    a->count -= drop;
    b->robot_point = 30;
  }
  if (a->count == 0)
    for (int i = 0; i < 5; i++) array_append(a, &l->points[0]);
  int b0 = a->count;
  int a0 = b0 - 5 > b->robot_point ? b0 - 5 : b->robot_point;
  for (int i = 0; i < l->point_count; i++)
    if (!array_append(a, &l->points[i])) break;
  pts = robot_points(b);
  int count = a->count;
  if (a0 >= 0 && a0 < count && b0 < count && !std::signbit(pts[a0].speed) && !std::signbit(pts[b0].speed)) {
    int n = b0 - a0;
    float P0[3], T0[3], P1[3], T1[3];
    if (a0 == 0) {
      const dReal* pos = dBodyGetPosition(b->bodies[bike_body_frame]);
      float f[3];
      forward_axis(b->bodies[bike_body_frame], f);
      for (int k = 0; k < 3; k++) {
        P0[k] = (float)pos[k];
        T0[k] = f[k] * 7.5f * (float)n;
      }
    } else {
      const float* p = &pts[a0].x;
      const float* q = &pts[a0 - 1].x;
      for (int k = 0; k < 3; k++) {
        P0[k] = p[k];
        T0[k] = (p[k] - q[k]) * (float)n;
      }
    }
    const float* e = &pts[b0].x;
    const float* e1 = b0 + 1 < count ? &pts[b0 + 1].x : e;
    for (int k = 0; k < 3; k++) {
      P1[k] = e[k];
      T1[k] = (e1[k] - e[k]) * (float)n;
    }
    float s0 = pts[a0].speed, s1 = pts[b0].speed, l0 = pts[a0].lean, l1 = pts[b0].lean;
    for (int h = a0 + 1; h < b0; h++) {
      float u = (float)(h - a0) / (float)n;
      float* p = &pts[h].x;
      for (int k = 0; k < 3; k++) {
        float c2 = 3 * (P1[k] - P0[k]) - 2 * T0[k] - T1[k];
        float c3 = 2 * (P0[k] - P1[k]) + T0[k] + T1[k];
        p[k] = P0[k] + T0[k] * u + c2 * u * u + c3 * u * u * u;
      }
      float blend = s0 + (s1 - s0) * u;
      if (blend < pts[h].speed) pts[h].speed = blend;
      pts[h].lean = l0 + (l1 - l0) * u;
    }
  }
  if (b->robot_section == 0) {
    int n = 1;
    for (; n < count; n++) {
      float dx = pts[n].x - pts[0].x, dy = pts[n].y - pts[0].y, dz = pts[n].z - pts[0].z;
      if (dx * dx + dy * dy + dz * dz > 100.0f) break;
    }
    b->robot_point = n;
    b->robot_progress_tick = (int)(30.0f / dt);
  }
}

void pick_next_line(bike* b) {
  const int T = race_state.tick;
  const float t = T * dt;
  if (!line_store || b->finished || b->robot_point < b->robot_line.count - 10) return;
  int s = line_section_wrap(b->robot_section);
  line_slot* slots = line_store_slots(s);
  if (!slots) return;
  bool any = false;
  for (int i = 0; i < line_slot_count && !any; i++) any = slots[i].point_count > 0;
  if (!any) return;

  int p = b->personality >= 0 && b->personality < personality_count ? b->personality : 1;
  const personality_row& row = personality_table[p];
  int type = row.lead_threshold >= lead_ticks(b) * dt ? row.skill_type : row.leading_skill_type;

  lines_route_costs(pick_back, pick_costs, s, pick_lookahead, type);
  int best[45];
  int m0 = route_no_chain;
  for (int l = 0; l < 45; l++) {
    best[l] = route_no_chain;
    for (int m = 0; m < 45; m++)
      if (pick_costs[l][m] < best[l]) best[l] = pick_costs[l][m];
    if (best[l] < m0) m0 = best[l];
  }
  float score[45];
  for (int l = 0; l < 45; l++) score[l] = best[l] <= 0 ? 1.0f : (float)m0 / (float)best[l];
  if (type >= 0 && type <= 2 && line_routes[type] && line_routes[type][s] != 0) {
    float w = clampf((t - 40.0f) * 0.05f, 0, 1);
    for (int l = 0; l < 45; l++)
      if (slots[l].line_id == line_routes[type][s]) score[l] += w * (1 - score[l]);
  }
  if (s == 0)
    for (float& v : score) v = 0.19999999f * v + 0.8f;

  float match[45] = {};
  const dReal* pos = dBodyGetPosition(b->bodies[bike_body_frame]);
  if (b->robot_line.count < 3) {
    for (int l = 0; l < 45; l++) {
      if (slots[l].point_count <= 0) continue;
      const line_point& f = slots[l].points[0];
      float dx = f.x - (float)pos[0], dy = f.y - (float)pos[1], dz = f.z - (float)pos[2];
      float c = clampf((std::sqrt(dx * dx + dy * dy + dz * dz) - 100.0f) * -0.010416667f, 0, 1);
      match[l] = 10.0f * c * c * c;
    }
  } else {
    const line_point* e = robot_points(b) + b->robot_line.count - 3;
    float q[3];
    circumcentre_xz(&e[0].x, &e[1].x, &e[2].x, q);
    auto dist = [&q](const line_point& a) {
      double dx = (double)a.x - q[0], dz = (double)a.z - q[2];
      return std::sqrt(dx * dx + dz * dz);
    };
    double rho = dist(e[2]);
    float v = std::fabs(e[2].speed);
    for (int l = 0; l < 45; l++) {
      if (slots[l].point_count < 2) continue;
      double d0 = dist(slots[l].points[0]), d1 = dist(slots[l].points[1]);
      float a = clampf((v - std::fabs(slots[l].points[0].speed) - 15.0f) * -0.2f, 0, 1);
      float bb = clampf(((float)std::fabs(rho - d0) - 5.0f) * -0.2857143f, 0, 1) *
                 clampf(((float)std::fabs(d1 - d0) - 3.0f) * -0.5f, 0, 1);
      match[l] = a * bb * bb * bb;
    }
  }

  int pick = 0;
  float value = 0;
  for (int l = 0; l < 45; l++) {
    float since = clampf((float)(T - slots[l].picked_tick) * dt * 0.33333334f, 0, 1);
    float v = match[l] + since * score[l];
    if (v > value) {
      value = v;
      pick = l;
    }
  }
  line_slot* chosen = &slots[pick];
  if (verbose >= 1)
    log_printf("auto pilot: picking %d score = %f match = %f last_picked = %f\n", pick, (double)score[pick],
               (double)match[pick], (double)((T - chosen->picked_tick) * dt));
  chosen->picked_tick = T;
  if (chosen->point_count <= 0) return;
  const line_point& end = chosen->points[chosen->point_count - 1];
  // Lines ending with the pick count as picked too, unless they part from it on the way:
  // lanes that leave a section's start together and meet again at its end are still
  // different lanes, and stamping them all sent every robot of a bunch down the same one.
  const line_point& mid = chosen->points[chosen->point_count / 2];
  for (int l = 0; l < 45; l++) {
    if (slots[l].point_count <= 0) continue;
    const line_point& o = slots[l].points[slots[l].point_count - 1];
    float dx = o.x - end.x, dy = o.y - end.y, dz = o.z - end.z;
    if (!(dx * dx + dy * dy + dz * dz < 9.0f)) continue;
    const line_point& m = slots[l].points[slots[l].point_count / 2];
    float mx = m.x - mid.x, mz = m.z - mid.z;
    if (!(mx * mx + mz * mz < 9.0f)) continue;
    slots[l].picked_tick = T;
  }
  append_line(b, chosen);
  b->noted_line_ids[ring_index(b->robot_section, 4)] = chosen->line_id;
  b->robot_section++;
}

// 1 when the start phase took the controls this tick.
int start_phase(bike* b) {
  const float t = race_state.tick * dt;
  const float t_start = race_state.start_tick * dt, t_mark = race_state.start_mark * dt;
  float W = b->robot_start_time;
  if (W == 0) W = random_unit() * 2.0f;
  if (t < t_mark) {
    hold(b);
    if (W < 0) {
      if (t < -W) {
        bike_set_throttle(b, 1.0f);
      } else {
        bike_set_throttle(b, 0.0f);
        W = std::fmin(t + 2.0f + 0.5f * random_unit(), t_mark);
      }
    } else {
      if (t < W) {
        bike_set_throttle(b, 0.0f);
      } else {
        bike_set_throttle(b, 1.0f);
        W = -(t + 0.25f + 0.5f * random_unit());
      }
    }
    b->robot_start_time = W;
    return 1;
  }
  if (W <= t_mark) W = t_mark + 0.125f + 0.375f * random_unit();
  if (W < t_start) {
    if (t < W) {
      hold(b);
      bike_set_throttle(b, 0.0f);
      b->robot_start_time = W;
      return 1;
    }
    int p = b->personality > 0 && b->personality < personality_count ? b->personality : 1;
    const personality_row& row = personality_table[p];
    W = t_start + row.start_delay_min + random_unit() * (row.start_delay_max - row.start_delay_min);
  }
  b->robot_start_time = W;
  if (t < W) {
    hold(b);
    bike_set_throttle(b, 1.0f);
    return 1;
  }
  // The launch lasts until the clutch is out; then the robot rides carefully until it has
  // reached three points of its line, so the field leaves the gate spread out. (Two
  // seconds of full throttle straight on brought it abreast at 35 ft/s to where the gate
  // lanes converge, and a fifth of all falls came in the first six seconds.)
  if (t < W + launch_seconds) {
    robot_launch(b, t - W);
    b->robot_throttle = 1;
    if (t + dt >= W + launch_seconds) {
      b->robot_mode = 3;
      b->robot_progress_tick = race_state.tick;
    }
    return 1;
  }
  return 0;
}

float horizontal_d2(const line_point& p, const dReal* pos) {
  float dx = p.x - (float)pos[0], dz = p.z - (float)pos[2];
  return dx * dx + dz * dz;
}

// The last robot-line point a lost robot may rejoin at: the point nearest the checkpoint
// of the gate it must pass next, so that rejoining never skips a gate.
int rejoin_last_point(const bike* b) {
  int count = b->robot_line.count;
  int c = gate_position_checkpoint(b->next_gate);
  if (c < 0 || !checkpoints) return count - 1;
  const line_point* pts = robot_points(b);
  const checkpoint& g = checkpoints[c];
  int best = count - 1;
  float best_d2 = 1e30f;
  for (int i = 0; i < count; i++) {
    float dx = pts[i].x - g.x, dz = pts[i].z - g.z;
    if (dx * dx + dz * dz < best_d2) best_d2 = dx * dx + dz * dz, best = i;
  }
  return best;
}

// The nearest point of the line ahead of the robot: from its target point up to the
// point nearest its next gate (when that lies ahead, else to the line's end).
int nearest_point_ahead(const bike* b) {
  int count = b->robot_line.count;
  const line_point* pts = robot_points(b);
  const dReal* pos = dBodyGetPosition(b->bodies[bike_body_frame]);
  int first = b->robot_point < 0 ? 0 : b->robot_point;
  int last = rejoin_last_point(b);
  if (last < first) last = count - 1;
  int best = first;
  float best_d2 = 1e30f;
  for (int i = first; i <= last && i < count; i++) {
    float d2 = horizontal_d2(pts[i], pos);
    if (d2 < best_d2) best_d2 = d2, best = i;
  }
  return best;
}

// Squared horizontal distance from the robot to the nearest point of its whole line.
float distance2_to_line(const bike* b) {
  const line_point* pts = robot_points(b);
  const dReal* pos = dBodyGetPosition(b->bodies[bike_body_frame]);
  float best = 1e30f;
  for (int i = 0; i < b->robot_line.count; i++) best = std::fmin(best, horizontal_d2(pts[i], pos));
  return best;
}

// No other rider stands within rejoin_clearance of the point, and none is coming at it:
// heading for it, within the clearance of its path, and there within two seconds. (A
// robot set down in front of the pack was run into at once.)
bool point_clear_of_riders(const bike* b, const line_point& p) {
  for (int s = 0; s < max_riders; s++) {
    const bike* o = rider_slots[s];
    if (!o || o == b || !o->bodies[bike_body_frame]) continue;
    const dReal* q = dBodyGetPosition(o->bodies[bike_body_frame]);
    const dReal* v = dBodyGetLinearVel(o->bodies[bike_body_frame]);
    float dx = p.x - (float)q[0], dz = p.z - (float)q[2];
    float d2 = dx * dx + dz * dz;
    if (d2 < rejoin_clearance * rejoin_clearance) return false;
    float speed = std::sqrt((float)(v[0] * v[0] + v[2] * v[2]));
    if (speed < 1.0f) continue;
    float along = (dx * (float)v[0] + dz * (float)v[2]) / speed;  // ft toward the point
    float side2 = d2 - along * along;
    if (along > 0 && along < 2.0f * speed && side2 < rejoin_clearance * rejoin_clearance) return false;
  }
  return true;
}

// Puts the robot back on its line at point `nearest` (or the nearest point to it on the
// ground and clear of other riders), upright, standing, heading along the line; its
// race progress and line state are kept. 0 when no such point was found.
int robot_rejoin(bike* b, int nearest) {
  int count = b->robot_line.count;
  const line_point* pts = robot_points(b);
  // Not in the air, and not on the first point after a flight either: the landing is no
  // place to stand. Forward as far as the next gate, else back toward the robot.
  auto fits = [&](int i) {
    return i >= 0 && i + 1 < count && pts[i].speed >= 0 && !(i > 0 && pts[i - 1].speed < 0) &&
           point_clear_of_riders(b, pts[i]);
  };
  int last = rejoin_last_point(b);
  if (last < nearest) last = count - 1;
  int i = nearest;
  while (i <= last && i + 1 < count && !fits(i)) i++;
  if (!fits(i))
    for (i = nearest - 1; i >= 0 && i >= nearest - 8 && !fits(i); i--) {
    }
  if (!fits(i)) return 0;
  float dx = pts[i + 1].x - pts[i].x, dz = pts[i + 1].z - pts[i].z;
  if (dx * dx + dz * dz < 1e-6f) return 0;
  bike kept = *b;
  if (!race_place_bike(b, pts[i].x, pts[i].z, std::atan2(-dx, -dz))) return 0;
  b->next_gate = kept.next_gate;
  b->gate_ticks.count = kept.gate_ticks.count;
  b->samples[0].count = kept.samples[0].count;
  b->samples[1].count = kept.samples[1].count;
  b->robot_line.count = kept.robot_line.count;
  b->robot_section = kept.robot_section;
  b->robot_start_time = kept.robot_start_time;
  memcpy(b->noted_line_ids, kept.noted_line_ids, sizeof b->noted_line_ids);
  b->personality = kept.personality;
  b->blame_timer = kept.blame_timer;
  b->last_bike_contact_tick = kept.last_bike_contact_tick;
  b->spoiled_sections = kept.spoiled_sections;
  b->finished = kept.finished;
  b->down_state = kept.down_state;
  b->flags = kept.flags;
  b->robot_point = i + 1;
  b->robot_progress_tick = race_state.tick;
  b->robot_mode = 0;
  if (verbose >= 1) log_printf("auto pilot: slot %d rejoins its line at point %d\n", b->slot, i);
  return 1;
}

// Counts the ticks the robot is far from its line or down, and puts it back on its line
// when either lasts too long. 1 when it was put back.
int robot_recover(bike* b) {
  if (b->robot_line.count < 2 || b->robot_point >= b->robot_line.count || b->finished) {
    b->robot_lost_ticks = 0;
    return 0;
  }
  float d2 = distance2_to_line(b);
  // Down is fallen on its side, or lying over at walking pace: a bike tangled in a heap
  // of others rocks about a lean of one radian, and a clock that restarted whenever it
  // rocked back up never ran out.
  float lean = std::fabs(body_lean_angle(b->bodies[bike_body_frame]));
  bool down = robot_down(b->crash_timer > 0, lean, bike_get_speed(b));
  bool far = d2 > lost_distance * lost_distance;
  // A robot that has reached no point for this long is lost too, wherever it is. The
  // wait at the gate does not count: a robot held there reaches no point until the gate
  // drops, and counting the wait set the whole field down along its lines the moment the
  // race began, every robot in a queue a few feet behind another.
  int since = race_state.tick - std::max(b->robot_progress_tick, race_state.start_tick);
  bool stuck = since > stuck_ticks_limit;
  // Down and far share one counter: whichever way the robot is lost, the clock runs.
  if (down || far)
    b->robot_lost_ticks++;
  else
    b->robot_lost_ticks = 0;
  if (!stuck && b->robot_lost_ticks <= (far ? lost_ticks_limit : down_ticks_limit)) return 0;
  if (!robot_rejoin(b, nearest_point_ahead(b))) return 0;
  b->robot_lost_ticks = 0;
  return 1;
}

void careful_riding(bike* b) {
  const int T = race_state.tick;
  int count = b->robot_line.count;
  if (count <= 0) return;
  if ((T - b->robot_progress_tick) * dt > 40.0f) {
    b->robot_mode = 3;
    b->robot_point = T % count;
    b->robot_progress_tick = T;
  }
  const line_point* pts = robot_points(b);
  int ip = b->robot_point < 0 ? 0 : b->robot_point >= count ? count - 1 : b->robot_point;
  const line_point& P = pts[ip];
  int j = (int)robot_line_progress(b);
  int jump = -1;
  int end = j + 20 < count ? j + 20 : count;
  for (int i = j < 0 ? 0 : j; i < end && i + 1 < count; i++)
    if (pts[i].speed < 0 && pts[i + 1].speed < 0) {
      jump = i;
      break;
    }
  dBodyID frame = b->bodies[bike_body_frame];
  if ((T - b->robot_progress_tick) * dt > 19.0f) {
    dBodyID wheel = b->bodies[bike_body_front_wheel];
    const dReal* w = dBodyGetPosition(wheel);
    float d[3] = {(float)w[0] - P.x, (float)w[1] - P.y, (float)w[2] - P.z};
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 1e-6f) {
      float target[3] = {-5.0f * d[0] / len, -5.0f * d[1] / len, -5.0f * d[2] / len};
      body_match_velocity_xz(wheel, 2000.0f, target);
    }
    dBodyAddForce(frame, 0, 16.0 * b->total_mass, 0);
    float angle = 0, rate = 0;
    if (b->joints[bike_joint_steering]) {
      angle = (float)dJointGetHingeAngle(b->joints[bike_joint_steering]);
      rate = (float)dJointGetHingeAngleRate(b->joints[bike_joint_steering]);
    }
    bike_set_steer(b, clampf(-(angle + rate) * 0.25f, -1, 1));
    bike_set_sit_dab(b, 1.0f);
    bike_set_throttle(b, 0.0f);
    bike_set_clutch(b, 0.0f);
    bike_set_front_brake(b, 0.0f);
    bike_set_rear_brake(b, 0.0f);
    return;
  }
  float v = bike_get_speed(b);
  const dReal* aw = dBodyGetAngularVel(frame);
  dVector3 omega, rel;
  dBodyVectorFromWorld(frame, aw[0], aw[1], aw[2], omega);
  bike_set_sit_dab(b, 0.0f);
  float lean = body_lean_angle(frame);
  dBodyGetPosRelPoint(frame, P.x, P.y, P.z, rel);
  float px = (float)rel[0], pz = (float)rel[2];
  float L = 0.5f, V = 15.0f;
  if (v < 10.0f) {
    bike_set_sit_dab(b, 1.0f);
    L = 1.0f / 6.0f;
    V = std::fabs(lean) > 1.0f / 6.0f ? 5.0f : 15.0f;
  } else if (v < 20.0f) {
    L = 0.5f * (1.0f / 3.0f + (v - 10.0f) * 0.1f * 2.0f / 3.0f);
  }
  float target;
  if (std::fabs(px) > -pz)
    target = px >= 0 ? -L : L;
  else
    target = pz != 0 ? clampf(0.5f * px / pz, -L, L) : 0.0f;
  if (-pz < 4.0f * std::fabs(px) || (jump >= 0 && jump >= j && jump <= j + 8)) b->robot_mode = 3;
  // g is a lean-rate demand, so it is compared with the frame's roll rate: its angular
  // velocity about its own z axis, as in normal riding. (Against the rate about the
  // frame's y axis, its yaw rate, the law does not hold the lean at walking pace and
  // robots fell over whenever they rode carefully.)
  float g = clampf((target - lean) * 4.0f, -4, 4);
  // Riders ahead hold a careful robot back as they do a riding one: a robot that had
  // lost its line rode on into the riders fallen in front of it.
  {
    const dReal* Pd = dBodyGetPosition(frame);
    const dReal* Vd = dBodyGetLinearVel(frame);
    float Pf[3] = {(float)Pd[0], (float)Pd[1], (float)Pd[2]}, vel[3] = {(float)Vd[0], (float)Vd[1], (float)Vd[2]};
    robot_basis basis;
    robot_travel_basis(vel, &basis);
    if (const bike* o = robot_rider_ahead(b, Pf, basis, v)) V = robot_avoid_speed(b, 1.0e6f, basis, v, V, o);
  }
  robot_speed_control(b, v, V);
  // A bike lying over at walking pace is not driven: full throttle and lock only spun
  // it round on its side. With the feet down and the bars straight the bike's own dab
  // push stands it up, and the ride goes on from upright.
  if (robot_lying_over(lean, v)) {
    bike_set_throttle(b, 0.0f);
    bike_set_clutch(b, 0.0f);
    bike_set_steer(b, 0.0f);
    bike_set_sit_dab(b, 1.0f);
    return;
  }
  bike_set_steer(b, clampf(((float)omega[2] - g) * 2.0f, -1, 1));
}

}  // namespace

line_point* robot_points(const bike* b) { return (line_point*)b->robot_line.items; }

void robot_line_ready(bike* b) {
  if (b->robot_line.count == 0 && b->robot_line.element_size != (int)sizeof(line_point))
    b->robot_line.element_size = (int)sizeof(line_point);
}

float robot_line_progress(const bike* b) {
  int rp = b->robot_point;
  int count = b->robot_line.count;
  if (rp <= 0 || count <= 0 || !b->robot_line.items) return rp > 0 ? (float)rp : 0.0f;
  if (rp > count) rp = count;
  const line_point* pts = robot_points(b);
  const dReal* pos = dBodyGetPosition(b->bodies[bike_body_frame]);
  float f[3];
  forward_axis(b->bodies[bike_body_frame], f);
  auto X = [&](int k) {
    return (pts[k].x - (float)pos[0]) * f[0] + (pts[k].y - (float)pos[1]) * f[1] + (pts[k].z - (float)pos[2]) * f[2];
  };
  int j = rp - 1;
  float xb = X(j);
  if (xb < 0) return (float)b->robot_point;
  float xa = xb;
  int examined = 1;
  j--;
  while (j >= 0) {
    float x = X(j);
    xa = xb;
    xb = x;
    examined++;
    if (x < 0) break;
    j--;
  }
  float r = (float)(j + 1);
  if (examined < 2 || xa <= 0 || xa - xb == 0) return r;
  return r + clampf(-xb / (xa - xb), 0, 1);
}

void robot_launch(bike* b, float s) {
  float a = 4.0f * s;
  if (a < 0.75f) {
    b->flags &= (uint8_t)~bike_flag_automatic_shifting;
    b->gear = b->model.gear_ratios[1] > 0 ? 1 : 0;
    if (a < 0) a = 0;
  } else {
    b->flags |= bike_flag_automatic_shifting;
  }
  if (a > 1) a = 1;
  bike_set_throttle(b, 1.0f);
  bike_set_sit_dab(b, 1.0f - a);
  bike_set_clutch(b, a);
  bike_set_front_brake(b, 0.0f);
  bike_set_rear_brake(b, 0.0f);
  bike_set_steer(b, 0.0f);
}

void auto_pilot(bike* b) {
  if (!b || b->personality == 0) return;
  b->flags |= bike_flag_stop_wheelies_engine | bike_flag_stop_wheelies_brake | bike_flag_front_antilock |
              bike_flag_rear_antilock | bike_flag_automatic_shifting;
  robot_track_flight(b);
  robot_line_ready(b);
  advance_along_line(b);
  pick_next_line(b);
  if (race_state.tick > race_state.start_tick) robot_recover(b);
  if (b->robot_point >= b->robot_line.count) {
    bike_set_throttle(b, 0.0f);
    bike_set_clutch(b, 0.0f);
    bike_set_front_brake(b, 1.0f);
    bike_set_rear_brake(b, 1.0f);
    bike_set_steer(b, 0.0f);
    bike_set_sit_dab(b, 1.0f);
    return;
  }
  if (race_state.tick * dt < race_state.start_tick * dt + 5.0f && start_phase(b)) return;
  if (b->robot_mode != 0)
    careful_riding(b);
  else
    robot_ride(b);
}
