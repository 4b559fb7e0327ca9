// Sphere and tyre contacts against single triangles, for the terrain contacts (the
// deepest over the triangles under a wheel or sphere) and the tyre-against-sphere
// contacts (the ring's nearest point). Single precision throughout, no state.
#include "bike/contact_geometry.h"

#include <cmath>

namespace {

struct vec3 {
  float x, y, z;
};

vec3 load(const float v[3]) { return {v[0], v[1], v[2]}; }
void store(vec3 v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator-(vec3 a) { return {-a.x, -a.y, -a.z}; }
vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(vec3 a) { return sqrtf(dot(a, a)); }

const vec3 up = {0.0f, 1.0f, 0.0f};
const float tiny = 1.0f / 1048576.0f;  // 2^-20

// a / |a|, or the fall-back when a has no usable length.
vec3 unit_or(vec3 a, vec3 fallback) {
  float l = length(a);
  if (!(l > 1e-20f) || !std::isfinite(l)) return fallback;
  return a * (1.0f / l);
}

struct triangle {
  vec3 v[3];
  vec3 n;      // (V1 - V0) x (V2 - V0)
  vec3 m[3];   // outward edge normals (V[k+1] - V[k]) x n
};

triangle make_triangle(const contact_triangle tri) {
  triangle t;
  for (int k = 0; k < 3; k++) t.v[k] = load(tri[k]);
  t.n = cross(t.v[1] - t.v[0], t.v[2] - t.v[0]);
  for (int k = 0; k < 3; k++) t.m[k] = cross(t.v[(k + 1) % 3] - t.v[k], t.n);
  return t;
}

bool outside_edge(const triangle& t, int k, vec3 x) { return dot(x - t.v[k], t.m[k]) > 0.0f; }

bool inside_edges(const triangle& t, vec3 x) {
  return !outside_edge(t, 0, x) && !outside_edge(t, 1, x) && !outside_edge(t, 2, x);
}

// Inside all three edges seen from above (edge normals built from the vertical).
bool inside_from_above(const triangle& t, vec3 x) {
  for (int k = 0; k < 3; k++) {
    vec3 m = cross(t.v[(k + 1) % 3] - t.v[k], up);
    if (dot(x - t.v[k], m) > 0.0f) return false;
  }
  return true;
}

bool degenerate(const triangle& t) { return !(dot(t.n, t.n) > 1e-30f); }

// The triangle's unit normal, or straight up for a triangle without area.
vec3 face_normal(const triangle& t) { return unit_or(t.n, up); }

vec3 nearest_on_ring(vec3 c, vec3 a, float R, vec3 p) {
  float aa = dot(a, a);
  float alpha = aa > 0.0f ? 1.0f / aa : 0.0f;
  vec3 d = p - c;
  vec3 v = d - a * (dot(d, a) * alpha);
  for (int counter = 1; dot(v, v) < R * 1e-6f && counter < 8; counter++) {
    vec3 w = {counter & 1 ? R : 0.0f, counter & 2 ? R : 0.0f, counter & 4 ? R : 0.0f};
    v = w - a * (dot(w, a) * alpha);
  }
  float l = length(v);
  if (!(l > 0.0f)) return c;
  return c + v * (R / l);
}

bool intersect(vec3 lp, vec3 ld, vec3 pp, vec3 pn, vec3* out) {
  float denom = dot(ld, pn);
  if (denom == 0.0f) {
    *out = lp;
    return false;
  }
  float t = dot(pp - lp, pn) / denom;
  vec3 q = lp + ld * t;
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) {
    *out = lp;
    return false;
  }
  *out = q;
  return true;
}

// Sphere against the nearest point of the triangle's edges or corners: the nearest of
// the edge points whose parameter lies in [0, 1] and the three corners (on equal
// distances the earlier edge, and edges before corners). A centre beside a long edge
// is measured against that edge, not against the first edge it happens to project on.
float sphere_edge_contact(const triangle& t, vec3 c, float r, vec3 fallback, vec3* point, vec3* normal) {
  vec3 best_w = c - t.v[0];
  float best_d2 = INFINITY;
  for (int j = 0; j < 3; j++) {
    vec3 e = t.v[(j + 1) % 3] - t.v[j];
    float ee = dot(e, e);
    if (!(ee > 0.0f)) continue;  // a zero-length edge has no parameter
    float s = dot(c - t.v[j], e) / ee;
    if (!(s >= 0.0f && s <= 1.0f)) continue;
    vec3 w = c - (t.v[j] + e * s);
    float d2 = dot(w, w);
    if (d2 < best_d2) {
      best_d2 = d2;
      best_w = w;
    }
  }
  for (int k = 0; k < 3; k++) {
    vec3 w = c - t.v[k];
    float d2 = dot(w, w);
    if (d2 < best_d2) {
      best_d2 = d2;
      best_w = w;
    }
  }
  *normal = unit_or(best_w, fallback);
  *point = c - *normal * r;
  return r - length(best_w);
}

// One Newton run on the quartic P of an edge (see ring_triangle_distance).
struct edge_quartic {
  float R2, E, B, K0, h1, h0, c0;  // H = h1 t + h0, rho^2 = h1 t^2 + 2 h0 t + c0, K = E t - B
  void value_and_slope(float t, float* v, float* s) const {
    float H = h1 * t + h0, K = E * t - B, rho2 = (h1 * t + 2.0f * h0) * t + c0;
    float drho2 = 2.0f * h1 * t + 2.0f * h0;
    *v = R2 * H * H - rho2 * K * K;
    *s = 2.0f * R2 * H * h1 - drho2 * K * K - rho2 * 2.0f * K * E;
  }
};

// Steps taken at most per start. Where the edge is square to the axle (every terrain
// grid edge under a wheel rolling along a grid line) the stationary point is a double
// root of P and Newton only halves the error per step: four steps leave the contact
// inches off, sixteen settle it.
constexpr int newton_max_steps = 16;

float newton(const edge_quartic& q, float t) {
  // The slope at a point is worked out with its value (the same terms, the same bits
  // as value and slope alone) and kept for the next step when the point is taken.
  int taken = 0;
  float p, d;
  q.value_and_slope(t, &p, &d);
  while (taken < newton_max_steps) {
    if (!(fabsf(d) >= 1.0f / 1073741824.0f)) break;  // 2^-30, or not a number
    float t2 = t - p / d;
    // A step that leaves t as it is (to the bit) would be taken again and again: the
    // root is settled.
    if (t2 == t && std::signbit(t2) == std::signbit(t)) break;
    float p2, d2;
    q.value_and_slope(t2, &p2, &d2);
    if (!(fabsf(p2) <= fabsf(p))) break;
    t = t2;
    p = p2;
    d = d2;
    taken++;
  }
  return t;
}

float clamp01(float t) {
  if (!(t >= 0.0f)) return 0.0f;
  return t > 1.0f ? 1.0f : t;
}

// The distance from the ring to the triangle (see ring_triangle_distance). An edge
// that lies wholly farther than beyond from the wheel's disc (beside the wheel's plane,
// or farther than R + beyond from its centre) is not solved for: it could not be the
// nearest when the result is at most beyond - so a result up to beyond is the full
// one to the bit. INFINITY solves every edge.
float ring_distance(vec3 c, vec3 a, float R, float r, const triangle& t, vec3 n, vec3* point,
                    vec3* normal, float beyond = INFINITY) {
  float aa = dot(a, a);
  float alpha = aa > 0.0f ? 1.0f / aa : 0.0f;
  float best = INFINITY;
  int winner = -1;  // 0..2 edges, 3..5 vertices
  vec3 best_point = t.v[0], best_ring = c;
  for (int k = 0; k < 3; k++) {
    vec3 e = t.v[(k + 1) % 3] - t.v[k];
    vec3 w = c - t.v[k];
    float E = dot(e, e);
    if (!(E > 0.0f)) continue;  // the corners stand for a zero-length edge
    float B = dot(e, w), G = dot(e, a), D = dot(w, a), W = dot(w, w);
    edge_quartic q;
    q.R2 = R * R;
    q.E = E;
    q.B = B;
    q.h1 = E - alpha * G * G;
    q.h0 = -(B - alpha * G * D);
    q.c0 = W - alpha * D * D;
    float t0 = B / E;
    if (beyond < INFINITY) {
      float la = sqrtf(aa);
      float side = beyond * la, h0 = -D, h1 = G - D;  // a . (V - c) at both ends
      if ((h0 > side && h1 > side) || (h0 < -side && h1 < -side)) continue;
      vec3 x = t.v[k] + e * clamp01(t0);
      float reach = R + beyond;
      if (dot(c - x, c - x) > reach * reach) continue;
    }
    vec3 u = cross(cross(e, a), a);
    float uu = dot(u, u);
    float delta = uu >= R * 1e-6f ? fabsf(dot(u * (R / sqrtf(uu)), e)) / E : R * 0.001f;
    float ts[2] = {clamp01(newton(q, t0 - delta)), clamp01(newton(q, t0 + delta))};
    for (float s : ts) {
      vec3 x = t.v[k] + e * s;
      vec3 ring = nearest_on_ring(c, a, R, x);
      float d = length(x - ring);
      if (d < best) {
        best = d;
        winner = k;
        best_point = x;
        best_ring = ring;
      }
    }
  }
  for (int k = 0; k < 3; k++) {
    vec3 v = t.v[k] - c;
    v = v - a * (dot(v, a) * alpha);
    float l = length(v);
    if (l > R) v = v * (R / l);
    float d = length(t.v[k] - (c + v));
    if (d < best) {
      best = d;
      winner = 3 + k;
      best_point = t.v[k];
    }
  }
  if (winner < 0) {  // no edge and no finite corner: report the ring far away
    *point = c;
    *normal = unit_or(n, up);
    return 1e30f;
  }
  if (winner < 3 && best > tiny) {
    *point = best_point;
    *normal = best_ring - best_point;
  } else if (winner < 3) {
    vec3 e = t.v[(winner + 1) % 3] - t.v[winner];
    vec3 tv = cross(best_ring - c, a);
    if (dot(tv, n) < 0.0f) tv = -tv;
    vec3 m = cross(e, tv);
    if (dot(m, m) < tiny) m = n;
    *normal = unit_or(m, up);
    *point = nearest_on_ring(c, a, R, best_point) - *normal * r;
  } else {
    *point = best_point;
    *normal = dot(best_point - c, a) > 0.0f ? -a : a;
    if (!(dot(*normal, *normal) > 0.0f)) *normal = unit_or(n, up);
  }
  return best;
}

}  // namespace

int line_plane_intersect(const float line_point[3], const float line_dir[3], const float plane_point[3],
                         const float plane_normal[3], float out[3]) {
  vec3 q;
  bool hit = intersect(load(line_point), load(line_dir), load(plane_point), load(plane_normal), &q);
  store(q, out);
  return hit ? 1 : 0;
}

void ring_nearest_point(const float centre[3], const float axle[3], float ring_radius, const float p[3],
                        float out[3]) {
  store(nearest_on_ring(load(centre), load(axle), ring_radius, load(p)), out);
}

float sphere_triangle_contact(const float centre[3], float radius, const contact_triangle tri,
                              float point[3], float normal[3]) {
  triangle t = make_triangle(tri);
  vec3 c = load(centre);
  vec3 p, nn;
  float depth;
  if (degenerate(t)) {
    // No face: the triangle is a segment or a point, touched by its edges or corners.
    depth = sphere_edge_contact(t, c, radius, up, &p, &nn);
  } else if (outside_edge(t, 0, c) || outside_edge(t, 1, c) || outside_edge(t, 2, c)) {
    depth = sphere_edge_contact(t, c, radius, face_normal(t), &p, &nn);
  } else {
    vec3 nh = face_normal(t);
    depth = radius - dot(nh, c - t.v[0]);
    nn = nh;
    p = c - nh * radius;
    if (depth > 2.0f * radius) {
      // The centre lies more than a radius under the face: only a contact when it is
      // inside the triangle seen from above, pushed straight up.
      if (!inside_from_above(t, c)) {
        depth = 0.0f;
      } else {
        nn = up;
      }
    }
  }
  store(p, point);
  store(nn, normal);
  return depth;
}

float ring_triangle_distance(const float centre[3], const float axle[3], float ring_radius,
                             float section_radius, const contact_triangle tri,
                             const float tri_normal[3], float point[3], float normal[3]) {
  triangle t = make_triangle(tri);
  vec3 c = load(centre), a = load(axle), n = load(tri_normal);
  vec3 p, nn;
  float d = ring_distance(c, a, ring_radius, section_radius, t, n, &p, &nn);
  store(p, point);
  store(nn, normal);
  return d;
}

namespace {

// Room left for rounding in the reach tests below: far more than single precision loses
// at world coordinates of a few thousand feet, far less than a tyre's size.
constexpr float reach_margin = 1.0f / 16.0f;

// True when no point of the triangle comes within r of the tyre's disc (the ring and
// everything inside it), so the iterative solver, whose distances are measured from
// points of the triangle to points of the disc, can only find a distance above r: a
// depth below 0. Two lower bounds of that distance are tried: the triangle lies wholly
// on one side of the wheel's plane, beyond r; or the triangle lies farther than R + r
// from the wheel centre (the plane's distance and the distance beyond the farthest
// edge, which together bound the distance to any point of the triangle).
bool tyre_out_of_reach(const triangle& t, vec3 c, vec3 a, float R, float r) {
  float la = length(a);
  if (la > 1e-20f && std::isfinite(la)) {
    float reach = (r + reach_margin) * la;
    float h0 = dot(a, t.v[0] - c), h1 = dot(a, t.v[1] - c), h2 = dot(a, t.v[2] - c);
    if (h0 > reach && h1 > reach && h2 > reach) return true;
    if (h0 < -reach && h1 < -reach && h2 < -reach) return true;
  }
  float nn = dot(t.n, t.n);
  float plane = dot(c - t.v[0], t.n);
  float lower2 = plane * plane / nn;  // squared distance of c from the plane
  float beyond2 = 0.0f;
  for (int k = 0; k < 3; k++) {
    float o = dot(c - t.v[k], t.m[k]);
    if (o > 0.0f) {
      float o2 = o * o / dot(t.m[k], t.m[k]);
      if (o2 > beyond2) beyond2 = o2;
    }
  }
  float reach = R + r + reach_margin;
  return lower2 + beyond2 > reach * reach;
}

float torus_contact(const float centre[3], const float axle[3], float ring_radius, float section_radius,
                    const contact_triangle tri, float point[3], float normal[3], bool touching_only) {
  triangle t = make_triangle(tri);
  vec3 c = load(centre), a = load(axle);
  const float R = ring_radius, r = section_radius;
  vec3 nh = face_normal(t);
  vec3 g = cross(cross(t.n, a), a);
  if (dot(g, t.n) > 0.0f) g = -g;
  float gl = length(g);
  store(c, point);
  store(nh, normal);
  // A triangle without area, or an axle along the face normal: no contact.
  if (degenerate(t) || !(gl > 1e-20f) || !std::isfinite(gl)) return 0.0f;
  g = g * (1.0f / gl);
  vec3 pl = c + g * R, ph = c - g * R;
  float low = dot(pl - t.v[0], t.n), high = dot(ph - t.v[0], t.n);
  vec3 nn;
  if (low <= 0.0f && high > 0.0f) {
    vec3 q;
    intersect(c, g, t.v[0], t.n, &q);
    if (inside_edges(t, q)) {
      store(nearest_on_ring(c, a, R, pl) - nh * r, point);
      store(nh, normal);
      return -dot(pl - t.v[0], nh) + r;
    }
    bool mark[3];
    for (int k = 0; k < 3; k++) mark[k] = dot(a, t.v[k] - c) <= 0.0f;
    for (int k = 0; k < 3; k++) {
      int k1 = (k + 1) % 3;
      if (!outside_edge(t, k, q) || mark[k] == mark[k1]) continue;
      vec3 e;
      if (!intersect(t.v[k], t.v[k1] - t.v[k], c, a, &e)) continue;
      if (!(dot(e - c, e - c) < R * R)) continue;
      vec3 u = cross(e - c, a);
      if (dot(u, t.n) < 0.0f) u = -u;
      nn = unit_or(cross(t.v[k1] - t.v[k], u), nh);
      store(nearest_on_ring(c, a, R, e) - nn * r, point);
      store(nn, normal);
      return r - tiny;
    }
  } else if (low <= 0.0f) {
    if (inside_from_above(t, c)) {
      store(pl, point);
      store(up, normal);
      return 2.0f * R;
    }
  } else if (inside_edges(t, pl)) {
    vec3 f = pl - nh * dot(pl - t.v[0], nh);
    store(nearest_on_ring(c, a, R, f) - nh * r, point);
    store(nh, normal);
    return r - length(f - pl);
  }
  if (!touching_only) {
    float n3[3];
    store(t.n, n3);
    return r - ring_triangle_distance(centre, axle, R, r, tri, n3, point, normal);
  }
  // Only a positive depth matters: edges that cannot bring the ring within r are left
  // out of the solver (the distance found is then the full one whenever it is below r).
  if (tyre_out_of_reach(t, c, a, R, r)) return -1.0f;
  vec3 p;
  float d = ring_distance(c, a, R, r, t, t.n, &p, &nn, r + reach_margin);
  store(p, point);
  store(nn, normal);
  return r - d;
}

}  // namespace

float torus_triangle_contact(const float centre[3], const float axle[3], float ring_radius,
                             float section_radius, const contact_triangle tri, float point[3],
                             float normal[3]) {
  return torus_contact(centre, axle, ring_radius, section_radius, tri, point, normal, false);
}

float torus_triangle_touch(const float centre[3], const float axle[3], float ring_radius,
                           float section_radius, const contact_triangle tri, float point[3],
                           float normal[3]) {
  return torus_contact(centre, axle, ring_radius, section_radius, tri, point, normal, true);
}
