// Bike collisions: tyres and part shapes against the terrain, parts against a statue
// and against another bike, the crash that throws the rider off, the down state and the
// blame timers of bike-against-bike contacts, and the soft distance limit of the
// rider's tethers. The race tick (through track_collide_rider), the placement loops and
// the force step call these.
#include "bike/collide.h"

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/body_util.h"
#include "bike/contact_shapes.h"
#include "bike/contact_terrain.h"
#include "bike/rider_pose.h"
#include "bike/shape.h"
#include "game/physics.h"
#include "game/race.h"
#include "track/terrain.h"

namespace {

constexpr float crash_ground_speed2 = 25.0f;   // (5 ft/s)^2, upside-down rider on the ground
constexpr float crash_statue_speed2 = 400.0f;  // (20 ft/s)^2, rider against a statue
constexpr float moving_speed2 = 25.0f;         // a bike counts as moving from 5 ft/s
// Blame is positive and protection negative. The crash checks in this file throw a rider only
// while his timer is at least 0.
constexpr float blame_head_on = 192.0f;
constexpr float blame_rammer = 256.0f;
constexpr float blame_victim = -640.0f;
constexpr float limit_spring = 5000.0f;
constexpr float limit_damping = 500.0f;

// Speeds are compared as squares to save the root, so the speed limits above are squares too.
float speed2(const dReal* v) { return (float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A part's shape tested against the terrain at its body's pose.
int part_terrain(shape* s, dBodyID body, const terrain* t) {
  if (!s || !body) return 0;
  float p[3], r[9];
  body_pose(body, p, r);
  return shape_terrain_collide(s, body, p, r, t);
}

// A part's shape against another shape, the other body first in every joint.
int part_shape(shape* s, dBodyID body, shape* other, dBodyID other_body, const float position[3],
               const float rotation[9], int direct_force) {
  if (!s || !body) return 0;
  float p[3], r[9];
  body_pose(body, p, r);
  return shape_collide(s, body, p, r, other, other_body, position, rotation, direct_force);
}

// Raises a timer to at least v.
void raise_blame(bike* b, float v) {
  // A negative timer is lifted as well, so a protected rider who rams another loses his
  // protection: -640 becomes 256.
  if (b->blame_timer < v) b->blame_timer = v;
}
// A negative timer (a rider already protected) drops to v or below.
void protect_victim(bike* b) {
  if (b->blame_timer < 0.0f && b->blame_timer > blame_victim) b->blame_timer = blame_victim;
}

bool bike_moving(const bike* b) { return speed2(dBodyGetLinearVel(b->bodies[bike_body_frame])) >= moving_speed2; }

}  // namespace

// Detaches the rider, starts the loose feet from where his feet are now and starts the crash
// timer. It doesn't check whether he is already off; the callers here do that by testing
// crash_timer first.
void bike_throw_rider(bike* b) {
  // Attaching a joint to two null bodies leaves it without effect but still allocated, so the same
  // joint can be attached again later.
  if (b->joints[bike_joint_rider_mount]) dJointAttach(b->joints[bike_joint_rider_mount], nullptr, nullptr);
  rider_feet_positions(b, b->loose_feet[0].position, b->loose_feet[1].position, nullptr, nullptr);
  dBodyID rider = b->bodies[bike_body_rider];
  for (int f = 0; f < 2; f++) {
    bike_foot* foot = &b->loose_feet[f];
    if (!rider) {
      memset(foot->velocity, 0, sizeof foot->velocity);
      continue;
    }
    dVector3 v;
    // The velocity at the foot's own point includes the rider's spin, so each foot flies off as it
    // was moving and not just with his centre.
    dBodyGetPointVel(rider, foot->position[0], foot->position[1], foot->position[2], v);
    for (int k = 0; k < 3; k++) foot->velocity[k] = std::isfinite(v[k]) ? (float)v[k] : 0.0f;
  }
  // A positive timer marks the rider as thrown and keeps the tests below from throwing him again.
  b->crash_timer = bike_crash_timer_start;
}

// Returns 1 when anything touches the ground. The wheels and the frame count only as a touch; the
// fork, the swingarm or the rider also put the bike down.
int bike_collide_world(bike* b) {
  const terrain* t = current_terrain;
  if (!t || !t->heights) return 0;

  // Arcade physics: the tyres lose grip with the lean, down to 0.625 from 45 degrees on.
  float f = 1.0f;
  if ((b->flags & bike_flag_arcade_physics) && b->bodies[bike_body_frame]) {
    // The lean becomes a fraction of a half turn: 22.5 degrees gives 0.125, x = 0.5 and a grip
    // factor of 0.8125; 45 degrees gives x = 1 and 0.625.
    float lambda = body_lean_angle(b->bodies[bike_body_frame]) / (float)M_PI;
    float x = 4.0f * fabsf(lambda);
    // Written as a negated test so that NaN also ends up at 1, the lowest grip.
    if (!(x <= 1.0f)) x = 1.0f;
    f = 1.0f - 0.375f * x;
  }
  int touched = 0;
  // Each part has its own test instead of one chain of ||, which would stop at the first hit and
  // leave the remaining parts without their contacts.
  if (wheel_ground_contact(t, &b->front_contact, f)) touched = 1;
  if (wheel_ground_contact(t, &b->rear_contact, f)) touched = 1;
  if (part_terrain(b->display.frame_shape, b->bodies[bike_body_frame], t)) touched = 1;

  int down = 0;
  if (part_terrain(b->display.fork_upper_shape, b->bodies[bike_body_upper_fork], t)) down = 1;
  if (part_terrain(b->display.fork_lower_shape, b->bodies[bike_body_lower_fork], t)) down = 1;
  if (part_terrain(b->display.swingarm_shape, b->bodies[bike_body_swingarm], t)) down = 1;

  dBodyID rider = b->bodies[bike_body_rider];
  if (part_terrain(b->display.rider_shape, rider, t)) {
    down = 1;
    const dReal* r = dBodyGetRotation(rider);
    // ODE stores rotations as rows of four, so this element is the height component of the rider's
    // up axis; below zero his head points down.
    bool upside_down = r[1 * 4 + 1] < 0.0;
    if (upside_down && speed2(dBodyGetLinearVel(rider)) > crash_ground_speed2 && b->crash_timer <= 0 &&
        b->blame_timer >= 0.0f)
      bike_throw_rider(b);
  }
  // Only state 0 moves to 1, so continued contact doesn't restart a down state that has already
  // advanced.
  if (down && b->down_state == 0) b->down_state = 1;
  return touched | down;
}

int bike_collide_remote(bike*) { return 0; }

// Tests one foreign shape against all of this bike's parts and returns a bit for each part hit.
// Every test runs even after a hit, since several parts can touch at once. skip_front leaves out
// the front wheel and both fork halves. other_body may be null for a shape that has no body.
int bike_parts_collide(bike* b, shape* other, dBodyID other_body, const float position[3],
                       const float rotation[9], int direct_force, int skip_front) {
  if (!other) return 0;
  int bits = 0;
  if (!skip_front && shape_wheel_collide(other, other_body, position, rotation, &b->front_contact, direct_force))
    bits |= bike_part_front_wheel;
  if (shape_wheel_collide(other, other_body, position, rotation, &b->rear_contact, direct_force))
    bits |= bike_part_rear_wheel;
  const bike_display& d = b->display;
  if (part_shape(d.frame_shape, b->bodies[bike_body_frame], other, other_body, position, rotation, direct_force))
    bits |= bike_part_frame;
  if (!skip_front) {
    if (part_shape(d.fork_upper_shape, b->bodies[bike_body_upper_fork], other, other_body, position, rotation,
                   direct_force))
      bits |= bike_part_upper_fork;
    if (part_shape(d.fork_lower_shape, b->bodies[bike_body_lower_fork], other, other_body, position, rotation,
                   direct_force))
      bits |= bike_part_lower_fork;
  }
  if (part_shape(d.swingarm_shape, b->bodies[bike_body_swingarm], other, other_body, position, rotation,
                 direct_force))
    bits |= bike_part_swingarm;
  if (part_shape(d.rider_shape, b->bodies[bike_body_rider], other, other_body, position, rotation, direct_force))
    bits |= bike_part_rider;
  return bits;
}

int bike_collide_statue(bike* b, shape* statue_shape, dBodyID statue_body, const float position[3],
                        const float rotation[9]) {
  int bits = bike_parts_collide(b, statue_shape, statue_body, position, rotation, 0, 0);
  dBodyID rider = b->bodies[bike_body_rider];
  // Unlike on the ground, the rider needn't be upside down here; touching the statue fast enough
  // is sufficient.
  if ((bits & bike_part_rider) && rider && b->crash_timer <= 0 && b->blame_timer >= 0.0f) {
    const dReal* v = dBodyGetLinearVel(rider);
    dReal rel[3] = {v[0], v[1], v[2]};
    // The speed that counts is relative to the statue. A rider at 15 ft/s meeting a statue that
    // moves towards him at 10 ft/s gives 25² = 625, above the limit of 400. Without a body the
    // statue counts as standing still.
    if (statue_body) {
      const dReal* u = dBodyGetLinearVel(statue_body);
      for (int k = 0; k < 3; k++) rel[k] -= u[k];
    }
    if (speed2(rel) > crash_statue_speed2) bike_throw_rider(b);
  }
  return bits;
}

int bike_collide_bikes(bike* a, bike* b, int fronts_only) {
  int tick = race_state.tick;
  // Read before the ticks are stamped at the end: the first contact of a tick passes 0, and a
  // later call in the same tick that involves either bike passes 1.
  int direct = a->last_bike_contact_tick == tick || b->last_bike_contact_tick == tick;

  // A's parts in turn against B's; with fronts_only, B's front parts meet only A's.
  struct part {
    shape* s;
    int body;
    int bit;
    // With fronts_only set, a's rear wheel is still tested against b's rear wheel and frame, but
    // not against b's front wheel or fork.
    int skip;
  };
  const bike_display& d = a->display;
  const part parts[] = {
      {d.front_wheel_shape, bike_body_front_wheel, bike_part_front_wheel, 0},
      {d.rear_wheel_shape, bike_body_rear_wheel, bike_part_rear_wheel, fronts_only},
      {d.frame_shape, bike_body_frame, bike_part_frame, fronts_only},
      {d.fork_upper_shape, bike_body_upper_fork, bike_part_upper_fork, 0},
      {d.fork_lower_shape, bike_body_lower_fork, bike_part_lower_fork, 0},
      {d.swingarm_shape, bike_body_swingarm, bike_part_swingarm, fronts_only},
      {d.rider_shape, bike_body_rider, bike_part_rider, fronts_only},
  };
  int a_hits = 0, b_hits = 0;
  for (const part& p : parts) {
    dBodyID body = a->bodies[p.body];
    if (!p.s || !body) continue;
    float pos[3], rot[9];
    body_pose(body, pos, rot);
    int hit = bike_parts_collide(b, p.s, body, pos, rot, direct, p.skip);
    // The returned bits name b's parts, while p.bit names the part of a that met them; collecting
    // both lets the blame step see which end of each bike was involved.
    if (hit) {
      b_hits |= hit;
      a_hits |= p.bit;
    }
  }
  if (!a_hits && !b_hits) return 0;

  // Blame: the rider who rode into the other with his front is at fault; the one hit
  // in the side is protected from crashing for a while.
  if (a_hits & b_hits & bike_part_front) {
    // A bike slower than 5 ft/s takes no blame, so a rider standing still who is hit head-on keeps
    // his timer.
    if (bike_moving(a)) raise_blame(a, blame_head_on);
    if (bike_moving(b)) raise_blame(b, blame_head_on);
  } else if (a_hits & bike_part_front) {
    if (bike_moving(a)) raise_blame(a, blame_rammer);
    protect_victim(b);
  } else if (b_hits & bike_part_front) {
    if (bike_moving(b)) raise_blame(b, blame_rammer);
    protect_victim(a);
  }
  a->last_bike_contact_tick = tick;
  b->last_bike_contact_tick = tick;
  memset(a->noted_line_ids, 0, sizeof a->noted_line_ids);
  memset(b->noted_line_ids, 0, sizeof b->noted_line_ids);
  // a_hits only gains a bit together with b_hits, so b's bits alone also tell whether there was
  // contact.
  return b_hits;
}

// Builds a sphere around the frame's position that holds every part, for a cheap test before the
// costly part tests. bounded starts at 0 and is set only at the very end, so every early return
// leaves the bounds marked as unusable, which bike_bounds_meet answers with a full test.
void bike_bounds_get(const bike* b, bike_bounds* out) {
  out->bounded = 0;
  out->radius = 0.0f;
  dBodyID frame = b->bodies[bike_body_frame];
  if (!frame) return;
  const dReal* c = dBodyGetPosition(frame);
  for (int k = 0; k < 3; k++) out->centre[k] = (float)c[k];
  float radius = 0.0f;
  bool finite = true;
  // A part reaching r from the origin of body: the sphere must hold it.
  auto hold = [&](dBodyID body, float r) {
    if (!body) return;
    const dReal* p = dBodyGetPosition(body);
    float d[3] = {(float)p[0] - out->centre[0], (float)p[1] - out->centre[1], (float)p[2] - out->centre[2]};
    float reach = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + r;
    // NaN would fail the comparison below and silently drop the part from the sphere, so it is
    // recorded and makes the whole result unbounded.
    if (!std::isfinite(reach)) finite = false;
    else if (reach > radius) radius = reach;
  };
  const bike_display& d = b->display;
  const struct {
    const shape* s;
    int body;
  } parts[] = {{d.front_wheel_shape, bike_body_front_wheel}, {d.rear_wheel_shape, bike_body_rear_wheel},
               {d.frame_shape, bike_body_frame},             {d.fork_upper_shape, bike_body_upper_fork},
               {d.fork_lower_shape, bike_body_lower_fork},   {d.swingarm_shape, bike_body_swingarm},
               {d.rider_shape, bike_body_rider}};
  for (const auto& p : parts)
    if (p.s) hold(b->bodies[p.body], p.s->bounding_radius);
  const wheel_contact* wheels[2] = {&b->front_contact, &b->rear_contact};
  // The wheels are held a second time by their contact ring, whose outer reach is ring plus
  // section radius; the larger of the two reaches wins.
  for (const wheel_contact* w : wheels)
    if (w->body) hold(w->body, w->ring_radius + w->section_radius);
  // The part tests compare single-precision distances at world coordinates: a quarter
  // of a foot covers their rounding many times over.
  radius += 0.25f;
  if (!finite || !std::isfinite(radius) || !std::isfinite(out->centre[0]) || !std::isfinite(out->centre[1]) ||
      !std::isfinite(out->centre[2]))
    return;
  out->radius = radius;
  out->bounded = 1;
}

int bike_bounds_meet(const bike_bounds* a, const bike_bounds* b) {
  // Without bounds the bikes must be assumed to meet; answering 0 would lose real contacts.
  if (!a->bounded || !b->bounded) return 1;
  float d[3] = {b->centre[0] - a->centre[0], b->centre[1] - a->centre[1], b->centre[2] - a->centre[2]};
  float reach = a->radius + b->radius;
  // Centres 6 ft apart with radii of 3.5 ft each give 36 < 49, so the parts need testing.
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < reach * reach;
}

// Acts as a soft rope between two points given in their bodies' own coordinates: slack up to
// limit, and beyond it a contact joint that pulls the bodies together.
void bike_limit_distance(dBodyID body1, const float point1[3], dBodyID body2, const float point2[3],
                         float limit) {
  if (!physics_world || !contact_group || !std::isfinite(limit)) return;
  dVector3 p1, p2;
  dBodyGetRelPointPos(body1, point1[0], point1[1], point1[2], p1);
  dBodyGetRelPointPos(body2, point2[0], point2[1], point2[2], p2);
  float d[3] = {(float)(p2[0] - p1[0]), (float)(p2[1] - p1[1]), (float)(p2[2] - p1[2])};
  float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // NaN fails this test and returns too. Passing it means the distance is above zero even for a
  // limit of 0, so the division by len below is defined.
  if (!(limit * limit < d2) || !std::isfinite(d2)) return;
  float len = sqrtf(d2);
  dContact contact;
  memset(&contact, 0, sizeof contact);
  contact.surface.mode = dContactSoftERP | dContactSoftCFM;
  // Without friction the joint acts only along the line between the points and leaves sideways
  // motion free.
  contact.surface.mu = 0.0;
  // Soft ERP and CFM make the contact give like a damped spring instead of stopping the bodies
  // dead.
  contact.surface.soft_erp = contact_erp(limit_spring, limit_damping);
  contact.surface.soft_cfm = contact_cfm(limit_spring, limit_damping);
  for (int k = 0; k < 3; k++) {
    contact.geom.pos[k] = (float)p1[k];
    // ODE pushes the first body along the contact normal, so a normal from point1 towards point2
    // draws the bodies together where an ordinary contact would part them.
    contact.geom.normal[k] = d[k] / len;
  }
  // The overstretch plays the part of penetration depth: 2.5 ft apart with a limit of 2 gives 0.5,
  // and the pull grows with it.
  contact.geom.depth = len - limit;
  physics_add_contact(&contact, body1, body2, nullptr);
}
