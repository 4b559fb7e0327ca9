// Steering, balance and dab of a bike, inside its force step: the steering torque of
// the normal and arcade models, steering damping, the cancelling of the bike's own
// joint forces, the dab with its upright push and the fallen-bike turn toward the race
// line. The robot driver also uses the slip angle and the steering controller.
#include "bike/steering.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/body_util.h"
#include "bike/contact_terrain.h"
#include "bike/physics_math.h"
#include "game/physics.h"
#include "game/race.h"
#include "robots/line_query.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

using namespace bike_math;

namespace {

// Turns a bike's controls, wheel contacts, speed and lean into torques and forces on its ODE
// bodies for one physics tick. bike_steer_torque_step picks a model; both end in
// bike_apply_steer_torque, which twists front wheel and frame against each other, and the arcade
// model adds a motor that rolls the frame directly. bike_lean_range supplies the normal model's
// target lean and the lean limit of the dab's push. landing_damping and dab_amount carry over from
// tick to tick, while blame_timer and crash_timer are just read and switch parts off, weaken or
// reverse them.
constexpr float pi = 3.14159265358979324f;
constexpr float two_pi = 6.28318530717958648f;

bool touching(const wheel_contact& w) { return w.depth > 0.0f; }

// The fork axis (lower toward upper fork centre), unit, in frame coordinates.
void fork_axis(const bike* b, float k[3]) {
  // Taken from the model, not from a body's pose, so the result is in frame coordinates and
  // bike_apply_steer_torque still has to rotate it into the world.
  sub3(k, b->model.upper_fork_centre, b->model.lower_fork_centre);
  const float up[3] = {0.0f, 1.0f, 0.0f};
  normalise3(k, up);
}

// Roll rate: the frame's angular velocity about its own z axis.
float roll_rate(const bike* b) {
  dBodyID frame = b->bodies[bike_body_frame];
  float w[3], z[3];
  body_angular_velocity(frame, w);
  body_vector(frame, 0.0f, 0.0f, 1.0f, z);
  return dot3(w, z);
}

// A one-axis angular motor of the frame against the world, for this tick only.
void frame_motor(bike* b, const float axis[3], float velocity, float fmax) {
  // A NaN or infinity in a motor would spread through the solver to the joined bodies, so such a
  // request makes no joint.
  if (!std::isfinite(velocity) || !std::isfinite(fmax) || !contact_group) return;
  dJointID m = dJointCreateAMotor(physics_world, contact_group);
  dJointAttach(m, b->bodies[bike_body_frame], nullptr);
  dJointSetAMotorMode(m, dAMotorUser);
  dJointSetAMotorNumAxes(m, 1);
  // Mode 0 takes the axis in world coordinates, so a body's own axis must be rotated before it is
  // passed in.
  dJointSetAMotorAxis(m, 0, 0, axis[0], axis[1], axis[2]);
  dJointSetAMotorParam(m, dParamVel, velocity);
  dJointSetAMotorParam(m, dParamFMax, fmax);
}

void add_torque(dBodyID body, const float t[3]) {
  if (finite3(t)) dBodyAddTorque(body, t[0], t[1], t[2]);
}

void arcade_model(bike* b) {
  dBodyID frame = b->bodies[bike_body_frame];
  float g = clampf((b->roll_damping - 40.0f) * 0.025f, 0.0f, 1.0f);
  float lean = body_lean_angle(frame);
  float target = -pi / 4.0f * b->controls.steer;
  float e = lean - target;
  float axis[3];
  body_vector(frame, 0.0f, 0.0f, 1.0f, axis);
  // Within 1/16 rad of the target the roll speed shrinks with the error, so the motor settles
  // instead of swinging past: an error of 1/32 rad halves it.
  float rate = 16.0f * fabsf(e);
  frame_motor(b, axis, signf(target - lean) * (1.5f - 0.5f * g) * (rate < 1.0f ? rate : 1.0f), 1000.0f);
  bike_apply_steer_torque(
      b, b->steering_strength * bike_steer_controller(b, bike_front_slip_angle(b) - 0.5f * b->controls.steer));
  dVector3 v;
  // The drag acts 20 ft along the frame's z axis, so besides slowing the bike it resists that far
  // point swinging round.
  dBodyGetRelPointVel(frame, 0, 0, 20, v);
  if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
    dBodyAddForceAtRelPos(frame, -0.25 * v[0], -0.25 * v[1], -0.25 * v[2], 0, 0, 20);
}

void normal_model(bike* b) {
  dBodyID frame = b->bodies[bike_body_frame];
  float steer = b->controls.steer;
  float X = b->steering_strength * steer * b->direct_steering;
  float lean = body_lean_angle(frame);
  float wz = roll_rate(b);
  float V = bike_get_speed(b);
  float t;
  float axle_rate = (float)dJointGetHingeAngleRate(b->joints[bike_joint_front_axle]);
  // With the wheel off the ground, or turning at pi/4 rad/s or less, a spring that centres the
  // steering replaces the levelling and damping below, and landing_damping is re-armed for the
  // next touchdown.
  if (!touching(b->front_contact) || fabsf(axle_rate) <= pi / 4.0f) {
    b->landing_damping = b->land_damping_factor;
    t = -50.0f * (float)dJointGetHingeAngle(b->joints[bike_joint_steering]);
  } else {
    float d = wz * b->roll_damping * b->landing_damping;
    if (b->landing_damping > 1.0f) {
      if (b->land_damping_falloff == 0.0f) {
        b->landing_damping = 1.0f;
      } else {
        // The extra damping fades linearly over 128 * land_damping_falloff ticks: factor 3 and
        // falloff 0.5 take off 2/64 a tick and reach 1 after 64. A falloff of 0 would divide by
        // zero, hence the case above.
        float next = b->landing_damping - (b->land_damping_factor - 1.0f) / (128.0f * b->land_damping_falloff);
        b->landing_damping = next > 1.0f ? next : 1.0f;
      }
    }
    // Scales levelling and damping at low speed: a slow_damping_factor of 0.4 at half of
    // slow_damping_speed gives 0.4 + 0.5 * 0.6 = 0.7.
    float m = 1.0f;
    if (V < b->slow_damping_speed)
      m = b->slow_damping_factor + clampf(V / b->slow_damping_speed, 0.0f, 1.0f) * (1.0f - b->slow_damping_factor);
    d *= m;
    // Roll rate and lean of the same sign mean the bike is still falling over; past the limit
    // angle the damping grows with the excess.
    if (signf(wz) == signf(lean) && wz != 0.0f && fabsf(lean) > b->roll_limit_angle)
      d *= 1.0f + (fabsf(lean) - b->roll_limit_angle) * b->roll_limit_factor;
    t = lean * b->leveling * m + d;
    if (b->direct_steering < 1.0f) {
      // The wanted roll rate, from the gap between the steer's target lean and the present one.
      // Leaning further is capped at 225 degrees per second, coming back at 562.5.
      float r = 2.5f * (-steer * bike_lean_range(b, V, 4) - lean);
      bool away = (r >= 0.0f) == (lean >= 0.0f);
      float cap = away ? 5.0f * pi / 4.0f : 25.0f * pi / 8.0f;
      r = clampf(r, -cap, cap);
      // A roll rate within 1/8 rad/s of the wanted one gives y = 0, and the push grows from there
      // without a step: r = 1 and wz = 0.75 give x = 0.125 and y = 4 * (0.75 - 1 + 0.125) = -0.5.
      float x = clampf(r - wz, -0.125f, 0.125f);
      float y = clampf(4.0f * (wz - r + x), -1.0f, 1.0f);
      X = b->steering_strength * y * (1.0f - b->direct_steering) + b->direct_steering * X;
    }
  }
  float blame = b->blame_timer;
  // Above 192 the torque t is turned round, fully at 256 and by half at 224. Below, it returns
  // under a cap of 0 at 192 and 100 at 96. Both sides meet at zero, so t does not jump, and the
  // rider's part X is left alone.
  if (blame > 192.0f) {
    t = -t * clampf((blame - 192.0f) / 64.0f, 0.0f, 1.0f);
  } else if (blame > 0.0f) {
    float cap = 200.0f * clampf(1.0f - blame / 192.0f, 0.0f, 1.0f);
    t = clampf(t, -cap, cap);
  }
  float T = clampf(1.5f * (t + X), -b->max_steering_force, b->max_steering_force);
  bike_apply_steer_torque(b, T);
}

bool track_has_gates() { return checkpoint_count > 0 && lap_sequence != nullptr; }

// Stored section of a line section number: the normal-lap sections repeat.
int wrap_section(int s) {
  // With three first-lap sections and four normal ones, section 9 is stored at 3 + (9 - 3) % 4 =
  // 5. Without a normal lap the number passes through, which also avoids a modulo by zero.
  int F = first_lap_sections, N = normal_lap_sections;
  if (s < F || N <= 0) return s;
  return F + (s - F) % N;
}

void next_checkpoint_centre(const bike* b, float out[3]) {
  // The bike's own position is the answer of the early returns below, so out is filled whatever
  // the gate data holds.
  body_position(b->bodies[bike_body_frame], out);
  if (!track_has_gates()) return;
  int p = b->next_gate;
  if (p < 0) p = 0;
  int index;
  // Five first-lap entries and four normal ones put gate 11 at 5 + 6 % 4 = 7; without a normal
  // lap, later gates stay at the last first-lap entry.
  if (p < first_lap_all || normal_lap_all <= 0) index = p < first_lap_all ? p : first_lap_all - 1;
  else index = first_lap_all + (p - first_lap_all) % normal_lap_all;
  if (index < 0 || index >= first_lap_all + normal_lap_all) return;
  int e = lap_sequence[index];
  if (e >= gate_no_section_flag) e -= gate_no_section_flag;
  if (e < 0 || e >= checkpoint_count) return;
  set3(out, checkpoints[e].x, checkpoints[e].y, checkpoints[e].z);
}

}  // namespace

void bike_apply_steer_torque(bike* b, float t) {
  if (!std::isfinite(t)) return;
  float k[3], kw[3];
  fork_axis(b, k);
  body_vector(b->bodies[bike_body_frame], k[0], k[1], k[2], kw);
  float tk[3];
  scale3(tk, kw, t);
  add_torque(b->bodies[bike_body_front_wheel], tk);
  // Equal and opposite torques leave the bike's total angular momentum unchanged, so steering in
  // the air cannot spin the bike as a whole.
  scale3(tk, tk, -1.0f);
  add_torque(b->bodies[bike_body_frame], tk);
}

float bike_front_slip_angle(const bike* b) {
  float v[3];
  body_velocity(b->bodies[bike_body_front_wheel], v);
  if (!(dot3(v, v) > 1.0f)) return 0.0f;  // 1 ft/s or less (and NaN)
  dVector3 local;
  dBodyVectorFromWorld(b->bodies[bike_body_upper_fork], v[0], v[1], v[2], local);
  float k[3];
  fork_axis(b, k);
  float lateral = (float)local[0];
  // The direction (0, k[2], -k[1]) is square to the fork axis, so motion along the fork drops out
  // of the forward speed; with an upright axis it is plain -z. Equal forward and +x speeds give an
  // angle of -pi/4.
  float forward = (float)(local[1] * k[2] - local[2] * k[1]);
  float a = -atan2f(lateral, forward);
  return std::isfinite(a) ? a : 0.0f;
}

float bike_steer_controller(const bike* b, float target_angle) {
  float theta = (float)dJointGetHingeAngle(b->joints[bike_joint_steering]);
  float omega = (float)dJointGetHingeAngleRate(b->joints[bike_joint_steering]);
  // The clamp limits the wanted steering rate to 8 * (0.25 - 1/32) = 1.75 rad/s however far off
  // the target is.
  float e = clampf(target_angle - theta, -0.25f, 0.25f);
  const float band = 1.0f / 32.0f;
  // Subtracting the band, not just zeroing inside it, lets the output start from 0 at its edge.
  // Target 0.1 with angle and rate 0 gives e1 = 0.06875, s = 0.55 and an output of about 0.275.
  float e1 = e > band ? e - band : (e < -band ? e + band : 0.0f);
  float s = 8.0f * e1 - omega;
  const float deadband = 1.0f / 2400.0f;
  float s1 = fabsf(s) <= deadband ? 0.0f : s - signf(s) * deadband;
  return clampf(0.5f * s1, -2.0f / 3.0f, 2.0f / 3.0f);
}

float bike_lean_range(const bike* b, float V, int exponent) {
  float md = b->max_dab_speed, rla = b->roll_limit_angle;
  if (!(V > 0.0f)) return 0.0f;
  if (V >= md) return two_pi;
  if (V <= 15.0f) {
    // The exponent sets how soon the range opens: at a quarter of max_dab_speed f is 0.9375, so
    // exponent 4 gives 0.23 of the roll limit and exponent 32 gives 0.87.
    float f = 1.0f - clampf(V * V / (md * md), 0.0f, 1.0f);
    return rla * (1.0f - powf(f, (float)exponent));
  }
  float span = md * md - 225.0f;
  float u = span > 0.0f ? clampf((V * V - 225.0f) / span, 0.0f, 1.0f) : 1.0f;
  return rla + u * (two_pi - rla);
}

void bike_steer_torque_step(bike* b) {
  if (b->flags & bike_flag_arcade_physics) arcade_model(b);
  else if (b->crash_timer <= 0) normal_model(b);
}

// Damps the front wheel's turning relative to the frame, everything but its spin. The
// frame's own rotation is taken out first: damped absolutely, a steady turn's yaw and
// roll rates would steer the front out of every lean and tip the bike over.
void bike_steering_damping(bike* b) {
  dBodyID wheel = b->bodies[bike_body_front_wheel];
  float w[3], wf[3], a[3], tau[3];
  body_angular_velocity(wheel, w);
  body_angular_velocity(b->bodies[bike_body_frame], wf);
  sub3(w, w, wf);
  body_vector(wheel, 1.0f, 0.0f, 0.0f, a);
  // Leaves the negative of the part of w that is not spin about the axle: with the axle along x, w
  // = (30, 2, 0) becomes (0, -2, 0).
  scale3(tau, a, dot3(a, w));
  sub3(tau, tau, w);
  scale3(tau, tau, b->steering_damping);
  add_torque(wheel, tau);
  scale3(tau, tau, -1.0f);
  add_torque(b->bodies[bike_body_frame], tau);
}

void bike_cancel_rider_forces(bike* b) {
  if (race_state.tick <= 1 || b->crash_timer > 0) return;
  float pf[3];
  body_position(b->bodies[bike_body_frame], pf);
  float F[3] = {0, 0, 0}, M[3] = {0, 0, 0};
  for (int i = 0; i < bike_joint_count; i++) {
    dJointID j = b->joints[i];
    dBodyID b1 = dJointGetBody(j, 0), b2 = dJointGetBody(j, 1);
    // Nothing has been applied yet, so a joint lacking a body drops the whole correction instead
    // of leaving a partial sum.
    if (!b1 || !b2) return;
    const dJointFeedback& fb = b->joint_feedback[i];
    float f1[3], f2[3], t1[3], t2[3], p1[3], p2[3], r[3], c[3];
    from_ode(f1, fb.f1);
    from_ode(f2, fb.f2);
    from_ode(t1, fb.t1);
    from_ode(t2, fb.t2);
    body_position(b1, p1);
    body_position(b2, p2);
    add3(F, F, f1);
    add3(F, F, f2);
    add3(M, M, t1);
    add3(M, M, t2);
    // Feedback torques are about each body's own centre; r x f carries the forces' moments over to
    // the frame's position, where the total is applied.
    sub3(r, p1, pf);
    cross3(c, r, f1);
    add3(M, M, c);
    sub3(r, p2, pf);
    cross3(c, r, f2);
    add3(M, M, c);
  }
  if (!finite3(F) || !finite3(M)) return;
  dBodyID frame = b->bodies[bike_body_frame];
  dBodyAddForce(frame, -F[0], -F[1], -F[2]);
  dBodyAddTorque(frame, -M[0], -M[1], -M[2]);
}

void bike_dab_step(bike* b) {
  bike_controls& c = b->controls;
  if (b->crash_timer > 0) {
    // The foot goes out by 1/16 a tick, 16 ticks from 0 to 1; in a crash neither speed nor input
    // is asked.
    c.dab_amount = c.dab_amount + 8.0f / 128.0f < 1.0f ? c.dab_amount + 8.0f / 128.0f : 1.0f;
    return;
  }
  if (c.sit_dab == 0.0f) return;
  dBodyID frame = b->bodies[bike_body_frame];
  if (!touching(b->front_contact)) {
    float centre[3], point[3], normal[3], depth = 0.0f;
    body_position(b->bodies[bike_body_rider], centre);
    if (!sphere_terrain_contact(current_terrain, centre, 1.0f + b->model.rider_centre[1], point, normal, &depth))
      return;
  }
  float h = b->max_dab_speed;
  if (b->blame_timer <= -512.0f && h < 75.0f) h = 75.0f;
  float V = bike_get_speed(b);
  if (!(V <= h)) return;
  float lean = body_lean_angle(frame);
  // Faster than 15 ft/s the foot goes down only in a lean of 33.75 degrees or more with both
  // wheels on the ground.
  if (V > 15.0f && !(touching(b->front_contact) && touching(b->rear_contact) && fabsf(lean) >= 0.5890486f)) return;
  c.dab_amount = c.dab_amount + 8.0f / 128.0f < 1.0f ? c.dab_amount + 8.0f / 128.0f : 1.0f;
  if ((b->flags & bike_flag_arcade_physics) || b->blame_timer > 0.0f) return;

  float wz = roll_rate(b);
  bool dab_when_stopped = (b->flags & bike_flag_dab_when_stopped) != 0;

  // Fallen-bike turn toward the race line.
  if (V < 5.0f && fabsf(lean) > pi / 8.0f && fabsf(lean) < 1.0995574f && dab_when_stopped && c.back_up <= 0.125f &&
      track_has_gates() && b->next_gate > 0 && !bike_check_finished(b)) {
    float P[3], target[3], d[3], z[3];
    body_position(frame, P);
    bike_race_line_target(b, 0, target);
    sub3(d, target, P);
    body_vector(frame, 0.0f, 0.0f, 1.0f, z);
    z[1] = 0.0f;
    float z2 = dot3(z, z);
    if (z2 > 1.0f / 1024.0f) {
      scale3(z, z, 1.0f / sqrtf(z2));
      float along = z[0] * d[0] + z[2] * d[2];
      float cross = z[2] * d[0] - z[0] * d[2];
      float omega = b->blame_timer < 0.0f ? pi : pi / 2.0f;
      const float up[3] = {0.0f, 1.0f, 0.0f};
      float fmax;
      bool lift = false;
      // The bike faces -z, so a negative along means the target lies ahead. Within about 14
      // degrees of it the motor weakens with the error, so the turn dies out: along -10 and cross
      // 1 give 0.4 of full strength.
      if (along < 0.0f && fabsf(cross) < 0.25f * fabsf(along)) {
        fmax = 320.0f * b->total_mass * fabsf(cross) / (0.25f * fabsf(along));
      } else {
        fmax = 320.0f * b->total_mass;
        lift = true;
      }
      frame_motor(b, up, cross < 0.0f ? omega : -omega, fmax);
      if (lift) {
        // Lifting the touching wheels takes load off the tyres, whose grip would hold the bike
        // against the turn.
        if (touching(b->front_contact)) dBodyAddForce(b->bodies[bike_body_front_wheel], 0, 32.0 * b->total_mass, 0);
        if (touching(b->rear_contact)) dBodyAddForce(b->bodies[bike_body_rear_wheel], 0, 32.0 * b->total_mass, 0);
      }
    }
  }

  // Upright push.
  float k0 = lean >= 0.0f ? -pi / 8.0f : pi / 8.0f;
  if (dab_when_stopped && b->blame_timer < 0.0f) k0 *= 3.0f;
  float rt = k0 * fminf(1.0f, fabsf(lean) * 16.0f / pi);
  float g0 = 0.0f;
  // Pushes only while the roll back to upright is slower than rt. A force along -x at 2.25 ft
  // above the centre turns about +z, hence the minus for a positive rt.
  if (rt > 0.0f && wz < rt) g0 = -400.0f;
  else if (rt < 0.0f && wz > rt) g0 = 400.0f;
  float g = g0 * fminf(1.0f, fabsf(lean) * 32.0f / pi);
  float A = bike_lean_range(b, V, 32);
  // s is positive when the rider steers out of the lean; help starts past half steer, so 0.75
  // gives q = 0.5. u adds help unasked once the lean passes 1.25 * A, in full a quarter radian
  // later.
  float s = rt < 0.0f ? c.steer : -c.steer;
  float q = clampf(2.0f * s - 1.0f, 0.0f, 1.0f);
  float u = clampf(4.0f * (fabsf(lean) - 1.25f * A), 0.0f, 1.0f);
  float F = g * (u + q * (1.0f - u));
  if (F == 0.0f || !std::isfinite(F)) return;
  float up[3];
  body_vector(frame, 0.0f, 1.0f, 0.0f, up);
  // Leaned more than 45 degrees, the frame's sideways axis points largely up or down, so the whole
  // push goes straight up in the world instead.
  if (up[1] < 0.707f) {
    dBodyAddForceAtRelPos(frame, 0, fabsf(F), 0, 0, 2.25, 0);
  } else {
    dBodyAddForceAtRelPos(frame, 0, 0.125 * fabsf(F), 0, 0, 2.25, 0);
    dBodyAddRelForceAtRelPos(frame, F, 0, 0, 0, 2.25, 0);
  }
}

void bike_race_line_target(const bike* b, int depth, float out[3]) {
  dBodyID frame = b->bodies[bike_body_frame];
  if (b->personality != 0 && b->robot_line.count > 0 && b->robot_line.items &&
      b->robot_line.element_size >= (int)(3 * sizeof(float))) {
    int i = b->robot_point;
    if (i < 0) i = 0;
    if (i >= b->robot_line.count) i = b->robot_line.count - 1;
    const float* p = (const float*)((const char*)b->robot_line.items + (size_t)i * (size_t)b->robot_line.element_size);
    set3(out, p[0], p[1], p[2]);
    return;
  }
  // depth counts the sections looked ahead; stopping at 2 ends the recursion below and leaves the
  // gate centre as the answer.
  if (b->personality == 0 && track_has_gates() && depth < 2) {
    int section = wrap_section(gate_to_line_section(b->next_gate) + depth);
    int n = lines_best_line_length(section);
    if (n >= 2) {
      float P[3];
      body_position(frame, P);
      int best = -1;
      float best_d2 = 0.0f;
      for (int i = 0; i < n; i++) {
        float q[3], d[3];
        if (!lines_best_line_point(section, i, q)) break;
        sub3(d, q, P);
        float d2 = dot3(d, d);
        if (best < 0 || d2 < best_d2) {
          best = i;
          best_d2 = d2;
        }
      }
      if (best == n - 1) {
        bike_race_line_target(b, depth + 1, out);
        return;
      }
      if (best >= 0) {
        // Aims four points past the nearest, running over into the next section: n = 20 and best =
        // 18 give i = 22, which is point 2 there.
        int i = best + 4;
        if (i < n && lines_best_line_point(section, i, out)) return;
        int next = wrap_section(gate_to_line_section(b->next_gate) + depth + 1);
        int m = lines_best_line_length(next);
        if (m > 0) {
          int k = i - n;
          if (k > m - 1) k = m - 1;
          if (lines_best_line_point(next, k, out)) return;
        }
        if (lines_best_line_point(section, n - 1, out)) return;
      }
    }
  }
  next_checkpoint_centre(b, out);
}
