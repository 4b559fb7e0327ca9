// The rider's drawn pose from the bike's bodies: feet, two-bone limbs, the nine
// skinning bones, the helmet frame and the tipped-back display pose. Called by bike
// drawing every frame and by the crash code (rider_feet_positions seeds the loose
// feet). Reads the bodies, never changes them.
#include "bike/rider_pose.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/body_util.h"
#include "bike/physics_math.h"
#include "track/terrain.h"

using namespace bike_math;

namespace {

// Turns the positions, rotations and velocities of the bike's bodies into world-space geometry for
// the rider. leg_pose asks rider_feet_positions for the foot targets and weights, then, like
// arm_pose, finds each middle joint with two_bone_ik and builds the bone axes around it.
// torso_pose, head_pose and rider_display_pose read the bodies on their own, so the results share
// no state and can be computed in any order. The unit vectors below also stand in for directions
// too short to normalise.
const float unit_x[3] = {1.0f, 0.0f, 0.0f};
const float unit_y[3] = {0.0f, 1.0f, 0.0f};
const float unit_z[3] = {0.0f, 0.0f, 1.0f};

// A point is in the coordinates of the body that carries it: pegs belong to the frame, grips to
// the upper fork, hips, shoulders and head to the rider. Transform it with that same body.
const float* point(const bike* b, int i) { return b->model.rider_points[i]; }

void set_axes(rider_bone* bone, const float pivot[3], const float x[3], const float y[3], const float z[3]) {
  copy3(bone->pivot, pivot);
  copy3(bone->axes + 0, x);
  copy3(bone->axes + 3, y);
  copy3(bone->axes + 6, z);
}

// An upper arm's axes at pivot: x along a - b, z across x and the spine, y = z x x.
void upper_arm_axes(rider_bone* bone, const float pivot[3], const float a[3], const float b[3], const float spine[3]) {
  float x[3], y[3], z[3];
  sub3(x, a, b);
  normalise3(x, unit_x);
  cross3(z, x, spine);
  normalise3(z, unit_z);
  cross3(y, z, x);
  set_axes(bone, pivot, x, y, z);
}

// A forearm's axes at pivot: x along a - b, y = up x x, z = x x y.
void forearm_axes(rider_bone* bone, const float pivot[3], const float a[3], const float b[3], const float up[3]) {
  float x[3], y[3], z[3];
  sub3(x, a, b);
  normalise3(x, unit_x);
  cross3(y, up, x);
  normalise3(y, unit_y);
  cross3(z, x, y);
  set_axes(bone, pivot, x, y, z);
}

// Moves a toward b by the fraction t.
void toward(float a[3], const float b[3], float t) {
  for (int k = 0; k < 3; k++) a[k] += (b[k] - a[k]) * t;
}

}  // namespace

void two_bone_ik(const float a[3], float l1, const float b[3], float l2, const float hint[3],
                 float joint[3]) {
  float d[3];
  sub3(d, b, a);
  float D = len3(d);
  float u[3];
  // No reach at all: bend along the hint (or straight down without one).
  float hd[3];
  sub3(hd, hint, a);
  if (!(D > 1e-6f)) {
    const float down[3] = {0.0f, -1.0f, 0.0f};
    normalise3(hd, down);
    madd3(joint, a, hd, l1);
    return;
  }
  scale3(u, d, 1.0f / D);
  // The cap keeps a slight bend, so the joint has a definite side. With l1 = l2 = 1 and b 2 away,
  // Dp is 1.9, the law of cosines gives along = 0.95, and h is sqrt(1 - 0.9025), about 0.31. b
  // itself is not moved, so the second segment then ends short of it.
  float reach = 0.95f * (l1 + l2);
  float Dp = D < reach ? D : reach;
  float along = (Dp * Dp + l1 * l1 - l2 * l2) / (2.0f * Dp);
  float h2 = l1 * l1 - along * along;
  float h = h2 > 0.0f ? sqrtf(h2) : 0.0f;
  float w[3];
  madd3(w, hd, u, -dot3(hd, u));
  // A hint on the limb's line: bend in any direction square to it.
  float any[3];
  cross3(any, u, fabsf(u[0]) < 0.9f ? unit_x : unit_y);
  normalise3(any, unit_y);
  normalise3(w, any);
  madd3(joint, a, u, along);
  madd3(joint, joint, w, h);
}

void rider_feet_positions(const bike* b, float left[3], float right[3], float* left_weight,
                          float* right_weight) {
  dBodyID frame = b->bodies[bike_body_frame];
  dBodyID rider = b->bodies[bike_body_rider];
  int c = b->crash_timer;
  float pl[3], pr[3];
  copy3(pl, point(b, rider_point_left_peg));
  copy3(pr, point(b, rider_point_right_peg));
  // In a crash both feet leave the pegs in frame coordinates: the rise of 1.75 is complete at c =
  // 64, the move back by 1 at 96, and the sideways spread of 0.5 runs from 64 to 128. At c = 64, u
  // is 0.5, so the feet are 1.75 up, 0.67 back and not yet spread.
  if (c > 0) {
    float u = (float)(c < 128 ? c : 128) / 128.0f;
    float spread = 0.5f * clampf(2.0f * u - 1.0f, 0.0f, 1.0f);
    float raise = clampf(2.0f * u, 0.0f, 1.0f);
    float back = clampf(4.0f * u / 3.0f, 0.0f, 1.0f);
    pl[0] -= spread;
    pr[0] += spread;
    pl[1] += 1.75f * raise;
    pr[1] += 1.75f * raise;
    pl[2] += back;
    pr[2] += back;
  }
  body_point(frame, pl, left);
  body_point(frame, pr, right);
  float wl = 0.0f, wr = 0.0f;

  float a = b->controls.dab_amount;
  if (a != 0.0f && c <= 127) {
    float hl[3], hr[3], s[3], f[3], v[3];
    body_point(rider, point(b, rider_point_left_hip), hl);
    body_point(rider, point(b, rider_point_right_hip), hr);
    sub3(s, hr, hl);
    body_vector(frame, 0.0f, 0.0f, -1.0f, f);
    body_velocity(frame, v);
    float lean = body_lean_angle(frame);
    float vf = clampf(dot3(f, v) / 15.0f, 0.0f, 1.0f);
    float q = clampf(fabsf(lean) * 4.0f / 3.14159265f, 0.0f, 1.0f);
    // At a standstill the foot goes down behind the hip (reach is -0.625 at 45 degrees of lean),
    // and from 15 ft/s forwards it goes 2.5 ahead. The sign changes at vf = 0.2, which is 3 ft/s.
    // An upright bike gives no offset.
    float reach = (1.25f * vf - 0.25f) * q * 2.5f;
    float o[3];
    scale3(o, f, reach);
    if (lean > -0.1f) {
      float base[3];
      // s runs from the left hip to the right, so q = 0 puts the target half a hip width outside
      // the left hip and q = 1 in line with it. The height of base is not used; the terrain
      // supplies it.
      madd3(base, hl, s, 0.5f * q - 0.5f);
      add3(base, base, o);
      float target[3] = {base[0], terrain_height(current_terrain, base[0], base[2]) + 0.125f, base[2]};
      toward(left, target, a);
      wl = a;
    }
    if (lean < 0.1f) {
      float base[3];
      madd3(base, hr, s, 0.5f - 0.5f * q);
      add3(base, base, o);
      float target[3] = {base[0], terrain_height(current_terrain, base[0], base[2]) + 0.125f, base[2]};
      toward(right, target, a);
      wr = a;
    }
  }
  if (c > 0) {
    // The pull is 1/128 up to c = 64, one half at 96 and complete from 128, so the feet reach the
    // loose ones without a jump.
    float t = clampf((float)(2 * c - 128), 1.0f, 128.0f) / 128.0f;
    toward(left, b->loose_feet[0].position, t);
    toward(right, b->loose_feet[1].position, t);
    wl = wr = 1.0f;
  }
  if (left_weight) *left_weight = wl;
  if (right_weight) *right_weight = wr;
}

void arm_pose(const bike* b, rider_bone bones[rider_bone_count]) {
  dBodyID rider = b->bodies[bike_body_rider];
  dBodyID fork = b->bodies[bike_body_upper_fork];
  const float* lsp = point(b, rider_point_left_shoulder);
  const float* rsp = point(b, rider_point_right_shoulder);
  const float* hip = point(b, rider_point_left_hip);
  float ls[3], rs[3], lg[3], rg[3], g[3], spine[3];
  body_point(rider, lsp, ls);
  body_point(rider, rsp, rs);
  body_point(fork, point(b, rider_point_left_grip), lg);
  body_point(fork, point(b, rider_point_right_grip), rg);
  sub3(g, rg, lg);
  float delta = rs[1] - ls[1];
  body_vector(rider, 0.0f, lsp[1] - hip[1], lsp[2] - hip[2], spine);

  float hint[3], le[3], re[3];
  // The elbow hint lies below and behind the shoulder and, once g is subtracted, a grip width
  // further out. If the left shoulder is the lower one, delta is positive and the hint drops by
  // 1.5 times the difference.
  body_point(rider, lsp[0] - 0.5f, lsp[1] - (1.0f + 1.5f * (delta > 0.0f ? delta : 0.0f)), lsp[2] + 2.0f,
             hint);
  sub3(hint, hint, g);
  two_bone_ik(ls, b->model.limb_lengths[limb_upper_arm], lg, b->model.limb_lengths[limb_forearm], hint, le);
  body_point(rider, rsp[0] + 0.5f,
             rsp[1] - (0.9f + 0.125f * b->controls.throttle + 1.5f * (delta < 0.0f ? -delta : 0.0f)),
             rsp[2] + 2.0f, hint);
  add3(hint, hint, g);
  two_bone_ik(rs, b->model.limb_lengths[limb_upper_arm], rg, b->model.limb_lengths[limb_forearm], hint, re);

  // Upper arms.
  upper_arm_axes(&bones[rider_bone_left_upper_arm], ls, ls, le, spine);
  upper_arm_axes(&bones[rider_bone_right_upper_arm], rs, re, rs, spine);
  // Forearms.
  float ng[3];
  scale3(ng, g, -1.0f);
  forearm_axes(&bones[rider_bone_left_forearm], le, le, lg, ng);
  forearm_axes(&bones[rider_bone_right_forearm], re, rg, re, g);
}

void leg_pose(const bike* b, rider_bone bones[rider_bone_count]) {
  dBodyID rider = b->bodies[bike_body_rider];
  const float* hlp = point(b, rider_point_left_hip);
  const float* hrp = point(b, rider_point_right_hip);
  float hips[2][3], s[3], feet[2][3], weights[2];
  body_point(rider, hlp, hips[0]);
  body_point(rider, hrp, hips[1]);
  sub3(s, hips[1], hips[0]);
  rider_feet_positions(b, feet[0], feet[1], &weights[0], &weights[1]);
  float thigh = b->model.limb_lengths[limb_thigh], shin = b->model.limb_lengths[limb_shin];
  for (int side = 0; side < 2; side++) {
    const float* hp = side == 0 ? hlp : hrp;
    float hint[3], knee[3];
    body_point(rider, hp[0] + (side == 0 ? -0.5f : 0.5f), hp[1], hp[2] - 2.0f, hint);
    two_bone_ik(hips[side], thigh, feet[side], shin, hint, knee);

    float x[3], y[3], z[3];
    sub3(y, hips[side], knee);
    normalise3(y, unit_y);
    cross3(z, s, y);
    normalise3(z, unit_z);
    cross3(x, y, z);
    set_axes(&bones[side == 0 ? rider_bone_left_thigh : rider_bone_right_thigh], hips[side], x, y, z);

    float hk[3], fk[3], n[3], e[3];
    sub3(y, knee, feet[side]);
    normalise3(y, unit_y);
    sub3(hk, hips[side], knee);
    sub3(fk, feet[side], knee);
    cross3(n, hk, fk);
    copy3(e, s);
    // Weight 0 keeps the hip line as the shin's sideways direction; weight 1 takes the normal of
    // the hip-knee-foot plane, so a planted foot turns the shin with the bend. A nearly straight
    // leg has no usable normal and keeps the hip line.
    if (dot3(n, n) >= 0.001f) {
      float ns[3];
      sub3(ns, n, s);
      madd3(e, s, ns, weights[side]);
    }
    cross3(z, e, y);
    normalise3(z, unit_z);
    cross3(x, y, z);
    set_axes(&bones[side == 0 ? rider_bone_left_shin : rider_bone_right_shin], knee, x, y, z);
  }
}

void torso_pose(const bike* b, rider_bone* bone) {
  dBodyID rider = b->bodies[bike_body_rider];
  const float* sh = point(b, rider_point_left_shoulder);
  const float* hip = point(b, rider_point_left_hip);
  float k[3], p[3], x[3], y[3], z[3];
  body_point(rider, 0.0f, sh[1], sh[2], k);
  body_point(rider, 0.0f, hip[1], hip[2], p);
  body_vector(rider, 1.0f, 0.0f, 0.0f, x);
  sub3(y, k, p);
  normalise3(y, unit_y);
  cross3(z, x, y);
  set_axes(bone, p, x, y, z);
}

void head_pose(const bike* b, float position[3], float rotation[9]) {
  dBodyID rider = b->bodies[bike_body_rider];
  body_point(rider, point(b, rider_point_head), position);
  float v[3], Y[3], Z[3];
  body_velocity(rider, v);
  body_vector(rider, 0.0f, 1.0f, 0.0f, Y);
  body_vector(rider, 0.0f, 0.0f, 1.0f, Z);
  float vz = dot3(v, Z);
  // Motion towards the rider's back is removed first. Otherwise a speed of 5 along Z would give l
  // = Z - 5Z = -4Z and turn the helmet round.
  if (vz >= 0.0f) madd3(v, v, Z, -vz);
  float l[3];
  sub3(l, Z, v);
  float l2 = dot3(l, l);
  if (l2 < 1024.0f) {
    float lz[3];
    sub3(lz, l, Z);
    madd3(l, Z, lz, sqrtf(l2) / 32.0f);
  }
  float h = sqrtf(l[0] * l[0] + l[2] * l[2]);
  // The height of l is replaced by a function of h alone. The first term peaks at h = 30 (30 * 30
  // * 0.0058333 = 5.25) and is gone from 60 on; with 0.25 * h added, h = 30 gives 12.75.
  float rise = (60.0f - h) * h * 0.0058333f;
  l[1] = (rise > 0.0f ? rise : 0.0f) + 0.25f * h;
  float L[3];
  copy3(L, l);
  normalise3(L, Z);

  float a[3], bb[3];
  for (int k = 0; k < 3; k++) {
    a[k] = 0.5547002f * (1.5f * Y[k] - Z[k]);
    bb[k] = 0.5547002f * (1.5f * Y[k] + Z[k]);
  }
  float up[3], t[3];
  sub3(t, unit_y, a);
  float tl = len3(t);
  if (tl > 0.5f) madd3(up, a, t, 0.5f / tl);
  else copy3(up, unit_y);

  float f[3], fb[3];
  // The part along a is tripled here (1 + 2) and cut to a third after the clamp (1 - 2/3), so a
  // direction within the limit comes back unchanged. The limit of 0.75 around bb thus shrinks to
  // 0.25 along a, while sideways it stays 0.75.
  madd3(f, L, a, 2.0f * dot3(L, a));
  sub3(fb, f, bb);
  float fbl = len3(fb);
  if (fbl > 0.75f) madd3(f, bb, fb, 0.75f / fbl);
  madd3(f, f, a, -(2.0f / 3.0f) * dot3(f, a));

  float x[3], y[3], z[3];
  cross3(x, up, f);
  normalise3(x, unit_x);
  cross3(y, f, x);
  normalise3(y, unit_y);
  copy3(z, f);
  normalise3(z, unit_z);
  for (int r = 0; r < 3; r++) {
    rotation[r * 3 + 0] = x[r];
    rotation[r * 3 + 1] = y[r];
    rotation[r * 3 + 2] = z[r];
  }
}

int rider_display_pose(const bike* b, float position[3], float rotation[9]) {
  dBodyID rider = b->bodies[bike_body_rider];
  dBodyID fork = b->bodies[bike_body_upper_fork];
  const dReal* R = dBodyGetRotation(rider);
  body_position(rider, position);
  // ODE stores the matrix in rows of four, hence the stride. The outputs are filled before the
  // distance test because the early return must leave the simulated pose in them.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) rotation[r * 3 + c] = (float)R[r * 4 + c];

  const float* sh = point(b, rider_point_left_shoulder);
  const float* grip = point(b, rider_point_left_grip);
  float A[3], B[3], d[3];
  body_point(rider, 0.0f, sh[1], sh[2], A);
  body_point(fork, 0.0f, grip[1], grip[2], B);
  sub3(d, A, B);
  // The tilt starts when the chest midpoint is within 1.25 of the grip midpoint and is full at
  // 0.25. At 0.75, k is 0.5 and Y moves by 0.1875 Z, about 10.6 degrees.
  float k = clampf(1.25f - len3(d), 0.0f, 1.0f);
  if (k == 0.0f) return 0;

  float X[3], Y[3], Z[3];
  for (int r = 0; r < 3; r++) {
    X[r] = rotation[r * 3 + 0];
    Y[r] = rotation[r * 3 + 1];
    Z[r] = rotation[r * 3 + 2];
  }
  float y1[3], z2[3], y2[3];
  madd3(y1, Y, Z, 0.375f * k);
  normalise3(y1, Y);
  cross3(z2, X, y1);
  cross3(y2, z2, X);
  for (int r = 0; r < 3; r++) {
    rotation[r * 3 + 0] = X[r];
    rotation[r * 3 + 1] = y2[r];
    rotation[r * 3 + 2] = z2[r];
  }
  // Keep the left hip where it is: position = hip (world) - R' * hip (body).
  float hip_world[3];
  const float* hp = point(b, rider_point_left_hip);
  body_point(rider, hp, hip_world);
  for (int r = 0; r < 3; r++)
    position[r] = hip_world[r] - (rotation[r * 3 + 0] * hp[0] + rotation[r * 3 + 1] * hp[1] +
                                  rotation[r * 3 + 2] * hp[2]);
  return 1;
}
