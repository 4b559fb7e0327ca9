// The rider state frame: bike_pack_state writes a bike's state at this tick as the
// 39-byte version 5 frame; bike_unpack_state rebuilds the seven bodies, the crash state
// and the controls that show from a version 5 or version 4 frame. Demos, the network
// client, the state history and the race tick (bikes driven from outside) use them.
//
// Every value is clamped in floating point before it becomes an integer field (NaN
// reads as the range's lower end), and each field is clamped to its own byte range, so
// a value at the top edge never wraps to 0. Frames read back into finite values only.
#include "bike/state_frame.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_physics.h"
#include "bike/rider_pose.h"
#include "game/race.h"
#include "track/terrain.h"

namespace {

constexpr double pi = 3.14159265358979323846;

uint32_t field_max(int n) { return n >= 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1u; }

void put_uint(uint8_t* p, int n, uint32_t u) {
  for (int i = 0; i < n; i++) p[i] = (uint8_t)(u >> (8 * i));
}

uint32_t get_uint(const uint8_t* p, int n) {
  uint32_t u = 0;
  for (int i = 0; i < n; i++) u |= (uint32_t)p[i] << (8 * i);
  return u;
}

// floor((clamp(v, lo, hi) - lo) / (hi - lo) * (256^n - 1)), kept within the field.
void put_range(uint8_t* p, int n, double v, double lo, double hi) {
  if (!(v >= lo)) v = lo;  // NaN too
  if (v > hi) v = hi;
  double span = hi - lo;
  double fraction = span > 0.0 ? (v - lo) / span : 0.0;
  double scaled = std::floor(fraction * (double)field_max(n));
  if (!(scaled >= 0.0)) scaled = 0.0;
  if (scaled > (double)field_max(n)) scaled = (double)field_max(n);
  put_uint(p, n, (uint32_t)scaled);
}

// The read-back fraction in double precision, for placing bodies.
double get_fraction(const uint8_t* p, int n) { return (double)get_uint(p, n) / (double)field_max(n); }

// The terrain square that positions are packed over: side W and lowest height. Without
// a loaded terrain a 2048-ft square from height 0 stands in, so nothing divides by 0.
void terrain_extent(double* side, double* ymin) {
  const terrain* t = current_terrain;
  double w = t ? t->world_size : 0.0;
  double y = t ? t->min_height : 0.0;
  if (!(w > 0.0) || !std::isfinite(w)) {
    w = 2048.0;
    y = 0.0;
  }
  if (!std::isfinite(y)) y = 0.0;
  *side = w;
  *ymin = y;
}

void body_position(dBodyID body, double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  if (!body) return;
  const dReal* p = dBodyGetPosition(body);
  for (int i = 0; i < 3; i++) out[i] = p[i];
}

void body_quaternion(dBodyID body, dQuaternion out) {
  out[0] = 1.0;
  out[1] = out[2] = out[3] = 0.0;
  if (body) {
    const dReal* q = dBodyGetQuaternion(body);
    for (int i = 0; i < 4; i++) out[i] = q[i];
  }
}

double hinge_angle(dJointID j) { return j ? dJointGetHingeAngle(j) : 0.0; }

void put_quaternion(uint8_t* p, const dQuaternion q) {
  for (int i = 0; i < 4; i++) put_range(p + 2 * i, 2, q[i], -1.0, 1.0);
}

// Decoded components 2 × fraction − 1, normalised (they are never all 0).
void get_quaternion(const uint8_t* p, dQuaternion q) {
  double sum = 0.0;
  for (int i = 0; i < 4; i++) {
    q[i] = 2.0 * get_fraction(p + 2 * i, 2) - 1.0;
    sum += q[i] * q[i];
  }
  double len = std::sqrt(sum);
  for (int i = 0; i < 4; i++) q[i] /= len;
}

uint8_t pack_state_byte(const bike* b) {
  if (b->crash_timer > 0) {
    long long t = b->crash_timer;
    long long count = (15 * t - 15) / 127;
    if (count > 15) count = 15;
    return (uint8_t)(rider_state_crash_mark | (count << 4));
  }
  int gear = b->gear;
  if (gear < 0) gear = 0;
  if (gear > 6) gear = 6;
  int dab = b->controls.dab_amount > 0.0f ? 1 : 0;
  float t15 = b->controls.throttle * 15.0f;
  int throttle = 0;
  if (t15 >= 15.0f)
    throttle = 15;
  else if (t15 > 0.0f)
    throttle = (int)t15;  // whole part; NaN and negatives stay 0
  return (uint8_t)(gear | (dab << 3) | (throttle << 4));
}

// A pose: the rotation as a quaternion and matrix, and the position.
struct pose {
  dQuaternion q;
  dMatrix3 R;
  double p[3];
};

void pose_set(pose* out, const dQuaternion q, const double p[3]) {
  for (int i = 0; i < 4; i++) out->q[i] = q[i];
  dQtoR(out->q, out->R);
  for (int i = 0; i < 3; i++) out->p[i] = p[i];
}

// The world point of a pose's body point v.
void pose_point(const pose* o, const double v[3], double out[3]) {
  for (int i = 0; i < 3; i++)
    out[i] = o->p[i] + o->R[4 * i] * v[0] + o->R[4 * i + 1] * v[1] + o->R[4 * i + 2] * v[2];
}

// The pose's rotation followed, in its own coordinates, by angle about axis.
void pose_turned(const pose* parent, const double axis[3], double angle, dQuaternion out) {
  dQuaternion r;
  dQFromAxisAndAngle(r, axis[0], axis[1], axis[2], angle);
  dQMultiply0(out, parent->q, r);
}

void diff3(const float a[3], const float b[3], double out[3]) {
  for (int i = 0; i < 3; i++) out[i] = (double)a[i] - (double)b[i];
}

void place(dBodyID body, const pose* o) {
  dBodySetPosition(body, o->p[0], o->p[1], o->p[2]);
  dBodySetQuaternion(body, o->q);
}

// The rotation vector (axis × angle, angle 0..pi) that turns from to to, in world axes.
void rotation_vector(const dQuaternion from, const dQuaternion to, double out[3]) {
  dQuaternion d;
  dQMultiply2(d, to, from);  // to × conj(from)
  if (d[0] < 0.0)
    for (int i = 0; i < 4; i++) d[i] = -d[i];
  double s = std::sqrt(d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
  out[0] = out[1] = out[2] = 0.0;
  if (!(s > 1e-300)) return;
  double angle = 2.0 * std::atan2(s, d[0]);
  for (int i = 0; i < 3; i++) out[i] = d[i + 1] / s * angle;
}

// The rider put back at his rest point on the frame with the frame's rotation and the
// mount attached again (dJointAttach re-reads the poses).
void reseat_rider(bike* b) {
  dBodyID frame = b->bodies[bike_body_frame], rider = b->bodies[bike_body_rider];
  dVector3 rest;
  dBodyGetRelPointPos(frame, (double)b->model.rider_centre[0] - b->model.frame_centre[0],
                      (double)b->model.rider_centre[1] - b->model.frame_centre[1],
                      (double)b->model.rider_centre[2] - b->model.frame_centre[2], rest);
  dBodySetPosition(rider, rest[0], rest[1], rest[2]);
  dBodySetRotation(rider, dBodyGetRotation(frame));
  if (b->joints[bike_joint_rider_mount]) dJointAttach(b->joints[bike_joint_rider_mount], rider, frame);
}

}  // namespace

float state_field_read(const uint8_t* p, int n) { return (float)get_uint(p, n) / (float)field_max(n); }

void state_field_write(uint8_t* p, int n, float fraction) {
  if (!(fraction >= 0.0f)) fraction = 0.0f;  // NaN too
  if (fraction > 1.0f) fraction = 1.0f;
  float scaled = std::floor(fraction * (float)field_max(n));
  uint32_t u = scaled >= (float)field_max(n) ? field_max(n) : (uint32_t)scaled;
  put_uint(p, n, u);
}

void bike_pack_state(const bike* b, uint8_t out[rider_state_frame_size]) {
  memset(out, 0, rider_state_frame_size);
  if (!b) return;
  double w, ymin;
  terrain_extent(&w, &ymin);

  double frame_pos[3], rider_pos[3];
  dQuaternion q;
  body_position(b->bodies[bike_body_frame], frame_pos);
  put_range(out + 0, 3, frame_pos[0], 0.0, w);
  put_range(out + 3, 3, frame_pos[1], ymin, ymin + w);
  put_range(out + 6, 3, frame_pos[2], 0.0, w);
  body_quaternion(b->bodies[bike_body_frame], q);
  put_quaternion(out + 9, q);

  put_range(out + 17, 1, hinge_angle(b->joints[bike_joint_steering]), -pi / 4, pi / 4);
  double ts = b->model.swingarm_travel, tf = b->model.fork_travel;
  put_range(out + 18, 1, hinge_angle(b->joints[bike_joint_swingarm_pivot]), -ts, 0.0);
  dJointID slider = b->joints[bike_joint_fork_slider];
  put_range(out + 19, 1, slider ? dJointGetSliderPosition(slider) : 0.0, -tf, 0.0);

  body_position(b->bodies[bike_body_rider], rider_pos);
  for (int i = 0; i < 3; i++) put_range(out + 20 + 2 * i, 2, rider_pos[i] - frame_pos[i], -16.0, 16.0);
  body_quaternion(b->bodies[bike_body_rider], q);
  put_quaternion(out + 26, q);

  put_range(out + 34, 1, hinge_angle(b->joints[bike_joint_front_axle]), -pi, pi);
  put_range(out + 35, 1, hinge_angle(b->joints[bike_joint_rear_axle]), -pi, pi);
  out[36] = pack_state_byte(b);
  put_range(out + 37, 2, (double)b->engine_speed * 60.0 / (2.0 * pi), 0.0, 32768.0);
}

int bike_unpack_state(bike* b, const uint8_t* frame, int length, int version, int steps) {
  if (!b || !frame) return 0;
  if (!((version == 5 && length == rider_state_frame_size) ||
        (version == 4 && length == rider_state_frame_v4_size)))
    return 0;
  for (dBodyID body : b->bodies)
    if (!body) return 0;
  if (steps < 0) steps = 0;
  const int tick = race_state.tick;
  const bike_model* m = &b->model;

  // 1. Orientations before the update, for the angular velocities.
  dQuaternion before[bike_body_count];
  for (int i = 0; i < bike_body_count; i++) body_quaternion(b->bodies[i], before[i]);

  // 2. The frame.
  double w, ymin;
  terrain_extent(&w, &ymin);
  double p[3] = {w * get_fraction(frame + 0, 3), ymin + w * get_fraction(frame + 3, 3),
                 w * get_fraction(frame + 6, 3)};
  dQuaternion q;
  get_quaternion(frame + 9, q);
  pose fr;
  pose_set(&fr, q, p);

  // 3. The other bodies by forward kinematics from the rest geometry, each joint turned
  // (or slid) by its decoded value so that it reads that value back.
  const double steer = get_fraction(frame + 17, 1) * (pi / 2) - pi / 4;
  const double pivot_angle = m->swingarm_travel * get_fraction(frame + 18, 1) - m->swingarm_travel;
  const double slide = m->fork_travel * get_fraction(frame + 19, 1) - m->fork_travel;
  const uint8_t* tail = version == 5 ? frame + 34 : frame + 21;
  const double front_axle = 2 * pi * get_fraction(tail + 0, 1) - pi;
  const double rear_axle = 2 * pi * get_fraction(tail + 1, 1) - pi;
  const uint8_t state = tail[2];
  const double rpm = 32768.0 * get_fraction(tail + 3, 2);

  const double unit_x[3] = {1, 0, 0}, minus_x[3] = {-1, 0, 0};
  double fork_axis[3];
  diff3(m->upper_fork_centre, m->lower_fork_centre, fork_axis);
  double fork_len = std::sqrt(fork_axis[0] * fork_axis[0] + fork_axis[1] * fork_axis[1] +
                              fork_axis[2] * fork_axis[2]);
  if (!(fork_len > 0.0)) {
    fork_axis[0] = fork_axis[2] = 0.0;
    fork_axis[1] = fork_len = 1.0;
  }
  for (double& c : fork_axis) c /= fork_len;

  double v[3], at[3];
  pose uf, sa, lf, fw, rw, rd;
  // Upper fork: turned about the fork axis, its centre fixed on the frame.
  pose_turned(&fr, fork_axis, steer, q);
  diff3(m->upper_fork_centre, m->frame_centre, v);
  pose_point(&fr, v, at);
  pose_set(&uf, q, at);
  // Swingarm: turned about x through the pivot.
  pose_turned(&fr, unit_x, pivot_angle, q);
  {
    dQuaternion r;
    dMatrix3 R;
    dQFromAxisAndAngle(r, 1, 0, 0, pivot_angle);
    dQtoR(r, R);
    double arm[3];
    diff3(m->swingarm_centre, m->swingarm_pivot, arm);
    for (int i = 0; i < 3; i++)
      v[i] = (double)m->swingarm_pivot[i] + R[4 * i] * arm[0] + R[4 * i + 1] * arm[1] +
             R[4 * i + 2] * arm[2] - m->frame_centre[i];
  }
  pose_point(&fr, v, at);
  pose_set(&sa, q, at);
  // Lower fork: the upper fork's rotation, slid along the fork axis. The slider reads
  // the upper fork's travel along the axis relative to the lower one, so a compressed
  // fork (negative position) has the lower fork moved up the axis by -position.
  diff3(m->lower_fork_centre, m->upper_fork_centre, v);
  for (int i = 0; i < 3; i++) v[i] -= slide * fork_axis[i];
  pose_point(&uf, v, at);
  pose_set(&lf, uf.q, at);
  // Wheels: turned about -x on their axles.
  pose_turned(&lf, minus_x, front_axle, q);
  diff3(m->front_wheel_centre, m->lower_fork_centre, v);
  pose_point(&lf, v, at);
  pose_set(&fw, q, at);
  pose_turned(&sa, minus_x, rear_axle, q);
  diff3(m->rear_wheel_centre, m->swingarm_centre, v);
  pose_point(&sa, v, at);
  pose_set(&rw, q, at);
  // Rider.
  if (version == 5) {
    for (int i = 0; i < 3; i++) at[i] = fr.p[i] + 32.0 * get_fraction(frame + 20 + 2 * i, 2) - 16.0;
    get_quaternion(frame + 26, q);
    pose_set(&rd, q, at);
  } else {
    double dir[3];
    for (int i = 0; i < 3; i++) dir[i] = m->rider_slide_direction[i];
    double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (len > 0.0)
      for (double& c : dir) c /= len;
    double offset = m->rider_slide_range[0] +
                    get_fraction(frame + 20, 1) * ((double)m->rider_slide_range[1] - m->rider_slide_range[0]);
    diff3(m->rider_centre, m->frame_centre, v);
    for (int i = 0; i < 3; i++) v[i] += offset * dir[i];
    pose_point(&fr, v, at);
    pose_set(&rd, fr.q, at);
  }
  place(b->bodies[bike_body_frame], &fr);
  place(b->bodies[bike_body_upper_fork], &uf);
  place(b->bodies[bike_body_swingarm], &sa);
  place(b->bodies[bike_body_lower_fork], &lf);
  place(b->bodies[bike_body_front_wheel], &fw);
  place(b->bodies[bike_body_rear_wheel], &rw);
  place(b->bodies[bike_body_rider], &rd);

  // 4, 5. Crash state, gear, throttle and dab.
  int dab;
  if ((state & 7) == rider_state_crash_mark) {
    if (b->crash_timer == 0) {
      dBodyID rider = b->bodies[bike_body_rider];
      float feet[2][3];
      rider_feet_positions(b, feet[0], feet[1], nullptr, nullptr);
      for (int k = 0; k < 2; k++) {
        dVector3 vel;
        dBodyGetPointVel(rider, feet[k][0], feet[k][1], feet[k][2], vel);
        for (int i = 0; i < 3; i++) {
          b->loose_feet[k].position[i] = feet[k][i];
          b->loose_feet[k].velocity[i] = (float)vel[i];
        }
      }
    }
    if (b->joints[bike_joint_rider_mount]) dJointAttach(b->joints[bike_joint_rider_mount], nullptr, nullptr);
    b->controls.throttle = 0.0f;
    b->crash_timer = ((state >> 4) * 127) / 15 + 1;
    dab = 1;
  } else {
    if (b->crash_timer > 0) {
      reseat_rider(b);
      place(b->bodies[bike_body_rider], &rd);
    }
    b->crash_timer = 0;
    int gear = state & 7;
    if (gear > bike_max_gear) gear = bike_max_gear;
    while (gear > 0 && !(m->gear_ratios[gear] > 0.0f)) gear--;
    b->gear = gear;
    b->controls.throttle = (float)(state >> 4) / 15.0f;
    dab = (state >> 3) & 1;
  }

  // 6. The loose feet, and the dab.
  bike_step_loose_feet(b);
  if (dab) {
    float d = b->controls.dab_amount + 8.0f / 128.0f;
    b->controls.dab_amount = d > 1.0f ? 1.0f : d;
  }

  // 7. Engine speed.
  b->engine_speed = (float)(rpm * 2.0 * pi / 60.0);

  // 8, 9. Velocities over the ticks since the last frame, and the new cached positions.
  for (int i = 0; i < bike_body_count; i++) {
    dBodyID body = b->bodies[i];
    const dReal* np = dBodyGetPosition(body);
    if (steps > 0 && tick > 0) {
      double scale = 128.0 / steps;
      dBodySetLinearVel(body, (np[0] - b->cached_positions[i][0]) * scale,
                        (np[1] - b->cached_positions[i][1]) * scale,
                        (np[2] - b->cached_positions[i][2]) * scale);
      double rv[3];
      rotation_vector(before[i], dBodyGetQuaternion(body), rv);
      dBodySetAngularVel(body, rv[0] * scale, rv[1] * scale, rv[2] * scale);
    }
    for (int k = 0; k < 3; k++) b->cached_positions[i][k] = (float)np[k];
  }
  return 1;
}
