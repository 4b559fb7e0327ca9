// Sphere contacts of collision shapes: a shape's spheres placed at a body's pose and
// tested against the terrain, against another shape's spheres and against a tyre (a
// proxy sphere at the ring point nearest to each shape sphere). Overlaps become contact
// joints in contact_group, or equal and opposite penalty forces in the direct-force
// mode. Called by the bike collision routines and the force step.
#include "bike/contact_shapes.h"

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/contact_geometry.h"
#include "bike/contact_terrain.h"
#include "bike/shape.h"
#include "game/physics.h"

namespace {

bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void point_velocity(dBodyID body, const float p[3], float out[3]) {
  if (!body) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  dVector3 v;
  dBodyGetPointVel(body, p[0], p[1], p[2], v);
  for (int k = 0; k < 3; k++) out[k] = (float)v[k];
}

float smaller(float a, float b) { return b < a ? b : a; }

// One soft contact joint (friction-pyramid mode) between body1 (pushed along the
// normal) and body2; either may be null. Nothing non-finite reaches ODE.
void make_contact(dBodyID body1, dBodyID body2, float mu, float k, float c, const float pos[3],
                  const float normal[3], float depth) {
  if (!finite3(pos) || !finite3(normal) || !std::isfinite(depth)) return;
  dContact contact;
  contact_soft_surface(&contact, mu, k, c);
  for (int q = 0; q < 3; q++) {
    contact.geom.pos[q] = pos[q];
    contact.geom.normal[q] = normal[q];
  }
  contact.geom.depth = depth;
  physics_add_contact(&contact, body1, body2, nullptr);
}

}  // namespace

void body_pose(dBodyID body, float position[3], float rotation[9]) {
  const dReal* p = dBodyGetPosition(body);
  const dReal* r = dBodyGetRotation(body);  // 3 rows of 4
  for (int i = 0; i < 3; i++) {
    position[i] = (float)p[i];
    for (int j = 0; j < 3; j++) rotation[i * 3 + j] = (float)r[i * 4 + j];
  }
}

void shape_place(shape* s, const float position[3], const float rotation[9]) {
  // The body-frame centres come from the cached template; a shape that is not an
  // instance keeps what its spheres hold (world positions already).
  const shape* from = s->template_shape;
  if (!from || from->count != s->count) return;
  for (int i = 0; i < s->count; i++) {
    const shape_sphere& t = from->spheres[i];
    shape_sphere& w = s->spheres[i];
    w.x = position[0] + rotation[0] * t.x + rotation[1] * t.y + rotation[2] * t.z;
    w.y = position[1] + rotation[3] * t.x + rotation[4] * t.y + rotation[5] * t.z;
    w.z = position[2] + rotation[6] * t.x + rotation[7] * t.y + rotation[8] * t.z;
  }
}

int sphere_sphere_contact(const shape_sphere* s1, dBodyID body1, const shape_sphere* s2, dBodyID body2,
                          int direct_force, wheel_contact* record) {
  float d[3] = {s2->x - s1->x, s2->y - s1->y, s2->z - s1->z};
  float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  float reach = s1->radius + s2->radius;
  if (!(reach * reach > d2)) return 0;  // also refuses non-finite input
  if (!body1 && !body2) return 1;

  float len = sqrtf(d2);
  float depth = reach - len;
  float n[3], p[3];
  if (len > 1e-6f) {
    for (int k = 0; k < 3; k++) n[k] = d[k] / len;
  } else {
    // Coincident centres have no direction between them: push straight up.
    n[0] = 0.0f;
    n[1] = 1.0f;
    n[2] = 0.0f;
  }
  const float c1[3] = {s1->x, s1->y, s1->z};
  for (int k = 0; k < 3; k++) p[k] = c1[k] + n[k] * (s1->radius - depth * 0.5f);

  if (record) {
    memcpy(record->point, p, sizeof p);
    point_velocity(body1, p, record->point_velocity);
    memcpy(record->normal, n, sizeof n);
    record->depth = depth;
    memset(&record->feedback, 0, sizeof record->feedback);
  }

  float k = smaller(s1->spring, s2->spring);
  float c = smaller(s1->damping, s2->damping);
  float mu = smaller(s1->friction, s2->friction);
  if (!direct_force) {
    make_contact(body2, body1, mu, k, c, p, n, depth);
    return 1;
  }

  float u1[3], u2[3];
  point_velocity(body1, p, u1);
  point_velocity(body2, p, u2);
  float closing = (u1[0] - u2[0]) * n[0] + (u1[1] - u2[1]) * n[1] + (u1[2] - u2[2]) * n[2];
  float f = k * depth + c * closing;
  if (!std::isfinite(f)) return 1;
  if (f > shape_direct_force_limit) f = shape_direct_force_limit;
  if (f < -shape_direct_force_limit) f = -shape_direct_force_limit;
  if (body2 && dBodyIsEnabled(body2)) dBodyAddForceAtPos(body2, f * n[0], f * n[1], f * n[2], p[0], p[1], p[2]);
  if (body1 && dBodyIsEnabled(body1))
    dBodyAddForceAtPos(body1, -f * n[0], -f * n[1], -f * n[2], p[0], p[1], p[2]);
  return 1;
}

int shape_terrain_collide(shape* s, dBodyID body, const float position[3], const float rotation[9],
                          const terrain* t) {
  shape_place(s, position, rotation);
  int hit = 0;
  for (int i = 0; i < s->count; i++) {
    const shape_sphere& sp = s->spheres[i];
    float centre[3] = {sp.x, sp.y, sp.z};
    float point[3], normal[3], depth;
    if (!sphere_terrain_contact(t, centre, sp.radius, point, normal, &depth)) continue;
    hit = 1;
    if (body)
      make_contact(body, nullptr, sp.friction, shape_terrain_spring, shape_terrain_damping, point, normal, depth);
  }
  return hit;
}

int shape_collide(shape* s1, dBodyID body1, const float position1[3], const float rotation1[9],
                  shape* s2, dBodyID body2, const float position2[3], const float rotation2[9],
                  int direct_force) {
  float d[3] = {position2[0] - position1[0], position2[1] - position1[1], position2[2] - position1[2]};
  float reach = s1->bounding_radius + s2->bounding_radius;
  if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < reach * reach)) return 0;
  shape_place(s1, position1, rotation1);
  shape_place(s2, position2, rotation2);
  int hit = 0;
  for (int i = 0; i < s1->count; i++)
    for (int j = 0; j < s2->count; j++)
      if (sphere_sphere_contact(&s1->spheres[i], body1, &s2->spheres[j], body2, direct_force, nullptr)) hit = 1;
  return hit;
}

int shape_wheel_collide(shape* s, dBodyID body, const float position[3], const float rotation[9],
                        wheel_contact* w, int direct_force) {
  if (!w->body) return 0;
  const dReal* wp = dBodyGetPosition(w->body);
  float centre[3] = {(float)wp[0], (float)wp[1], (float)wp[2]};
  float d[3] = {centre[0] - position[0], centre[1] - position[1], centre[2] - position[2]};
  float reach = w->ring_radius + w->section_radius + s->bounding_radius;
  if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < reach * reach)) return 0;

  dVector3 a;
  dBodyGetRelPointPos(w->body, w->axle[0], w->axle[1], w->axle[2], a);
  float axle[3] = {(float)(a[0] - wp[0]), (float)(a[1] - wp[1]), (float)(a[2] - wp[2])};
  shape_place(s, position, rotation);

  int hit = 0;
  wheel_contact best;
  memset(&best, 0, sizeof best);
  for (int i = 0; i < s->count; i++) {
    const shape_sphere& sp = s->spheres[i];
    float c[3] = {sp.x, sp.y, sp.z};
    shape_sphere proxy;
    float ring[3];
    ring_nearest_point(centre, axle, w->ring_radius, c, ring);
    proxy.x = ring[0];
    proxy.y = ring[1];
    proxy.z = ring[2];
    proxy.radius = w->section_radius;
    proxy.friction = tyre_proxy_friction;
    proxy.spring = tyre_proxy_spring;
    proxy.damping = tyre_proxy_damping;
    wheel_contact scratch;
    memset(&scratch, 0, sizeof scratch);
    if (!sphere_sphere_contact(&proxy, w->body, &sp, body, direct_force, &scratch)) continue;
    hit = 1;
    if (scratch.depth > best.depth) best = scratch;
  }
  // A tyre on the ground keeps its terrain contact; an airborne one takes this one.
  if (best.depth > 0.0f && w->depth == 0.0f) {
    memcpy(w->point, best.point, sizeof w->point);
    memcpy(w->point_velocity, best.point_velocity, sizeof w->point_velocity);
    memcpy(w->normal, best.normal, sizeof w->normal);
    w->depth = best.depth;
    memset(&w->feedback, 0, sizeof w->feedback);
  }
  return hit;
}
