// The bike force step (one tick of a bike's own forces) and its crash handling: the
// crash test, the tethers of a thrown rider, re-seating, back-up and stop assists,
// the rider's springs, fork and shock actuators, then steering, drivetrain, damping
// and dab (steering.cpp, drivetrain.cpp) and the loose feet. The race tick calls
// bike_physics_step for every occupied slot after the world step.
#include "bike/bike_physics.h"

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_create.h"
#include "bike/body_util.h"
#include "bike/collide.h"
#include "bike/contact_shapes.h"
#include "bike/contact_terrain.h"
#include "bike/drivetrain.h"
#include "bike/physics_math.h"
#include "bike/rider_pose.h"
#include "bike/steering.h"
#include "game/physics.h"
#include "game/race.h"
#include "platform/sys.h"
#include "track/terrain.h"

using namespace bike_math;

namespace {

constexpr float pi = 3.14159265358979324f;
// Length of one step in seconds. The crash test's factor of 32 and its four-entry velocity ring
// depend on this rate too, so they must change with it.
constexpr float tick = 1.0f / 128.0f;
// The least force (lbf, ft lbf) the fork and shock actuators hold toward extension.
// With none at all, both suspension stops can rest at full extension carrying exactly
// nothing, and ODE's LCP solver stalls on that tie ("LCP internal error, s <= 0") as
// soon as the rider's springs push on the frame, dropping the whole bike through the
// ground; an airborne bike in its rest pose with sit/dab on did exactly that.
constexpr float suspension_min_force = 0.001f;

bool touching(const wheel_contact& w) { return w.depth > 0.0f; }

// Where the rider's centre sits in the frame's own axes when seated, (0, 2.52, 0.52) for the
// built-in rows. It must go through body_point to become a world position.
void rider_rest_offset(const bike* b, float o[3]) { sub3(o, b->model.rider_centre, b->model.frame_centre); }

// No bike goes faster than this (ft/s), nor spins a body faster than this (rad/s);
// a state beyond them is as broken as a non-finite one.
constexpr double absurd_speed = 1e4;
constexpr double absurd_spin = 1e5;

// Checks position, linear and angular velocity of each body. The finite test comes first because
// NaN would pass the speed tests: a comparison with it is false. Speeds are compared squared,
// which avoids a square root.
bool state_finite(const bike* b) {
  for (int i = 0; i < bike_body_count; i++) {
    dBodyID body = b->bodies[i];
    const dReal* p = dBodyGetPosition(body);
    const dReal* v = dBodyGetLinearVel(body);
    const dReal* w = dBodyGetAngularVel(body);
    for (int k = 0; k < 3; k++)
      if (!std::isfinite(p[k]) || !std::isfinite(v[k]) || !std::isfinite(w[k])) return false;
    if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > absurd_speed * absurd_speed) return false;
    if (w[0] * w[0] + w[1] * w[1] + w[2] * w[2] > absurd_spin * absurd_spin) return false;
  }
  return true;
}

// ODE adds up forces until a world step uses them, so without this, forces gathered for a skipped
// tick would act on the next step.
void clear_accumulators(bike* b) {
  for (int i = 0; i < bike_body_count; i++) {
    dBodySetForce(b->bodies[i], 0, 0, 0);
    dBodySetTorque(b->bodies[i], 0, 0, 0);
  }
}

// Attaching the mount to no bodies disables the joint without destroying it, so reseat_rider can
// use it again. The feet start where the pose has them, and those positions must be filled in
// first because the velocities are taken at them.
void throw_rider(bike* b) {
  dJointAttach(b->joints[bike_joint_rider_mount], nullptr, nullptr);
  dBodyID rider = b->bodies[bike_body_rider];
  rider_feet_positions(b, b->loose_feet[0].position, b->loose_feet[1].position, nullptr, nullptr);
  for (int f = 0; f < 2; f++) body_point_velocity(rider, b->loose_feet[f].position, b->loose_feet[f].velocity);
  b->crash_timer = bike_crash_timer_start;
}

// The rider is moved and turned to the rest pose before the mount is attached, so that the joint
// starts from the seated position. Velocities are left as they are.
void reseat_rider(bike* b) {
  dBodyID frame = b->bodies[bike_body_frame];
  dBodyID rider = b->bodies[bike_body_rider];
  float o[3], p[3];
  rider_rest_offset(b, o);
  body_point(frame, o, p);
  dBodySetPosition(rider, p[0], p[1], p[2]);
  dBodySetRotation(rider, dBodyGetRotation(frame));
  bike_attach_rider_mount(b);
}

// One soft contact between the rider (first body) and the frame along axis.
void rider_spring(bike* b, const float at[3], const float axis[3], float e, float k, float c) {
  // With no contact group there is nowhere to put the joint, and a zero error has no direction to
  // push in.
  if (!contact_group || !std::isfinite(e) || e == 0.0f) return;
  // These are ODE's formulas for an implicit spring and damper. With k = 600 and c = 0, hk is
  // 4.6875, giving an ERP of 1 and a CFM of about 0.213. Both divide by hk + c, so that sum must
  // be positive.
  float hk = tick * k;
  if (!(hk + c > 0.0f)) return;
  dContact contact;
  memset(&contact, 0, sizeof contact);
  contact.surface.mode = dContactSoftERP | dContactSoftCFM;
  contact.surface.mu = 0;
  contact.surface.soft_erp = hk / (hk + c);
  contact.surface.soft_cfm = 1.0f / (hk + c);
  // A contact can only push, so the sign of the error goes into the normal and its size into the
  // depth. With zero friction the force stays on this one axis.
  float s = signf(e);
  for (int i = 0; i < 3; i++) {
    contact.geom.pos[i] = at[i];
    contact.geom.normal[i] = s * axis[i];
  }
  contact.geom.depth = fabsf(e);
  dJointID j = dJointCreateContact(physics_world, contact_group, &contact);
  dJointAttach(j, b->bodies[bike_body_rider], b->bodies[bike_body_frame]);
}

// Pulls the rider toward a target near the rest point with up to two contacts, one along the
// frame's z and one along its y. d runs from the rider to the rest point, so a positive dy means
// the rider is too low and a positive dz means too far forward.
void rider_springs(bike* b) {
  dBodyID frame = b->bodies[bike_body_frame];
  dBodyID rider = b->bodies[bike_body_rider];
  const bike_controls& c = b->controls;
  float Y[3], Z[3], P[3], Q[3], o[3], d[3];
  body_vector(frame, 0.0f, 1.0f, 0.0f, Y);
  body_vector(frame, 0.0f, 0.0f, 1.0f, Z);
  body_position(rider, P);
  rider_rest_offset(b, o);
  body_point(frame, o, Q);
  sub3(d, Q, P);
  float dy = dot3(d, Y), dz = dot3(d, Z);

  // G is the dz at which the z spring rests. With dy = 0 and lean = 0.5 it is -0.5, so the rider
  // settles half a foot behind the rest point. The clamp keeps the target inside the stiff stops
  // at 0.75 ft.
  float G = clampf((0.5f + 0.5f * c.sit_dab) * dy - c.lean, -0.75f, 0.75f);
  float ez = dz - G;
  float k, damping;
  if (dz < -0.75f || dz > 0.75f) {
    k = 2500.0f;
    damping = 2500.0f;
  } else {
    // The spring stiffens as the error grows. Damping is 0 here because the mount below supplies
    // it.
    k = 600.0f * b->rider_zspring + 100.0f * fabsf(ez);
    damping = 0.0f;
  }
  if (k > 0.0f) rider_spring(b, P, Z, ez, k, damping);

  // Zero when dy = 0.5 * sit_dab - 0.125: the rider stands 0.125 ft above the rest point at
  // sit_dab 0 and sits 0.375 ft below it at 1.
  float ey = dy + 0.125f - 0.5f * c.sit_dab;
  if (dy > 0.5f || dy < -0.75f) {
    k = 2500.0f;
    damping = 2500.0f;
  } else {
    k = 400.0f * b->rider_yspring;
    damping = 100.0f * b->rider_ydamping;
  }
  if (k + damping > 0.0f) rider_spring(b, P, Y, ey, k, damping);

  // With an ERP of 0 the suspension does not pull toward a position, and its CFM makes it a pure
  // damper of strength 30 * rider_zdamping + 5. The 5 keeps the divisor above zero when that
  // damping is 0.
  dJointID mount = b->joints[bike_joint_rider_mount];
  dJointSetHinge2Param(mount, dParamSuspensionERP, 0);
  dJointSetHinge2Param(mount, dParamSuspensionCFM, 1.0 / (30.0 * b->rider_zdamping + 5.0));
}

// Negative x and v mean compression. At x = -0.5 and v = 0 with no preload, a rate of 600 and an
// air gap of 0.25, the spring gives 300 lbf and the air about 55. The last factor fades the force
// in over the first 1/32 of travel.
void fork_force(bike* b) {
  dJointID slider = b->joints[bike_joint_fork_slider];
  float x = (float)dJointGetSliderPosition(slider);
  float v = (float)dJointGetSliderPositionRate(slider);
  float travel = b->model.fork_travel;
  float damping = v < 0.0f ? v * b->fork_compression_damping : v * b->fork_rebound_damping;
  float spring = (b->fork_preload - x) * b->fork_spring_rate;
  float c = clampf(-x, 0.0f, travel);
  float gap = travel + b->fork_air_gap;
  float air = 82.46169f * gap / (gap - c) - 82.46169f;
  float F = (spring - damping + air) * clampf(-32.0f * x / travel, 0.0f, 1.0f);
  if (!std::isfinite(F)) F = 0.0f;
  if (fabsf(F) < suspension_min_force) F = suspension_min_force;
  // The motor is used as a force source: it can't reach 1000 ft/s in a step, so it pushes with its
  // full limit, the size of F, in the direction of the sign.
  dJointSetSliderParam(slider, dParamVel, F >= 0.0f ? 1000.0 : -1000.0);
  dJointSetSliderParam(slider, dParamFMax, fabsf(F));
}

// The same scheme as fork_force, as a torque at the pivot, with negative angles for compression.
// The ratio acts twice on the damping, once for shaft speed and once for leverage. With the
// built-in ratios, half travel, a rate of 3000, no preload and no motion, tau is about 568 ft lbf.
void shock_force(bike* b) {
  dJointID pivot = b->joints[bike_joint_swingarm_pivot];
  float a = (float)dJointGetHingeAngle(pivot);
  float w = (float)dJointGetHingeAngleRate(pivot);
  float T = b->model.swingarm_travel;
  float r0 = b->model.shock_ratio_top, r1 = b->model.shock_ratio_bottom;
  float u = -a / T;
  float r = r0 + (r1 - r0) * u / T;
  float s = r0 * u + 0.5f * (r1 - r0) * u * u / T;
  float damping = w < 0.0f ? -w * b->shock_compression_damping : -w * b->shock_rebound_damping;
  float tau = r * ((s + b->shock_preload) * b->shock_spring_rate) + r * damping * r;
  tau *= clampf(-32.0f * a / T, 0.0f, 1.0f);
  if (!std::isfinite(tau)) tau = 0.0f;
  if (fabsf(tau) < suspension_min_force) tau = suspension_min_force;
  dJointSetHingeParam(pivot, dParamVel, tau >= 0.0f ? 1000.0 : -1000.0);
  dJointSetHingeParam(pivot, dParamFMax, fabsf(tau));
}

void back_up_assist(bike* b) {
  dBodyID frame = b->bodies[bike_body_frame];
  b->controls.sit_dab = b->crash_timer > 0 ? 0.0f : 1.0f;
  float z[3], target[3];
  body_vector(frame, 0.0f, 0.0f, 1.0f, z);
  // The speed swings between 0 and 4 ft/s about once a second, so the bike backs up in pushes.
  // Dividing by 127 makes the first and last tick of the cycle meet at the same phase.
  float speed = 2.0f * (1.0f + sinf(2.0f * pi / 127.0f * (float)(race_state.tick & 127)));
  scale3(target, z, speed);
  body_match_velocity_xz(frame, 2000.0f, target);
  if (!contact_group) return;
  // Turns the frame about the world's vertical axis, at up to 45 degrees per second for a steer of
  // 1. Like the rider contacts, the joint belongs to contact_group.
  dJointID m = dJointCreateAMotor(physics_world, contact_group);
  dJointAttach(m, frame, nullptr);
  dJointSetAMotorMode(m, dAMotorUser);
  dJointSetAMotorNumAxes(m, 1);
  dJointSetAMotorAxis(m, 0, 0, 0, 1, 0);
  dJointSetAMotorParam(m, dParamVel, -b->controls.steer * pi / 4.0f);
  dJointSetAMotorParam(m, dParamFMax, 2000);
}

void dab_when_stopped(bike* b, float speed) {
  bike_controls& c = b->controls;
  dBodyID frame = b->bodies[bike_body_frame];
  float h = b->max_dab_speed;
  if (b->blame_timer <= -512.0f && h < 75.0f) h = 75.0f;
  if (!(speed <= h)) return;
  // A bike under power, at 5 ft/s or more and within 11.25 degrees of upright, is left alone even
  // below the dab speed.
  if (c.throttle != 0.0f && c.clutch != 0.0f && speed >= 5.0f && fabsf(body_lean_angle(frame)) <= pi / 16.0f)
    return;
  if (b->crash_timer > 0) {
    c.sit_dab = 0.0f;
  } else {
    // The dab grows as the bike slows: with h = 20 and a speed of 5 it is 0.75. The rider's own
    // input wins if it is larger.
    float want = 1.0f - speed / h;
    c.sit_dab = clampf(c.sit_dab > want ? c.sit_dab : want, 0.0f, 1.0f);
  }
  // Holds a nearly stopped bike in place when it is not driven and both wheels touch. The brake
  // values last for this tick, as bike_physics_step restores the inputs afterwards.
  if (speed < 5.0f && (c.throttle == 0.0f || c.clutch == 0.0f) && touching(b->front_contact) &&
      touching(b->rear_contact)) {
    c.front_brake = 1.0f;
    c.rear_brake = 1.0f;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    body_match_velocity_xz(frame, 1000.0f, zero);
  }
}

// The crash timer runs down only while the rider is slower than 2 ft/s (4 is the square), so a
// tumbling rider is not pulled back. Until then the arms are tethered to the grips and the rider
// collides with the frame and upper fork. At 0 the rider is seated again.
void crash_running(bike* b) {
  dBodyID rider = b->bodies[bike_body_rider];
  dBodyID fork = b->bodies[bike_body_upper_fork];
  const bike_model& m = b->model;
  float v[3];
  body_velocity(rider, v);
  if (dot3(v, v) >= 4.0f) {
    float L = 0.875f * (m.limb_lengths[limb_upper_arm] + m.limb_lengths[limb_forearm]);
    bike_limit_distance(rider, m.rider_points[rider_point_left_shoulder], fork, m.rider_points[rider_point_left_grip], L);
    bike_limit_distance(rider, m.rider_points[rider_point_right_shoulder], fork, m.rider_points[rider_point_right_grip],
                        L);
    // True until the first slow tick, since the timer never returns to its start value during a
    // crash. This is a looser 8 ft leash to a point 10 ft behind the grips.
    if (b->crash_timer == bike_crash_timer_start) {
      const float* hip = m.rider_points[rider_point_left_hip];
      const float* grip = m.rider_points[rider_point_left_grip];
      float p1[3] = {0.0f, hip[1], hip[2]};
      float p2[3] = {0.0f, grip[1], grip[2] + 10.0f};
      bike_limit_distance(rider, p1, fork, p2, 8.0f);
    }
    shape* rs = b->display.rider_shape;
    if (rs) {
      float rp[3], rr[9];
      body_pose(rider, rp, rr);
      shape* others[2] = {b->display.frame_shape, b->display.fork_upper_shape};
      dBodyID bodies[2] = {b->bodies[bike_body_frame], fork};
      for (int i = 0; i < 2; i++) {
        if (!others[i]) continue;
        float op[3], orr[9];
        body_pose(bodies[i], op, orr);
        shape_collide(rs, rider, rp, rr, others[i], bodies[i], op, orr, 0);
      }
    }
  } else {
    b->crash_timer--;
  }
  if (b->crash_timer <= 511) bike_crash_tethers(b);
  if (b->crash_timer <= 0) {
    b->crash_timer = 0;
    reseat_rider(b);
  }
}

}  // namespace

// Throws the rider on either of two signs: moving over 31 ft/s (961 squared) relative to the frame
// at the rider's position, or a hard jolt. A negative blame_timer prevents the throw until it has
// faded to 0.
void bike_crash_test(bike* b) {
  if (b->crash_timer != 0) return;
  dBodyID rider = b->bodies[bike_body_rider];
  float v[3], p[3], fv[3], rel[3];
  body_velocity(rider, v);
  body_position(rider, p);
  body_point_velocity(b->bodies[bike_body_frame], p, fv);
  sub3(rel, v, fv);
  bool crash = dot3(rel, rel) > 961.0f;
  // The ring is written at the end of the step, so this entry still holds the velocity of four
  // ticks ago. Four ticks are 1/32 s, so multiplying by 32 gives acceleration, and adding 32
  // cancels gravity in free fall. The threshold is 1376 squared, 43 times gravity.
  const float* before = b->rider_velocity_ring[race_state.tick & 3];
  float shock[3];
  sub3(shock, v, before);
  scale3(shock, shock, 32.0f);
  shock[1] += 32.0f;
  if (dot3(shock, shock) > 1893376.0f) crash = true;
  if (crash && b->crash_timer <= 0 && b->blame_timer >= 0.0f) throw_rider(b);
}

void bike_crash_tethers(bike* b) {
  if (b->crash_timer > 511) return;
  dBodyID frame = b->bodies[bike_body_frame];
  dBodyID rider = b->bodies[bike_body_rider];
  // The tether length shrinks with the timer: about 5 ft at 511, 2.5 at 320, and 0 from 128 down.
  // Three points not in one line then fix both position and attitude, so the rider is already
  // close to the seat when reseat_rider runs.
  float s = clampf((float)(b->crash_timer - 128) / 384.0f, 0.0f, 1.0f);
  float L = 5.0f * s;
  float o[3];
  rider_rest_offset(b, o);
  const float offsets[3][3] = {{0.0f, 0.0f, 0.0f}, {-5.0f, 10.0f, 0.0f}, {5.0f, 10.0f, 0.0f}};
  for (const float* q : offsets) {
    float fp[3];
    add3(fp, o, q);
    bike_limit_distance(frame, fp, rider, q, L);
  }
  if (b->crash_timer <= 319) {
    bool left = body_lean_angle(frame) < 0.0f;
    bike_foot& foot = b->loose_feet[left ? 0 : 1];
    float peg[3], target[3], d[3];
    copy3(peg, b->model.rider_points[left ? rider_point_left_peg : rider_point_right_peg]);
    peg[1] += 3.0f;
    peg[2] += 1.0f;
    body_point(frame, peg, target);
    sub3(d, target, foot.position);
    float dl = len3(d);
    if (dl > 0.0f && std::isfinite(dl)) {
      // The foot on the low side moves toward the point above its peg at 4 ft/s. Within 1/32 ft
      // that would overshoot, so the velocity is set to cover the remaining distance in one tick.
      if (32.0f * dl > 1.0f) scale3(foot.velocity, d, 4.0f / dl);
      else scale3(foot.velocity, d, 128.0f);
    }
  }
}

// Dab fades by 4 per second, from 1 to 0 in 32 ticks. The feet fly freely during a crash, but the
// leg limits below apply at all times.
void bike_step_loose_feet(bike* b) {
  bike_controls& c = b->controls;
  c.dab_amount -= 4.0f * tick;
  if (c.dab_amount < 0.0f) c.dab_amount = 0.0f;
  dBodyID rider = b->bodies[bike_body_rider];
  const bike_model& m = b->model;
  if (b->crash_timer > 0) {
    for (bike_foot& f : b->loose_feet) {
      madd3(f.position, f.position, f.velocity, tick);
      f.velocity[1] -= 32.0f * tick;
      float ground = terrain_height(current_terrain, f.position[0], f.position[2]) + 0.25f;
      if (f.position[1] < ground) {
        f.position[1] = ground;
        set3(f.velocity, 0.0f, 0.0f, 0.0f);
      }
      scale3(f.velocity, f.velocity, 0.9375f);
    }
  }
  float leg = m.limb_lengths[limb_thigh] + m.limb_lengths[limb_shin];
  float hips[2][3];
  body_point(rider, m.rider_points[rider_point_left_hip], hips[0]);
  body_point(rider, m.rider_points[rider_point_right_hip], hips[1]);
  float n[3], plane[3];
  body_vector(rider, 0.0f, -1.0f, 0.0f, n);
  add3(plane, hips[0], n);
  for (int side = 0; side < 2; side++) {
    bike_foot& f = b->loose_feet[side];
    float d[3];
    sub3(d, f.position, hips[side]);
    float dl = len3(d);
    // A foot beyond the leg's reach is pulled back onto a sphere around the hip, and its speed
    // along the leg is replaced by the hip's. Sideways motion is kept, so the leg can still swing.
    if (dl > leg && std::isfinite(dl)) {
      float u[3], hv[3];
      scale3(u, d, 1.0f / dl);
      madd3(f.position, hips[side], u, leg);
      body_point_velocity(rider, hips[side], hv);
      madd3(f.velocity, f.velocity, u, dot3(hv, u) - dot3(f.velocity, u));
    }
    float e[3];
    sub3(e, f.position, plane);
    float below = dot3(e, n);
    // Keeps each foot at least 1 ft below the hips along the rider's own down direction. Both hips
    // have the same height in the model, so one plane serves both.
    if (below < 0.0f) {
      madd3(f.position, f.position, n, -below);
      float pv[3];
      body_point_velocity(rider, f.position, pv);
      madd3(f.velocity, f.velocity, n, dot3(pv, n) - dot3(f.velocity, n));
    }
  }
}

// The order matters: the crash test must read the velocity ring before the last line overwrites
// it, and the assists must change the inputs before the springs and drivetrain use them.
void bike_physics_step(bike* b, int running) {
  if (!running) {
    clear_accumulators(b);
    return;
  }
  if (!state_finite(b)) {
    // Nothing computed from a broken state may reach the physics.
    clear_accumulators(b);
    if (b->slot >= 0) log_printf("bike in slot %d has a non-finite or absurd state\n", b->slot);
    return;
  }
  // 1. Blame fades.
  if (b->blame_timer > 1.0f) b->blame_timer -= 1.0f;
  else if (b->blame_timer < -1.0f) b->blame_timer += 1.0f;
  else b->blame_timer = 0.0f;

  // 2-3. Crashes.
  bike_crash_test(b);
  if (b->crash_timer > 0) crash_running(b);

  // 4. Inputs the assists may override for this tick.
  bike_controls& c = b->controls;
  // Saved because the assists overwrite the player's inputs; without restoring them, a brake or
  // dab set by an assist would stay on in later ticks.
  float saved_sit_dab = c.sit_dab, saved_front = c.front_brake, saved_rear = c.rear_brake;
  dBodyID frame = b->bodies[bike_body_frame];
  float fv[3];
  body_velocity(frame, fv);
  float speed = len3(fv);
  // 5-6. Back up, or dab when stopped.
  if (c.back_up > 0.0f && speed < 5.0f) back_up_assist(b);
  else if (b->flags & bike_flag_dab_when_stopped) dab_when_stopped(b, speed);

  // 7-9. Rider springs, fork, shock.
  rider_springs(b);
  fork_force(b);
  shock_force(b);

  // 10-12. Steering, drivetrain, damping and dab.
  bike_steer_torque_step(b);
  bike_drivetrain_step(b);
  bike_steering_damping(b);
  bike_cancel_rider_forces(b);
  bike_dab_step(b);

  // 13.
  c.sit_dab = saved_sit_dab;
  c.front_brake = saved_front;
  c.rear_brake = saved_rear;
  bike_step_loose_feet(b);
  // Stored last, replacing the entry that the crash test read this tick; it is read again four
  // ticks later.
  body_velocity(b->bodies[bike_body_rider], b->rider_velocity_ring[race_state.tick & 3]);
}
