// Tyre and sphere contacts against the terrain's triangles. The candidate triangles are
// those of the height cells under the body's bounding square; the deepest contact over
// them wins. A tyre's contact becomes one ODE contact joint in contact_group with the
// grip, stiffness and rolling resistance of the ground tile under it. Called by the
// bike collision routines, the shape contacts and the dab and leveling logic.
#include "bike/contact_terrain.h"

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/contact_geometry.h"
#include "game/physics.h"
#include "track/terrain.h"

namespace {

// Grid cell ranges beyond this many cells per side are not searched: no tyre or shape
// sphere is that large, and it keeps a wild body position from looping for ever.
constexpr int max_cells_per_side = 64;

bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

float grid_height(const terrain* t, int a, int b) {
  int last = t->S - 1;
  int col = a < 0 ? 0 : (a > last ? last : a);
  int row = b < 0 ? 0 : (b > last ? last : b);
  return t->heights[(size_t)row * (size_t)t->S + (size_t)col];
}

void grid_point(const terrain* t, int a, int b, float out[3]) {
  out[0] = (float)a * t->spacing;
  out[1] = grid_height(t, a, b);
  out[2] = (float)b * t->spacing;
}

bool terrain_usable(const terrain* t) { return t && t->heights && t->S > 0 && t->spacing > 0.0f; }

// First and last cell index of the range [w - e, w + e]; false when it is not finite
// or too wide to search.
bool cell_range(float w, float e, float s, int* first, int* last) {
  float lo = floorf((w - e) / s);
  float hi = ceilf((w + e) / s) - 1.0f;
  if (!(lo >= -1e8f && lo <= 1e8f && hi >= -1e8f && hi <= 1e8f)) return false;
  if (hi - lo >= (float)max_cells_per_side) return false;
  *first = (int)lo;
  *last = (int)hi;
  return true;
}

// Room left for rounding when a cell is ruled out by its heights (see deepest_contact).
constexpr float reach_margin = 1.0f / 16.0f;

// The highest grid point of the cells i0..i1 by j0..j1 (their corners included).
float range_top(const terrain* t, int i0, int i1, int j0, int j1) {
  float top = -INFINITY;
  for (int b = j0; b <= j1 + 1; b++)
    for (int a = i0; a <= i1 + 1; a++) {
      float h = grid_height(t, a, b);
      if (std::isnan(h)) return INFINITY;  // rules nothing out
      if (h > top) top = h;
    }
  return top;
}

// The deepest contact of a sphere (axle null) or a tyre over the triangles under it.
int deepest_contact(const terrain* t, const float centre[3], const float* axle, float ring_radius,
                    float section_radius, float point[3], float normal[3], float* depth) {
  *depth = 0.0f;
  if (!terrain_usable(t) || !finite3(centre)) return 0;
  if (axle && !finite3(axle)) return 0;
  float e = axle ? ring_radius + section_radius : section_radius;
  if (!(e > 0.0f) || !std::isfinite(e)) return 0;
  int i0, i1, j0, j1;
  if (!cell_range(centre[0], e, t->spacing, &i0, &i1) || !cell_range(centre[2], e, t->spacing, &j0, &j1))
    return 0;

  // A cell whose four corners all lie lower than the body's lowest point (with room
  // for rounding) cannot be touched: both its triangles would give depths below 0.
  // When that holds for the whole range there is nothing to search.
  const float floor_y = centre[1] - e - reach_margin;
  if (range_top(t, i0, i1, j0, j1) < floor_y) return 0;

  float best = 0.0f;
  float best_point[3] = {0, 0, 0}, best_normal[3] = {0, 1, 0};
  for (int j = j0; j <= j1; j++) {
    for (int i = i0; i <= i1; i++) {
      if (range_top(t, i, i, j, j) < floor_y) continue;
      contact_triangle tri[2];
      terrain_cell_triangles(t, i, j, tri[0], tri[1]);
      for (int k = 0; k < 2; k++) {
        float p[3], n[3];
        float d = axle ? torus_triangle_touch(centre, axle, ring_radius, section_radius, tri[k], p, n)
                       : sphere_triangle_contact(centre, section_radius, tri[k], p, n);
        if (d > best && std::isfinite(d) && finite3(p) && finite3(n)) {
          best = d;
          memcpy(best_point, p, sizeof p);
          memcpy(best_normal, n, sizeof n);
        }
      }
    }
  }
  if (!(best > 0.0f)) return 0;

  // A normal pointing into the ground is turned horizontal, or straight up when it has
  // almost no horizontal part.
  float* n = best_normal;
  if (n[1] < 0.0f) {
    if (n[0] * n[0] + n[2] * n[2] >= 1.0f / 1024.0f) {
      n[1] = 0.0f;
    } else {
      n[0] = 0.0f;
      n[1] = 1.0f;
      n[2] = 0.0f;
    }
  }
  float len = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len > 1e-20f && std::isfinite(len)) {
    for (int k = 0; k < 3; k++) normal[k] = n[k] / len;
  } else {
    normal[0] = 0.0f;
    normal[1] = 1.0f;
    normal[2] = 0.0f;
  }
  memcpy(point, best_point, sizeof best_point);
  *depth = best;
  return 1;
}

// Index of the first curve point whose speed is 0 (end of list) or above v, or 8.
int curve_search(const float speeds[8], float v) {
  int k = 0;
  while (k < 8 && !(speeds[k] == 0.0f || speeds[k] > v)) k++;
  return k;
}

}  // namespace

float contact_erp(float k, float c) {
  float hk = contact_tick * k;
  float den = hk + c;
  if (!(den > 1e-6f) || !std::isfinite(den)) return 0.0f;  // no stiffness: no correction
  float erp = hk / den;
  return erp < 0.0f ? 0.0f : (erp > 1.0f ? 1.0f : erp);
}

float contact_cfm(float k, float c) {
  float den = contact_tick * k + c;
  if (!(den > 1e-6f) || !std::isfinite(den)) return 1e6f;  // as soft as ODE can hold
  return 1.0f / den;
}

void contact_soft_surface(dContact* contact, float mu, float k, float c) {
  if (!(mu >= 0.0f) || !std::isfinite(mu)) mu = 0.0f;
  memset(contact, 0, sizeof *contact);
  contact->surface.mode = dContactSoftERP | dContactSoftCFM | dContactApprox1;
  contact->surface.mu = mu;
  contact->surface.soft_erp = contact_erp(k, c);
  contact->surface.soft_cfm = contact_cfm(k, c);
}

void terrain_cell_triangles(const terrain* t, int i, int j, float tri_a[3][3], float tri_b[3][3]) {
  int d = ((i ^ j) & 1) == 0 ? 1 : 0;  // same parity: the diagonal from (i, j) to (i+1, j+1)
  grid_point(t, i, j, tri_a[0]);
  grid_point(t, i, j + 1, tri_a[1]);
  grid_point(t, i + 1, j + d, tri_a[2]);
  grid_point(t, i + 1, j + 1, tri_b[0]);
  grid_point(t, i + 1, j, tri_b[1]);
  grid_point(t, i, j + 1 - d, tri_b[2]);
}

int sphere_terrain_contact(const terrain* t, const float centre[3], float radius, float point[3],
                           float normal[3], float* depth) {
  return deepest_contact(t, centre, nullptr, 0.0f, radius, point, normal, depth);
}

int wheel_terrain_contact(const terrain* t, const wheel_contact* w, float point[3], float normal[3],
                          float* depth) {
  *depth = 0.0f;
  if (!w->body) return 0;
  const dReal* p = dBodyGetPosition(w->body);
  dVector3 a;
  dBodyGetRelPointPos(w->body, w->axle[0], w->axle[1], w->axle[2], a);
  float centre[3] = {(float)p[0], (float)p[1], (float)p[2]};
  float axle[3] = {(float)(a[0] - p[0]), (float)(a[1] - p[1]), (float)(a[2] - p[2])};
  return deepest_contact(t, centre, axle, w->ring_radius, w->section_radius, point, normal, depth);
}

float ground_tile_friction(const ground_tile* tile, float speed) {
  int k = curve_search(tile->friction_speed, speed);
  if (k == 0) return tile->friction[0];
  if (k == 8 || tile->friction_speed[k] == 0.0f) return tile->friction[k - 1];
  float s0 = tile->friction_speed[k - 1], s1 = tile->friction_speed[k];
  float den = s1 * s1 - s0 * s0;
  float u = den > 0.0f ? (speed * speed - s0 * s0) / den : 1.0f;
  if (!(u >= 0.0f)) u = 0.0f;
  if (u > 1.0f) u = 1.0f;
  return tile->friction[k - 1] + (tile->friction[k] - tile->friction[k - 1]) * u;
}

void ground_tile_roll_resist(const ground_tile* tile, float speed, float out[2]) {
  int k = curve_search(tile->roll_speed, speed);
  const float* lo;
  const float* hi;
  float u;
  if (k == 0) {
    lo = hi = tile->roll_resist[0];
    u = 0.0f;
  } else if (k == 8 || tile->roll_speed[k] == 0.0f) {
    lo = hi = tile->roll_resist[k - 1];
    u = 0.0f;
  } else {
    lo = tile->roll_resist[k - 1];
    hi = tile->roll_resist[k];
    float s0 = tile->roll_speed[k - 1], s1 = tile->roll_speed[k];
    u = s1 > s0 ? (speed - s0) / (s1 - s0) : 1.0f;
    if (!(u >= 0.0f)) u = 0.0f;
    if (u > 1.0f) u = 1.0f;
  }
  out[0] = lo[0] + (hi[0] - lo[0]) * u;
  out[1] = lo[1] + (hi[1] - lo[1]) * u;
}

int wheel_ground_contact(const terrain* t, wheel_contact* w, float friction_factor) {
  float point[3], normal[3], depth;
  if (!wheel_terrain_contact(t, w, point, normal, &depth)) {
    w->depth = 0.0f;
    return 0;
  }
  memcpy(w->point, point, sizeof point);
  memcpy(w->normal, normal, sizeof normal);
  w->depth = depth;
  dVector3 pv;
  dBodyGetPointVel(w->body, point[0], point[1], point[2], pv);
  for (int k = 0; k < 3; k++) w->point_velocity[k] = (float)pv[k];
  const float* v = w->point_velocity;
  if (!finite3(v)) {
    // A body state that is not finite never gets a contact.
    w->depth = 0.0f;
    return 0;
  }

  const ground_tile* tile = &t->tiles[terrain_tile_at(t, point[0], point[2])];
  float speed = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  float mu = ground_tile_friction(tile, speed) * friction_factor;

  float r = w->section_radius;
  float m = r > 0.0f ? depth / r : 1.0f;
  if (!(m <= 1.0f)) m = 1.0f;
  float m3 = m * m * m;
  float k = 1000.0f + 24000.0f * m3;
  float c = 200.0f + 2300.0f * m3;

  dContact contact;
  contact_soft_surface(&contact, mu, k, c);

  // Friction direction: across the normal and the point's velocity, or across the
  // normal and the axle when the point hardly moves.
  const float* n = normal;
  float td[3] = {n[1] * v[2] - n[2] * v[1], n[2] * v[0] - n[0] * v[2], n[0] * v[1] - n[1] * v[0]};
  float t2 = td[0] * td[0] + td[1] * td[1] + td[2] * td[2];
  if (t2 < 1.0f / 1024.0f) {
    dVector3 wa;
    dBodyVectorToWorld(w->body, w->axle[0], w->axle[1], w->axle[2], wa);
    float a[3] = {(float)wa[0], (float)wa[1], (float)wa[2]};
    td[0] = n[1] * a[2] - n[2] * a[1];
    td[1] = n[2] * a[0] - n[0] * a[2];
    td[2] = n[0] * a[1] - n[1] * a[0];
    t2 = td[0] * td[0] + td[1] * td[1] + td[2] * td[2];
  }
  if (t2 > 0.0f && std::isfinite(t2)) {
    float l = sqrtf(t2);
    for (int q = 0; q < 3; q++) contact.fdir1[q] = td[q] / l;
    contact.surface.mode |= dContactFDir1;
  }
  for (int q = 0; q < 3; q++) {
    contact.geom.pos[q] = point[q];
    contact.geom.normal[q] = normal[q];
  }
  contact.geom.depth = depth;

  physics_add_contact(&contact, w->body, nullptr, &w->feedback);

  // Rolling resistance against the velocity along the ground, fading out below 1 ft/s.
  const dReal* lv = dBodyGetLinearVel(w->body);
  float vel[3] = {(float)lv[0], (float)lv[1], (float)lv[2]};
  float vn = vel[0] * n[0] + vel[1] * n[1] + vel[2] * n[2];
  float vt[3] = {vel[0] - vn * n[0], vel[1] - vn * n[1], vel[2] - vn * n[2]};
  float sigma = sqrtf(vt[0] * vt[0] + vt[1] * vt[1] + vt[2] * vt[2]);
  if (std::isfinite(sigma)) {
    float pair[2];
    ground_tile_roll_resist(tile, sigma, pair);
    float f = -(pair[0] + (pair[1] - pair[0]) * m);
    float scale = sigma > 1.0f ? f / sigma : f;
    if (std::isfinite(scale) && scale != 0.0f) dBodyAddForce(w->body, scale * vt[0], scale * vt[1], scale * vt[2]);
  }
  return 1;
}
