// Terrain queries: the height, the upward normal and the standing orientation at a
// world point, and the ground tile under it. Every cell is split into two triangles
// along a diagonal that alternates with the parity of i + j; the mesh and the contact
// code split cells the same way. Called by statues, roost, robots, cameras, the scene
// and the editor.
#include <cmath>
#include "track/terrain.h"

// A grid coordinate in cell units, kept finite and within a cell or two of the field
// so that it can become an index; points further out read the edge anyway.
static float clamp_grid(float u, int S) {
  if (!(u >= -2.0f)) return u != u ? 0.0f : -2.0f;  // NaN -> 0, far below -> -2
  float hi = (float)(S + 1);
  return u > hi ? hi : u;
}

static inline float sample(const terrain* t, int i, int j) {
  int S = t->S;
  i = i < 0 ? 0 : (i > S - 1 ? S - 1 : i);
  j = j < 0 ? 0 : (j > S - 1 ? S - 1 : j);
  return t->heights[j * S + i];
}

terrain_triangle terrain_cell_triangle(float u, float v) {
  int i = (int)floorf(u), j = (int)floorf(v);
  float fu = u - (float)i, fv = v - (float)j;
  float a;
  int c0, c1;
  if (((i ^ j) & 1) == 0) {
    a = 1.0f - fu;
    c0 = i + 1;
    c1 = i;
  } else {
    a = fu;
    c0 = i;
    c1 = i + 1;
  }
  if (a + fv <= 1.0f) return {c0, j, c1, j, c0, j + 1, a, fv};
  return {c1, j + 1, c0, j + 1, c1, j, 1.0f - a, 1.0f - fv};
}

static terrain_triangle select_triangle(const terrain* t, float x, float z) {
  float inv = 1.0f / t->spacing;
  return terrain_cell_triangle(clamp_grid(x * inv, t->S), clamp_grid(z * inv, t->S));
}

float terrain_height(const terrain* t, float x, float z) {
  if (!t || !t->heights) return 0.0f;
  terrain_triangle tr = select_triangle(t, x, z);
  float hp = sample(t, tr.pi, tr.pj);
  float hq = sample(t, tr.qi, tr.qj);
  float hr = sample(t, tr.ri, tr.rj);
  return hp + (hr - hp) * tr.wz + (hq - hp) * tr.wx;
}

void terrain_normal(const terrain* t, float x, float z, float* out) {
  if (!t || !t->heights) {
    out[0] = 0.0f;
    out[1] = 1.0f;
    out[2] = 0.0f;
    return;
  }
  terrain_triangle tr = select_triangle(t, x, z);
  float L = t->spacing;
  float hp = sample(t, tr.pi, tr.pj);
  float e1x = (float)(tr.qi - tr.pi) * L, e1y = sample(t, tr.qi, tr.qj) - hp;
  float e2y = sample(t, tr.ri, tr.rj) - hp, e2z = (float)(tr.rj - tr.pj) * L;
  // E1 = (e1x, e1y, 0), E2 = (0, e2y, e2z); N = E1 x E2.
  float nx = e1y * e2z, ny = -e1x * e2z, nz = e1x * e2y;
  if (ny < 0.0f) {
    nx = -nx;
    ny = -ny;
    nz = -nz;
  }
  out[0] = nx;
  out[1] = ny;
  out[2] = nz;
}

static void normalise3(float* v) {
  float d = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (d > 0.0f) {
    float k = 1.0f / d;
    v[0] *= k;
    v[1] *= k;
    v[2] *= k;
  }
}

static void cross3(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void ground_orientation(float* m, float x, float z, float angle) {
  if (angle >= 3.25f || angle != angle) {
    for (int k = 0; k < 9; k++) m[k] = (k % 4 == 0) ? 1.0f : 0.0f;
    return;
  }
  float x0[3] = {cosf(angle), 0.0f, -sinf(angle)};
  float up[3];
  if (angle <= -6.283185307179586f || !current_terrain || !current_terrain->heights) {
    up[0] = 0.0f;
    up[1] = 1.0f;
    up[2] = 0.0f;
  } else {
    const terrain* t = current_terrain;
    float x1 = x + 1.0f, z1 = z + 1.0f;
    float h0 = terrain_height(t, x, z);
    float hx = terrain_height(t, x1, z);
    float hz = terrain_height(t, x, z1);
    float dx = x1 - x, dz = z1 - z;
    up[0] = -(hx - h0) * dz;
    up[1] = dx * dz;
    up[2] = -(hz - h0) * dx;
    if (!(up[1] > 0.0f)) {  // a point so large that x + 1 == x
      up[0] = 0.0f;
      up[1] = 1.0f;
      up[2] = 0.0f;
    }
    normalise3(up);
  }
  float zz[3], xx[3];
  cross3(x0, up, zz);
  normalise3(zz);
  cross3(up, zz, xx);
  normalise3(up);
  // Columns X, up, Z; stored row by row.
  for (int r = 0; r < 3; r++) {
    m[r * 3 + 0] = xx[r];
    m[r * 3 + 1] = up[r];
    m[r * 3 + 2] = zz[r];
  }
}

int terrain_tile_at(const terrain* t, float x, float z) {
  if (!t || !t->tilemap || t->tile_size <= 0.0f) return 0;
  int side = 1 << t->n;
  float u = x / t->tile_size, v = z / t->tile_size;
  int c = (u >= 0.0f) ? (u < (float)side ? (int)u : side - 1) : 0;  // NaN -> 0
  int r = (v >= 0.0f) ? (v < (float)side ? (int)v : side - 1) : 0;
  return t->tilemap[r * side + c];
}
