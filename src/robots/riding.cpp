// Robot riding control (normal riding of the robot driver): from the robot's line a
// target speed and an aim point, a turn radius and a lean angle the ground can hold,
// steering that rolls the bike toward that lean, jump preparation, distance to riders
// ahead, and throttle, brakes and clutch toward the target speed. Every division is
// guarded and every control is checked finite before it reaches the bike.
#include "robots/riding.h"

#include <cmath>

#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/body_util.h"
#include "bike/steering.h"
#include "game/race.h"
#include "robots/line_store.h"
#include "robots/lines.h"
#include "robots/robots.h"
#include "track/terrain.h"

namespace {

constexpr float dt = 1.0f / 128.0f;
constexpr float pi = 3.14159265358979f;
constexpr float max_radius = 1.0e6f;  // ft: a turn radius this large is straight on
// robot_flight counts the ticks with both wheels down after a flight (from 2): up to
// robot_landed_ticks the robot is held as at the jump, then it eases back to its line's
// speed until robot_landing_ticks.
constexpr int robot_landed_ticks = 32;
constexpr int robot_landing_ticks = robot_landed_ticks + 128;
// Target speed (ft/s) at a jump whose landing is blocked: slow enough to roll it.
constexpr float robot_blocked_jump_speed = 10.0f;
// Points of the line ahead of the robot (a quarter second apart: five seconds) watched
// for riders down or slow when a jump is near. A bike cannot brake in the air, and in
// the rhythm section, where every hop is a flight, nor between the hops: robots flew on
// into the riders fallen further along and the heap grew with every rider that came.
// A rider further past the landing than the robot can stop in (at robot_down_decel,
// robot_down_room short, after robot_touchdown_seconds held at its speed) leaves the
// jump to be flown: the watch on the ground slows the robot after it lands.
constexpr int robot_jump_watch_points = 20;
constexpr float robot_touchdown_seconds = 0.25f;
// On the ground, two seconds of the line ahead are watched for riders down: the robot
// slows at robot_down_decel (ft/s^2) to stop robot_down_room (ft) short of the first,
// down to robot_blocked_jump_speed, from which the riders-ahead probe takes over. The
// probe looks straight ahead only, so a heap round a bend or beyond a crest was seen
// when it was too late to stop.
constexpr int robot_down_watch_points = 8;
constexpr float robot_down_decel = 12.0f;
constexpr float robot_down_room = 8.0f;
// Seconds of travel the gap behind a rider ahead holds at least.
constexpr float robot_gap_seconds = 0.7f;
// How much the throttle may rise per tick for an eighth of a second after a grip limit.
constexpr float robot_limit_throttle_rise = 0.125f;
// The skill (lines file) whose robots ride a grip limit without braking.
constexpr int robot_expert_skill = 2;

float clampf(float v, float lo, float hi) {
  if (!(v == v)) return lo > 0 ? lo : hi < 0 ? hi : 0.0f;  // NaN: the value nearest 0
  return v < lo ? lo : v > hi ? hi : v;
}

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

const line_point& point_at(const bike* b, int i) {
  int count = b->robot_line.count;
  i = i < 0 ? 0 : i >= count ? count - 1 : i;
  return robot_points(b)[i];
}

void frame_axes_vector(dBodyID body, const float w[3], float out[3]) {
  dVector3 r;
  dBodyVectorFromWorld(body, w[0], w[1], w[2], r);
  out[0] = (float)r[0];
  out[1] = (float)r[1];
  out[2] = (float)r[2];
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Whether point c lies on the negative side of the ground-plane line a-b, computed as
// straddles_line_xz does.
bool below_line_xz(const float* a, const float* b, const float* c) {
  float ux = b[0] - a[0], uz = b[2] - a[2];
  return ux * (c[2] - a[2]) - uz * (c[0] - a[0]) < 0;
}

// Whether an edge of box p crosses an edge of box q in the ground plane: edges e of p
// and f of q cross when q's corners f and f + 1 lie on either side of e's line and p's
// corners e and e + 1 on either side of f's line (straddles_line_xz both ways). Each
// corner's side of each line is worked out once.
bool boxes_cross(const float p[4][3], const float q[4][3]) {
  bool q_side[4][4], p_side[4][4];  // [edge][corner]
  for (int e = 0; e < 4; e++)
    for (int k = 0; k < 4; k++) {
      q_side[e][k] = below_line_xz(p[e], p[(e + 1) % 4], q[k]);
      p_side[e][k] = below_line_xz(q[e], q[(e + 1) % 4], p[k]);
    }
  for (int e = 0; e < 4; e++)
    for (int f = 0; f < 4; f++)
      if (q_side[e][f] != q_side[e][(f + 1) % 4] && p_side[f][e] != p_side[f][(e + 1) % 4]) return true;
  return false;
}

// How rider_on_line tells a rider down: by `landing` a crashed bike or a lean beyond
// robot_lying_lean (the rule at a jump's landing, where riders ride upright); by `fallen`
// robot_down, so that a rider leaning hard through a turn ahead is not taken for one
// down.
enum class down_test { landing, fallen };

// The first point of the robot's line from `from` to `to` (clamped to the line) that
// passes within 6 ft of another rider who is down, or, when `slow_counts`, slow (below
// 0.6 of the line's speed at that point); -1 when there is none.
int rider_on_line(const bike* b, int from, int to, bool slow_counts, down_test test) {
  int count = b->robot_line.count;
  if (to > count - 1) to = count - 1;
  int first = -1;
  // Riders away from the watched points, and riders neither down nor slower than 0.6
  // of the fastest of them, can block none: most of the field is passed over before its
  // lean is worked out. The box has a foot to spare over the 6 ft so that rounding
  // never drops a rider the exact test would take.
  float fastest = 0, lo_x = 1e30f, hi_x = -1e30f, lo_z = 1e30f, hi_z = -1e30f;
  for (int i = from; i <= to; i++) {
    const line_point& q = point_at(b, i);
    fastest = std::fmax(fastest, std::fabs(q.speed));
    lo_x = std::fmin(lo_x, q.x), hi_x = std::fmax(hi_x, q.x);
    lo_z = std::fmin(lo_z, q.z), hi_z = std::fmax(hi_z, q.z);
  }
  for (int slot = 0; slot < max_riders; slot++) {
    const bike* o = rider_slots[slot];
    if (!o || o == b || !o->bodies[bike_body_frame]) continue;
    dBodyID f = o->bodies[bike_body_frame];
    const dReal* Po = dBodyGetPosition(f);
    if (!((float)Po[0] > lo_x - 7 && (float)Po[0] < hi_x + 7 && (float)Po[2] > lo_z - 7 && (float)Po[2] < hi_z + 7))
      continue;
    const dReal* Vo = dBodyGetLinearVel(f);
    float speed = std::sqrt((float)(Vo[0] * Vo[0] + Vo[1] * Vo[1] + Vo[2] * Vo[2]));
    bool down = o->crash_timer > 0;
    if (!down) {
      float lean = body_lean_angle(f);
      down = test == down_test::landing ? std::fabs(lean) > robot_lying_lean : robot_down(false, lean, speed);
    }
    if (!down && !(slow_counts && speed < 0.6f * fastest)) continue;
    int last = first >= 0 ? first - 1 : to;
    for (int i = from; i <= last; i++) {
      const line_point& q = point_at(b, i);
      float dx = q.x - (float)Po[0], dz = q.z - (float)Po[2];
      if (dx * dx + dz * dz < 36.0f && (down || (slow_counts && speed < 0.6f * std::fabs(q.speed)))) {
        first = i;
        break;
      }
    }
  }
  return first;
}

// The first point past the end of the flight of the jump starting at point `jump`.
int landing_point(const bike* b, int jump) {
  int count = b->robot_line.count;
  int land = jump;
  while (land < count - 1 && point_at(b, land).speed < 0) land++;
  return land;
}

// Whether another rider is down or slow within 6 ft of the robot's line where a jump
// lands (`land`, its first point past the flight): the last airborne point and the five
// after it (about a second and a quarter of the line).
bool landing_blocked(const bike* b, int land) {
  return rider_on_line(b, land - 1, land + 4, true, down_test::landing) >= 0;
}

// Ground-plane length (ft) of the robot's line from point `from` to point `to`.
float line_length(const bike* b, int from, int to) {
  float d = 0;
  for (int k = from; k < to; k++) {
    const line_point& p = point_at(b, k);
    const line_point& q = point_at(b, k + 1);
    d += std::sqrt((q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z));
  }
  return d;
}

}  // namespace

int robot_ride_probe_slot = -1;
robot_ride_probe robot_ride_probe_last;

void robot_travel_basis(const float v[3], robot_basis* out) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(len > 0) || !std::isfinite(len)) {
    out->s[0] = 1, out->s[1] = 0, out->s[2] = 0;
    out->b[0] = 0, out->b[1] = 0, out->b[2] = 1;
    return;
  }
  float u[3] = {v[0] / len, v[1] / len, v[2] / len};
  out->b[0] = -u[0], out->b[1] = -u[1], out->b[2] = -u[2];
  out->s[0] = -u[2], out->s[1] = 0, out->s[2] = u[0];
}

void robot_probe_box(float corners[4][3], const float centre[3], const robot_basis& basis, float side_min,
                     float ahead_min, float side_max, float ahead_max) {
  const float a[4] = {side_min, side_min, side_max, side_max};
  const float c[4] = {ahead_min, ahead_max, ahead_max, ahead_min};
  for (int k = 0; k < 4; k++) {
    corners[k][0] = centre[0] + a[k] * basis.s[0] + c[k] * basis.b[0];
    corners[k][1] = 0;
    corners[k][2] = centre[2] + a[k] * basis.s[2] + c[k] * basis.b[2];
  }
}

float robot_steer_radius(const bike* b, const float aim[3], float rho, const robot_basis& basis) {
  const dReal* P = dBodyGetPosition(b->bodies[bike_body_frame]);
  double d[3] = {aim[0] - P[0], aim[1] - P[1], aim[2] - P[2]};
  double f = -(d[0] * basis.b[0] + d[1] * basis.b[1] + d[2] * basis.b[2]);
  double s = d[0] * basis.s[0] + d[1] * basis.s[1] + d[2] * basis.s[2];
  if (!(f > 0)) return s < 0 ? -10.0f : 10.0f;
  double r = rho;
  double q = 1.0 - std::fabs(r) / std::sqrt(f * f + (r - s) * (r - s));
  double F = f * (1 + 2 * q), S = s - 2 * q * (r - s);
  if (std::fabs(S) < 1e-6) S = S < 0 ? -1e-6 : 1e-6;
  double R = (F * F + S * S) / (2 * S);
  if (!std::isfinite(R)) return s < 0 ? -max_radius : max_radius;
  return (float)(R > max_radius ? max_radius : R < -max_radius ? -max_radius : R);
}

float robot_avoid_speed(bike* b, float rho, const robot_basis& basis, float v, float V, const bike* other) {
  float tau = std::fmin((race_state.tick - race_state.start_tick) * dt, 100.0f);
  // The full gap from the gate drop on, easing to a fifth by 100 s. (With no gap and no
  // margin in the first seconds the field rode into the first corner abreast, each robot
  // holding the speed of the one beside it; holding the gap from the start took a fifth
  // off the falls of the first 40 s.)
  float w = clampf((tau - 120.0f) * -0.01f, 0, 1);
  const dReal* Pr = dBodyGetPosition(b->bodies[bike_body_frame]);
  const dReal* Po = dBodyGetPosition(other->bodies[bike_body_frame]);
  const dReal* Vo = dBodyGetLinearVel(other->bodies[bike_body_frame]);
  float K[3] = {(float)Pr[0] + rho * basis.s[0], (float)Pr[1] + rho * basis.s[1], (float)Pr[2] + rho * basis.s[2]};
  float r[3] = {(float)Po[0] - K[0], (float)Po[1] - K[1], (float)Po[2] - K[2]};
  float vo[3] = {(float)Vo[0], (float)Vo[1], (float)Vo[2]};
  float rr = dot3(r, r);
  float motion[3] = {vo[0], vo[1], vo[2]};
  if (rr > 1e-12f) {
    float along = dot3(vo, r) / rr;
    for (int k = 0; k < 3; k++) motion[k] = vo[k] - along * r[k];
  }
  float u = dot3(motion, basis.b) < 0 ? std::sqrt(dot3(motion, motion)) : 0.0f;
  float dx = (float)(Po[0] - Pr[0]), dy = (float)(Po[1] - Pr[1]), dz = (float)(Po[2] - Pr[2]);
  float X = std::sqrt(dx * dx + dy * dy + dz * dz);
  // At speed the gap is what the robot covers in 0.7 s: a fixed 12 to 20 ft is a third of
  // a second at the tabletops' run-up, and robots ran into riders who slowed in front of
  // them on the take-offs and after the whoops.
  float gap = std::fmax(12.0f + 8.0f * w, robot_gap_seconds * v);
  if (X >= gap) {
    if (u >= V) return V;
    float t2 = (v - u) * 0.2f;
    float closing = (v * t2 - 2.5f * t2 * t2) - (u * t2 + X);
    if (closing <= -gap) return V;
    for (int& id : b->noted_line_ids) id = 0;
    return V + clampf((closing + gap) / 3.0f, 0, 1) * (u - V);
  }
  return std::fmin(V, u * (1.0f - w / 4.0f));
}

const bike* robot_rider_ahead(const bike* b, const float P[3], const robot_basis& basis, float v) {
  float mine[4][3], centre[3] = {P[0], 0, P[2]};
  robot_probe_box(mine, centre, basis, -2.0f, -4.0f - v, 2.0f, 4.0f);
  const bike* nearest = nullptr;
  float nearest_d2 = 1000000.0f;
  for (int slot = 0; slot < max_riders; slot++) {
    const bike* o = rider_slots[slot];
    if (!o || o == b || !o->bodies[bike_body_frame]) continue;
    const dReal* Po = dBodyGetPosition(o->bodies[bike_body_frame]);
    const dReal* Vo = dBodyGetLinearVel(o->bodies[bike_body_frame]);
    float vo[3] = {(float)Vo[0], (float)Vo[1], (float)Vo[2]};
    float so = std::sqrt(dot3(vo, vo));
    robot_basis ob;
    robot_travel_basis(vo, &ob);
    float theirs[4][3], oc[3] = {(float)Po[0], 0, (float)Po[2]};
    robot_probe_box(theirs, oc, ob, -2.0f, -4.0f - so, 2.0f, 4.0f);
    // The boxes overlap when an edge of one crosses an edge of the other. Every pair of
    // edges is tested: comparing only like-numbered edges misses two riders travelling
    // the same way, whose like edges are parallel, so a robot never saw the rider it
    // was running into from behind.
    if (!boxes_cross(mine, theirs)) continue;
    float d[3] = {(float)Po[0] - P[0], (float)Po[1] - P[1], (float)Po[2] - P[2]};
    float back[3] = {-d[0], -d[1], -d[2]};
    if (!(dot3(d, basis.b) < dot3(back, ob.b))) continue;
    float d2 = d[0] * d[0] + d[2] * d[2];
    if (d2 < nearest_d2) {
      nearest_d2 = d2;
      nearest = o;
    }
  }
  return nearest;
}

void robot_speed_control(bike* b, float v, float V) {
  v = finite_or(v, 0.0f);
  V = finite_or(V, 0.0f);
  if (b->rear_contact.depth > 0) {
    float throttle = 0, brake = 0;
    if (v < V - 1)
      throttle = 1;
    else if (v < V)
      throttle = V - v;
    else
      brake = std::fmin(v - V, 1.0f);
    bike_set_throttle(b, b->crash_timer > 0 ? 0.0f : throttle);
    bike_set_front_brake(b, brake);
    bike_set_rear_brake(b, brake);
    if (b->gear > 0) {
      bike_set_clutch(b, 1.0f);
    } else {
      float rpm = b->engine_speed * 9.549296585513721f;
      bike_set_clutch(b, clampf((rpm - (b->model.downshift_rpm - 1000.0f)) / 1000.0f, 0, 1));
    }
    return;
  }
  bike_set_front_brake(b, 0.0f);
  bike_set_rear_brake(b, 0.0f);
  const dReal* fw = dBodyGetPosition(b->bodies[bike_body_front_wheel]);
  const dReal* rw = dBodyGetPosition(b->bodies[bike_body_rear_wheel]);
  float h = (float)(fw[1] - rw[1]);
  const dReal* aw = dBodyGetAngularVel(b->bodies[bike_body_frame]);
  float wv[3] = {(float)aw[0], (float)aw[1], (float)aw[2]}, own[3];
  frame_axes_vector(b->bodies[bike_body_frame], wv, own);
  float w = own[0];
  if ((h < 0 && w < 0) || (h >= 0 && w < -pi / 4)) {
    bike_set_throttle(b, b->crash_timer > 0 ? 0.0f : 1.0f);
    bike_set_clutch(b, 0.125f);
  } else {
    bike_set_throttle(b, 0.0f);
    if (h > 1.0f && w >= -pi / 8) {
      bike_set_clutch(b, 0.0f);
      bike_set_rear_brake(b, 1.0f);
    } else {
      bike_set_clutch(b, 0.125f);
    }
  }
}

void robot_track_flight(bike* b) {
  bool front_down = b->front_contact.depth > 0, rear_down = b->rear_contact.depth > 0;
  if (!front_down && !rear_down) {
    if (++b->robot_air_ticks >= 8) b->robot_flight = 1;
  } else {
    b->robot_air_ticks = 0;
    if (b->robot_flight && front_down && rear_down && ++b->robot_flight > robot_landing_ticks) b->robot_flight = 0;
  }
}

void robot_ride(bike* b) {
  const int T = race_state.tick;
  const float t = T * dt;
  if ((T - b->robot_progress_tick) * dt > 3.0f) {
    b->robot_mode = 3;
    return;
  }
  int count = b->robot_line.count;
  if (count <= 0) return;
  // A bike lying over at walking pace is careful riding's to stand up: driven toward the
  // line's speed it spun on its side in the heap it had fallen into.
  if (robot_lying_over(body_lean_angle(b->bodies[bike_body_frame]), bike_get_speed(b))) {
    b->robot_mode = 3;
    return;
  }
  bike_set_sit_dab(b, 0.0f);

  dBodyID frame = b->bodies[bike_body_frame];
  const dReal* Pd = dBodyGetPosition(frame);
  const dReal* Vd = dBodyGetLinearVel(frame);
  float P[3] = {(float)Pd[0], (float)Pd[1], (float)Pd[2]};
  float vel[3] = {(float)Vd[0], (float)Vd[1], (float)Vd[2]};
  float v = std::sqrt(dot3(vel, vel));
  robot_basis basis;
  robot_travel_basis(vel, &basis);
  float lean = body_lean_angle(frame);
  float mass = b->total_mass > 0 ? b->total_mass : 1.0f;
  float n = finite_or((float)(b->front_contact.feedback.f1[1] + b->rear_contact.feedback.f1[1]) / (mass * 32.0f), 1.0f);
  float k = n - 1 > 1 ? n - 1 : 1.0f;
  // Current turn radius; upright (tan 0) means straight on.
  float tl = std::tan(lean);
  float rho = std::fabs(tl) > 1e-9f ? -v * v / (32.0f * k * tl) : (tl < 0 ? max_radius : -max_radius);
  rho = clampf(rho, -max_radius, max_radius);

  float p = robot_line_progress(b);
  int N = (int)p;
  // 3. Target speed along the line.
  float sN = std::fabs(point_at(b, N).speed), sN1 = std::fabs(point_at(b, N + 1).speed);
  float V = sN + (p - N) * (sN1 - sN);
  const float V_line = V;
  // 4. The next jump.
  int jump = -1;
  float t_jump = 1000000.0f;
  int jend = N + 20 < count ? N + 20 : count;
  for (int i = N < 0 ? 0 : N; i < jend; i++)
    if (point_at(b, i).speed < 0 && point_at(b, i + 1).speed < 0) {
      jump = i;
      break;
    }
  if (jump >= 0) {
    const line_point& q = point_at(b, N);
    float dx = q.x - P[0], dy = q.y - P[1], dz = q.z - P[2];
    t_jump = std::sqrt(dx * dx + dy * dy + dz * dz) / (v > 0.01f ? v : 0.01f) + (jump - N) * 0.25f;
  }
  // 5. Lean gain and lean-rate limit.
  float G = 4.0f, U = pi / k;
  // 6. Riders ahead.
  {
    const bike* nearest = robot_rider_ahead(b, P, basis, v);
    if (nearest) V = robot_avoid_speed(b, rho, basis, v, V, nearest);
    // Held to a standstill behind a rider: feet down, or the bike topples over.
    if (nearest && V < 3.0f && v < 4.0f) bike_set_sit_dab(b, 1.0f);
  }
  // The speed a rider ahead holds the robot to, when it holds it below its line's.
  const float V_behind = V < V_line ? V : 1.0e9f;
  // 7. Aim point.
  float aim[3];
  auto aim_at = [&](float o) {
    int c = (int)std::floor(o);
    const line_point& a = point_at(b, c);
    const line_point& e = point_at(b, c + 1);
    float f = o - c;
    aim[0] = a.x + f * (e.x - a.x);
    aim[1] = a.y + f * (e.y - a.y);
    aim[2] = a.z + f * (e.z - a.z);
  };
  if (b->next_gate == 0) {
    aim_at(p + 4);
  } else {
    int i = N + 1;
    int iend = N + 7 < count ? N + 7 : count;
    for (; i < iend; i++) {
      const line_point& q = point_at(b, i);
      float d[3] = {q.x - P[0], q.y - P[1], q.z - P[2]};
      float ahead = -dot3(d, basis.b);
      if (!(ahead > 0) || std::fabs(dot3(d, basis.s)) > ahead / 8.0f) break;
    }
    int m = i - (N + 1);
    float c = clampf((m - 20) * -0.05882353f, 0, 1);
    G *= c;
    U *= c;
    if (t_jump < 2.0f) {
      float z = clampf((t_jump - 2.0f) * -2.0f, 0, 1);
      const line_point& a = point_at(b, N + 3);
      // Held after a flight with no airborne point left ahead: along the line from here.
      int j = jump >= 0 ? jump : N;
      const line_point& j0 = point_at(b, j);
      const line_point& j3 = point_at(b, j + 3);
      aim[0] = a.x + z * ((P[0] + j3.x - j0.x) - a.x);
      aim[1] = a.y + z * ((P[1] + j3.y - j0.y) - a.y);
      aim[2] = a.z + z * ((P[2] + j3.z - j0.z) - a.z);
    } else {
      aim_at(m < 5 || std::fabs(lean) >= pi / 8 ? p + 2 : p + 3);
    }
  }
  // 8. Turn radius and target lean.
  float R = robot_steer_radius(b, aim, rho, basis);
  float theta = std::atan2(-v * v / R, 32.0f * k);
  // 9. What the ground can hold under the next points and ahead of the front wheel.
  float theta8 = theta;
  const terrain* ter = current_terrain;
  if (ter && ter->heights) {
    auto limit = [&](float x, float z) {
      float nrm[3];
      terrain_normal(ter, x, z, nrm);
      float len = std::sqrt(dot3(nrm, nrm));
      if (!(len > 0)) return;
      for (float& c : nrm) c /= len;
      float own[3];
      frame_axes_vector(frame, nrm, own);
      float phi = std::atan2(own[0], own[1]);
      int tile = terrain_tile_at(ter, x, z);
      float mu = tile >= 0 && tile < max_ground_tiles ? ter->tiles[tile].friction[0] : 1.0f;
      float gamma = std::fmin(std::atan(finite_or(mu, 1.0f)), 1.1780972f);
      theta = clampf(theta, lean - phi - gamma, lean - phi + gamma);
    };
    for (int i = N + 4; i >= N; i--) {
      const line_point& q = point_at(b, i);
      limit(q.x, q.z);
    }
    dBodyID fw = b->bodies[bike_body_front_wheel];
    const dReal* fp = dBodyGetPosition(fw);
    const dReal* fv = dBodyGetLinearVel(fw);
    limit((float)(fp[0] + 0.25 * fv[0]), (float)(fp[2] + 0.25 * fv[2]));
    // A grip limit holds the robot to the speed at which the lean the ground allows holds
    // the turn. Expert robots hold it no lower than the speed they have: the throttle
    // shuts, but only the line's own speeds brake in a turn. Braked at the limit, in the
    // middle of a turn the ground could barely hold, experts fell about twice as often
    // and lost time on every exit. Novices and amateurs still brake to it: held at their speed
    // they ran wide into each other in the rhythm section, and a field of 40 fell half
    // as often again.
    if (theta != theta8) {
      float held = std::sqrt(32.0f * k * std::fabs(R) * std::tan(std::fabs(theta)));
      V = std::fmin(V, lines_file_index == robot_expert_skill ? std::fmax(held, v) : held);
      b->robot_limit_tick = T;
    }
  }
  // 10. Grip of the front tyre.
  const float* pv = b->front_contact.point_velocity;
  float sigma = std::sqrt(pv[0] * pv[0] + pv[1] * pv[1] + pv[2] * pv[2]);
  float a = clampf(1.0f - sigma / 16.0f, 0, 1);
  // 11. Low speed: upright.
  if (v < 7.5f) {
    theta = 0;
    a = 1;
  } else if (v < 10.0f) {
    float e = clampf((v - 7.5f) * 0.4f, 0, 1);
    theta = e * theta;
    a = 1 - e * (1 - a);
  }
  // 12. Jump preparation. A bike in flight, and until both wheels have been down for a
  // quarter of a second after it, is held as if at the jump: the line's airborne points
  // may already lie behind it, and a robot that leaned into the next turn in the air or
  // braked as it landed fell on the landing.
  if (b->robot_flight && b->robot_flight <= robot_landed_ticks) t_jump = 0;
  if (t_jump < 3.0f) {
    float e = clampf((t_jump - 3.0f) * -0.5f, 0, 1);
    a = a + e * (1 - a);
    V = V + e * (std::fmax(sN + 2.0f, v) - V);
    float lim = pi / 2 - 1.3744469f * e;
    theta = clampf(theta, -lim, lim);
    U = U + clampf((t_jump - 3.0f) * -0.33333334f, 0, 1) * (0.3926991f - U);
    // Holding the speed up to a jump never takes the robot into a rider ahead: it ran
    // into slower riders on the run-up of the tabletops, and the two came down together.
    V = std::fmin(V, V_behind);
  }
  // After the landing the target eases from the speed the bike landed with down to the
  // line's over one second. The line's speeds on a landing face are rarely what the bike
  // has there; the full brake that a small overspeed asks for, at once on touchdown, put
  // the robots down in half of all their falls. A rider ahead still holds the robot to
  // its pace: eased back up to its landing speed, the robot ran into the riders it had
  // caught up with after the whoops and the rhythm section, where every hop is a flight.
  if (b->robot_flight > robot_landed_ticks && V < v) {
    float u = (float)(b->robot_flight - robot_landed_ticks) / (float)(robot_landing_ticks - robot_landed_ticks);
    V = std::fmin(v - u * (v - V), V_behind);
  }
  // Touching down, and whenever only one wheel is on the ground, the robot keeps the
  // lean it has: the steering then only damps the roll. Asked for a new lean there, the
  // lean law turned the bars to full lock the moment a wheel touched (one wheel alone
  // swings the frame about it), and the bike was thrown over on the landing.
  bool one_wheel = (b->front_contact.depth > 0) != (b->rear_contact.depth > 0);
  if (one_wheel || (b->robot_flight && b->robot_flight <= robot_landed_ticks)) theta = lean;
  // A rider down or slow where the jump lands, or anywhere from its take-off to five
  // seconds of line ahead, short of where the robot could stop after landing: roll the
  // jump instead of flying into them. Away from jumps, a rider down on the line ahead:
  // slow in time to stop short of them.
  if (jump >= 0 && t_jump < 3.0f) {
    int i = rider_on_line(b, jump, N + robot_jump_watch_points, true, down_test::fallen);
    int land = landing_point(b, jump);
    if (i > land) {
      float u = std::fmax(v, sN);
      float stop = u * u / (2.0f * robot_down_decel) + robot_down_room + robot_touchdown_seconds * u;
      if (line_length(b, land, i) > stop) i = -1;
    }
    if (i >= 0 || landing_blocked(b, land)) V = std::fmin(V, robot_blocked_jump_speed);
  } else if (int i = rider_on_line(b, N, N + robot_down_watch_points, false, down_test::fallen); i >= 0) {
    const line_point& q = point_at(b, i);
    float dx = q.x - P[0], dz = q.z - P[2];
    float room = std::sqrt(dx * dx + dz * dz) - robot_down_room;
    V = std::fmin(V, std::fmax(robot_blocked_jump_speed, std::sqrt(2.0f * robot_down_decel * std::fmax(room, 0.0f))));
  }
  // 13. Lean-rate demand.
  float d = (theta - lean) * G;
  if ((lean >= 0 && d < 0) || (lean < 0 && d >= 0)) U *= 2;
  float r = clampf(d, -U, U);
  // 14. Steering.
  const dReal* aw = dBodyGetAngularVel(frame);
  float awf[3] = {(float)aw[0], (float)aw[1], (float)aw[2]}, own[3];
  frame_axes_vector(frame, awf, own);
  float omega = own[2];
  float x = r - omega;
  float q = 0;
  if (x > 0.125f)
    q = 4.0f * (omega - r + 0.125f);
  else if (x < -0.125f)
    q = 4.0f * (omega - r - 0.125f);
  float h = bike_steer_controller(b, bike_front_slip_angle(b));
  if (b->front_contact.depth > 0) h = h + (q - h) * clampf((sigma - 4.0f) * -0.25f, 0, 1);
  bike_set_steer(b, clampf(finite_or(h, 0.0f), -1, 1));
  if (b->slot == robot_ride_probe_slot) {
    robot_ride_probe& o = robot_ride_probe_last;
    o = {T, v, V_line, V, rho, R, theta8, theta, lean, G, U, r, omega, sigma, b->controls.steer, t_jump, k};
  }
  // 15. Speed.
  robot_speed_control(b, v, finite_or(V, 0.0f));
  // 16. Throttle slew.
  float e = finite_or(a * b->controls.throttle, 0.0f);
  // Within an eighth of a second of a grip limit the throttle rises an eighth per tick:
  // at a 1/32 the robot seldom got back to full throttle on the exits of turns that
  // touched the limit again and again, and an expert lost 0.2 to 0.5 s a lap there.
  if (b->robot_limit_tick * dt + 0.125f > t) {
    e = e < 0 ? 0 : std::fmin(e, b->robot_throttle + robot_limit_throttle_rise);
  } else {
    e = clampf(e, b->robot_throttle - 0.03125f, 1);
  }
  e = finite_or(e, 0.0f);
  // The throttle the slew works from is the one the robot rides with on the ground. The
  // bursts that lift the nose in the air are not kept: carried over the touchdown and
  // let down a 1/32 per tick, every hop in the whoops and the rhythm section drove the
  // bike on a quarter second longer, and it sped up from its line's 26 ft/s to 44 in
  // the whoops and from 40 to 44 in the rhythm section, where it then fell.
  b->robot_throttle = b->rear_contact.depth > 0 ? e : 0.0f;
  bike_set_throttle(b, b->crash_timer > 0 ? 0.0f : clampf(e, 0, 1));
}
