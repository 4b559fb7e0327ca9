// The chase and free cameras (see cameras.h). The main loop draws them once per
// frame (chase_camera_render, free_camera_render) and steers them once per tick when
// no menu is shown and the viewed rider is not the local player.
#include "game/cameras.h"

#include <cmath>

#include "bike/bike.h"
#include "game/cmdline.h"
#include "game/controls.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "render/camera.h"
#include "render/scene.h"
#include "track/terrain.h"

// Works out where two cameras stand and how they are turned, and hands render_scene an eye and a
// 3×3 rotation. The control functions change the state in chase_camera and free_camera, while the
// place functions only read it, so drawing a frame never moves a camera. Both placements end in
// camera_look_at. average_terrain_height supplies the floor: the chase view applies it during
// placement, the free camera while moving. The step sizes assume one control call per 1/128 s
// tick; another call rate would change every speed.
chase_camera_t chase_camera = {0.0f, 10.0f, 5.0f};
free_camera_t free_camera;

namespace {

const float pi = 3.14159265358979323846f;
const float tick = 1.0f / 128.0f;

// Brings an angle into -pi..pi. Infinity has to be caught first, because subtracting 2 pi from it
// changes nothing and the loop would not end.
float wrap_angle(float a) {
  if (!std::isfinite(a)) return 0.0f;
  while (a > pi) a -= 2 * pi;
  while (a < -pi) a += 2 * pi;
  return a;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Moves rate toward target by at most step, never past it.
float approach(float rate, float target, float step) {
  // With rate 0, target 0.01 and step 0.025 this returns 0.01, so a rate settles exactly on its
  // target instead of swinging around it.
  if (rate < target) return rate + step > target ? target : rate + step;
  if (rate > target) return rate - step < target ? target : rate - step;
  return rate;
}

// viewed_slot may lie outside the table, so it is checked before indexing. Callers must handle
// null.
bike* viewed() { return viewed_slot >= 0 && viewed_slot < max_riders ? rider_slots[viewed_slot] : nullptr; }

void body_velocity(dBodyID body, float v[3]) {
  const dReal* lv = dBodyGetLinearVel(body);
  for (int k = 0; k < 3; k++) v[k] = (float)lv[k];
}

}  // namespace

float average_terrain_height(const terrain* t, float x, float z, float r) {
  // The test on spacing is negated so that NaN is refused too.
  if (!t || !t->heights || t->S <= 0 || !(t->spacing > 0.0f)) return -1e9f;
  const float s = t->spacing;
  const int last = t->S - 1;
  auto height = [&](int i, int j) {
    // Clamping repeats the edge samples outwards, so a point beyond the field sees the height of
    // the nearest edge.
    i = i < 0 ? 0 : (i > last ? last : i);
    j = j < 0 ? 0 : (j > last ? last : j);
    return t->heights[(size_t)j * t->S + i];
  };
  // Keep the index range finite and bounded for any input.
  float fx0 = floorf((x - r) / s), fx1 = ceilf((x + r) / s);
  float fz0 = floorf((z - r) / s), fz1 = ceilf((z + r) / s);
  // Converting NaN or infinity to int is undefined, so such input ends here with the corner
  // sample.
  if (!std::isfinite(fx0) || !std::isfinite(fx1) || !std::isfinite(fz0) || !std::isfinite(fz1)) return height(0, 0);
  // Two samples of margin on each side bound the loops however far away the point or large the
  // radius. The upper ends are clamped to no less than the lower ones, so at least one sample is
  // visited.
  fx0 = clampf(fx0, -2.0f, (float)last + 2);
  fz0 = clampf(fz0, -2.0f, (float)last + 2);
  fx1 = clampf(fx1, fx0, (float)last + 2);
  fz1 = clampf(fz1, fz0, (float)last + 2);
  const int i0 = (int)fx0, i1 = (int)fx1, j0 = (int)fz0, j1 = (int)fz1;
  double sum = 0, weights = 0;
  for (int j = j0; j <= j1; j++)
    for (int i = i0; i <= i1; i++) {
      float dx = (float)i * s - x, dz = (float)j * s - z;
      float e = sqrtf(dx * dx + dz * dz);
      // Weight is 1 inside r and falls linearly to 0 at r + s. With s = 8 and r = 10, a sample 14
      // away gets (18 - 14) / 8 = 0.5.
      float w = e < r ? 1.0f : (e < s + r ? (s + r - e) / s : 0.0f);
      if (w <= 0.0f) continue;
      sum += (double)w * height(i, j);
      weights += w;
    }
  // Far outside the field no visited sample is near enough to have weight; the clamped edge height
  // avoids a division by zero.
  if (weights <= 0) return height(i0, j0);
  return (float)(sum / weights);
}

int camera_look_at(const float eye[3], const float target[3], float m[9]) {
  float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  float bl = sqrtf(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
  // Eye and target coincide, or a coordinate is NaN: look along -z. This still counts as success,
  // since a right vector can be built from it.
  if (!(bl > 0.0f)) {
    back[0] = 0, back[1] = 0, back[2] = 1, bl = 1;
  }
  for (float& c : back) c /= bl;
  // right = up × back with up = (0, 1, 0)
  float right[3] = {back[2], 0.0f, -back[0]};
  // back has unit length here, so rl is the sine of its angle from vertical and the 1e-6 limit
  // does not depend on the distance to the target.
  float rl = sqrtf(right[0] * right[0] + right[2] * right[2]);
  int ok = 1;
  if (!(rl > 1e-6f)) {
    // Looking straight up or down leaves right undefined, so world +x is used. The matrix stays a
    // proper rotation, and 0 tells the caller about the substitution.
    right[0] = 1, right[1] = 0, right[2] = 0, rl = 1;
    ok = 0;
  }
  for (float& c : right) c /= rl;
  // back × right needs no normalising, because both are unit vectors at right angles. An eye at
  // (0, 0, 10) looking at the origin gives the identity matrix.
  float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                 back[0] * right[1] - back[1] * right[0]};
  for (int r = 0; r < 3; r++) {
    m[r * 3 + 0] = right[r];
    m[r * 3 + 1] = up[r];
    m[r * 3 + 2] = back[r];
  }
  return ok;
}

// Finds a horizontal direction from the target to the eye, moves out by distance, then sets the
// eye's height separately. The target is chase_center carried along by the bike's frame body, so
// it leans and turns with the bike.
void chase_camera_place(const bike* b, int local, float eye[3], float rotation[9]) {
  dBodyID frame = bike_get_frame_body(b);
  dVector3 tw;
  dBodyGetRelPointPos(frame, chase_center[0], chase_center[1], chase_center[2], tw);
  float target[3] = {(float)tw[0], (float)tw[1], (float)tw[2]};
  float offset[3], distance, height;
  if (local) {
    distance = 10.0f;
    height = 5.0f;
    const dReal* R = dBodyGetRotation(frame);
    // ODE stores rotations as rows of four, so elements 2 and 10 are the x and z parts of the
    // body's z axis. Its negative is the heading, flattened to the ground plane.
    float d[3] = {-(float)R[2], 0.0f, -(float)R[10]};
    if (setting_rigid_camera.index == 0) {
      float v[3];
      body_velocity(frame, v);
      v[1] = 0.0f;
      float v2 = v[0] * v[0] + v[2] * v[2];
      if (v2 < 900.0f) {
        // Up to speed 10 the heading alone counts, at 20 k is 0.5, and from 30 on only the travel
        // direction is used. This keeps the view steady when a slow bike's velocity points
        // anywhere.
        float k = clampf((sqrtf(v2) - 10.0f) * 0.05f, 0.0f, 1.0f);
        for (int c = 0; c < 3; c++) d[c] += (v[c] - d[c]) * k;
      } else {
        for (int c = 0; c < 3; c++) d[c] = v[c];
      }
    }
    for (int c = 0; c < 3; c++) offset[c] = -d[c];
  } else {
    distance = chase_camera.distance;
    height = chase_camera.height;
    offset[0] = sinf(chase_camera.angle);
    offset[1] = 0.0f;
    offset[2] = cosf(chase_camera.angle);
  }
  float l = sqrtf(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
  if (l > 0.0f && std::isfinite(l)) {
    for (float& c : offset) c /= l;
  } else {
    // A bike pointing straight up at rest has no heading: look from behind the world.
    offset[0] = 0, offset[1] = 0, offset[2] = 1;
  }
  for (int c = 0; c < 3; c++) eye[c] = target[c] + offset[c] * distance;
  float ground = average_terrain_height(current_terrain, eye[0], eye[2], 10.0f) + 5.0f;
  // Replaces the height set by the loop above. Without a terrain, ground is hugely negative and
  // the target's height wins.
  eye[1] = fmaxf(target[1] + height, ground);
  camera_look_at(eye, target, rotation);
}

void free_camera_place(float eye[3], float rotation[9]) {
  const free_camera_t& f = free_camera;
  for (int c = 0; c < 3; c++) eye[c] = f.position[c];
  // Uses the same yaw and pitch convention as the movement in free_camera_control; the two must
  // stay in step or the camera would not fly where it looks.
  float dir[3] = {sinf(f.yaw) * cosf(f.pitch), sinf(f.pitch), cosf(f.yaw) * cosf(f.pitch)};
  float target[3] = {eye[0] + dir[0], eye[1] + dir[1], eye[2] + dir[2]};
  camera_look_at(eye, target, rotation);
}

// Only the position changes; yaw, pitch, their rates and the speed carry over.
void free_camera_reset(const bike* b) {
  if (!b) return;
  const dReal* p = dBodyGetPosition(bike_get_frame_body(b));
  free_camera.position[0] = (float)p[0];
  free_camera.position[1] = (float)p[1] + 5.0f;
  free_camera.position[2] = (float)p[2];
}

void chase_camera_render() {
  bike* b = viewed();
  if (!b) return;
  float eye[3], rotation[9];
  chase_camera_place(b, slot_kind[viewed_slot] == slot_local, eye, rotation);
  // render_scene is entered with a zero listener velocity; the bike's own velocity is stored only
  // after it returns.
  camera.listener_velocity[0] = camera.listener_velocity[1] = camera.listener_velocity[2] = 0.0f;
  render_scene(eye, rotation, -1);
  body_velocity(bike_get_frame_body(b), camera.listener_velocity);
}

void free_camera_render() {
  float eye[3], rotation[9];
  free_camera_place(eye, rotation);
  camera.listener_velocity[0] = camera.listener_velocity[1] = camera.listener_velocity[2] = 0.0f;
  render_scene(eye, rotation, -1);
}

void chase_camera_control(const float* sums) {
  chase_camera_t& c = chase_camera;
  // A steady steer sum of 1 takes 1024 ticks, or 8 seconds, for a full circle.
  c.angle = wrap_angle(c.angle + sums[channel_steer] * 2.0f * pi / 1024.0f);
  // The lower limit keeps the eye from reaching the point straight above the target, where the
  // view direction has no heading.
  if (sums[channel_throttle] > 0.5f) c.distance = fmaxf(c.distance - 1.0f / 64.0f, 0.25f);
  if (sums[channel_front_brake] > 0.5f) c.distance += 1.0f / 64.0f;
  c.height += sums[channel_shift] / 128.0f;
}

void free_camera_control(const float* sums) {
  free_camera_t& f = free_camera;
  float yaw_target, pitch_target;
  bike* b = viewed();
  if (sums[channel_back_up] > 0.125f && b) {
    // Follow: turn toward the bike and along with its motion seen from the camera.
    dBodyID frame = bike_get_frame_body(b);
    const dReal* p = dBodyGetPosition(frame);
    float v[3];
    body_velocity(frame, v);
    float p0[3], p1[3];
    for (int k = 0; k < 3; k++) {
      // p0 is the bike's offset from the camera now, p1 the offset one tick later; the change in
      // angle between them is the turn rate needed to keep up.
      p0[k] = (float)p[k] - f.position[k];
      p1[k] = p0[k] + v[k] * tick;
    }
    float yaw0 = atan2f(p0[0], p0[2]), yaw1 = atan2f(p1[0], p1[2]);
    float pitch0 = atan2f(p0[1], sqrtf(p0[0] * p0[0] + p0[2] * p0[2]));
    float pitch1 = atan2f(p1[1], sqrtf(p1[0] * p1[0] + p1[2] * p1[2]));
    // Wrapping the difference stops a crossing of ±pi from looking like a full turn. While paused
    // the body still holds a velocity but does not move, so the rate is 0.
    float r = paused ? 0.0f : clampf(wrap_angle(yaw1 - yaw0) / tick, -2 * pi, 2 * pi);
    float e = wrap_angle(yaw0 - f.yaw);
    // When the bike's motion carries it toward the view direction, following it would turn the
    // camera away, so only the error term is kept.
    if ((r < 0.0f && e > 0.0f) || (r > 0.0f && e < 0.0f)) r = 0.0f;
    yaw_target = r + clampf(e, -pi / 2, pi / 2);
    float q = paused ? 0.0f : clampf((pitch1 - pitch0) / tick, -2 * pi, 2 * pi);
    // No wrapping is needed, as both pitches lie within ±pi/2.
    float ep = pitch0 - f.pitch;
    if ((q < 0.0f && ep > 0.0f) || (q > 0.0f && ep < 0.0f)) q = 0.0f;
    pitch_target = q + ep * pi / 4;
  } else {
    yaw_target = sums[channel_steer] * 3.0f * pi / 8.0f;
    pitch_target = sums[channel_shift] * pi / 4.0f;
  }
  // Rates change by at most pi rad/s per second: reaching the full manual yaw rate of 3 pi / 8
  // from rest takes 48 ticks.
  f.yaw_rate = approach(f.yaw_rate, yaw_target, pi * tick);
  f.pitch_rate = approach(f.pitch_rate, pitch_target, pi * tick);
  f.yaw = wrap_angle(f.yaw + f.yaw_rate * tick);
  f.pitch = clampf(f.pitch + f.pitch_rate * tick, -pi / 2, pi / 2);

  if (sums[channel_throttle] > 0.5f) f.speed = fminf(f.speed + 80.0f * tick, 100.0f);
  if (sums[channel_front_brake] > 0.5f) f.speed = fmaxf(f.speed - 80.0f * tick, -100.0f);
  // Drag acts even under throttle, so the net gain is 20 per second and the speed falls back to
  // exactly 0 when released.
  f.speed = approach(f.speed, 0.0f, 60.0f * tick);
  // A camera at rest is not lifted by the ground check.
  if (fabsf(f.speed) > 0.0001f) {
    float step = f.speed * tick;
    f.position[0] += step * sinf(f.yaw) * cosf(f.pitch);
    f.position[1] += step * sinf(f.pitch);
    f.position[2] += step * cosf(f.yaw) * cosf(f.pitch);
    float ground = average_terrain_height(current_terrain, f.position[0], f.position[2], 10.0f) + 2.0f;
    if (f.position[1] < ground) f.position[1] = ground;
  }
}
