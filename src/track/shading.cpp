// Per-vertex shading of the terrain and terrain deformation. vertex_shade computes a
// sample's light from the track's sun and ambient and its shadow; the editor
// recomputes rectangles with shading_recompute; terrain_deform (roost dirt, editor)
// moves heights and nudges the shading so each sample keeps its offset from the
// computed shade. The GL upload of the shading blocks (shading_upload) lives with the
// renderer; the main loop calls terrain_update_step every frame.
#include <cmath>
#include <cstdint>
#include "game/race.h"
#include "track/lighting.h"
#include "track/terrain.h"

// The offsets from the computed shade, in r, g, b, that deformed ground drifts towards. They are
// in the stored half scale and darken red least.
const int shading_tint[3] = {-32, -64, -64};

int shading_dither_tick() { return race_state.tick; }

static inline int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Clamped indices repeat the edge samples outward, so neighbours beyond the field need no special
// case.
static inline float height_at(const terrain* t, int i, int j) {
  return t->heights[clampi(j, 0, t->S - 1) * t->S + clampi(i, 0, t->S - 1)];
}

// Averages the unit normals of the eight triangles around the sample, then adds sunlight and
// ambient. Neighbours outside the field keep their true x and z but take the nearest edge height.
void vertex_shade(const terrain* t, int column, int row, unsigned char* out) {
  const int S = t->S;
  const float L = t->spacing;
  int i = clampi(column, 0, S - 1), j = clampi(row, 0, S - 1);
  float p[3] = {(float)i * L, height_at(t, i, j), (float)j * L};
  // The neighbours run once around the sample. With this order the cross product of the next and
  // the current one points up; another order would flip or mix the normals. The mask with 7 joins
  // the last to the first.
  static const int off[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
  float q[8][3];
  for (int k = 0; k < 8; k++) {
    int di = off[k][0], dj = off[k][1];
    q[k][0] = (float)(i + di) * L - p[0];
    q[k][1] = height_at(t, i + di, j + dj) - p[1];
    q[k][2] = (float)(j + dj) * L - p[2];
  }
  float nx = 0, ny = 0, nz = 0;
  for (int k = 0; k < 8; k++) {
    const float* a = q[(k + 1) & 7];
    const float* b = q[k];
    // a x b
    float cx = a[1] * b[2] - a[2] * b[1];
    float cy = a[2] * b[0] - a[0] * b[2];
    float cz = a[0] * b[1] - a[1] * b[0];
    float d = sqrtf(cx * cx + cy * cy + cz * cz);
    if (d > 0.0f) {
      nx += cx / d;
      ny += cy / d;
      nz += cz / d;
    }
  }
  float d = sqrtf(nx * nx + ny * ny + nz * nz);
  if (d > 0.0f) {
    nx /= d;
    ny /= d;
    nz /= d;
  } else {
    nx = nz = 0.0f;
    ny = 1.0f;
  }
  const float* sun = lighting.sun_vector;
  float dot = nx * sun[0] + ny * sun[1] + nz * sun[2];
  dot = dot < 0.0f ? 0.0f : (dot > 1.0f ? 1.0f : dot);
  float shadow = t->shadows ? (float)t->shadows[j * S + i] : 0.0f;
  // A shadow of 255 removes all sunlight, but the ambient part stays.
  dot *= 1.0f - shadow / 255.0f;
  for (int c = 0; c < 3; c++) {
    float value = lighting.sun_colour[c] * dot + lighting.ambient[c];
    // Shading is stored at half scale to leave room above full light: a value of 1.0 gives 127.5,
    // stored as 127, and 2.0 gives 255.
    float v = value * 0.5f * 255.0f;
    int s = (v >= 255.0f) ? 255 : (v > 0.0f ? (int)v : 0);
    out[c] = (unsigned char)s;
  }
}

void shading_mark_dirty(terrain* t, int column0, int row0, int column1, int row1) {
  if (!t->shading_dirty || t->W <= 0) return;
  // Samples become block indices, and the clamp keeps them inside the bit array. Columns 440 to
  // 450 touch blocks 0 and 1.
  int c0 = clampi(column0 / shading_block_cells, 0, t->W - 1);
  int c1 = clampi(column1 / shading_block_cells, 0, t->W - 1);
  int r0 = clampi(row0 / shading_block_cells, 0, t->W - 1);
  int r1 = clampi(row1 / shading_block_cells, 0, t->W - 1);
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) {
      int b = r * t->W + c;
      // 32 blocks share a word: block 37 is bit 5 of word 1.
      t->shading_dirty[b >> 5] |= 1u << (b & 31);
    }
}

// Both corners are inclusive. The stored shade is replaced by the computed one, so tints left by
// terrain_deform in the rectangle are lost.
void shading_recompute(terrain* t, int column0, int row0, int column1, int row1) {
  if (!t->shading || !t->heights) return;
  const int S = t->S;
  column0 = clampi(column0, 0, S - 1);
  column1 = clampi(column1, 0, S - 1);
  row0 = clampi(row0, 0, S - 1);
  row1 = clampi(row1, 0, S - 1);
  for (int j = row0; j <= row1; j++)
    for (int i = column0; i <= column1; i++) vertex_shade(t, i, j, &t->shading[((size_t)j * S + i) * 3]);
  shading_mark_dirty(t, column0, row0, column1, row1);
}

// Moves the sample's offset from its computed shade towards target by the fraction factor. With
// factor 1 the step is a whole number and lands on the target, unless the byte range cuts it off.
void nudge_shading(terrain* t, int column, int row, float factor, const int* target) {
  const int S = t->S;
  int i = clampi(column, 0, S - 1), j = clampi(row, 0, S - 1);
  unsigned char v[3];
  vertex_shade(t, i, j, v);
  unsigned char* stored = &t->shading[((size_t)j * S + i) * 3];
  uint32_t seed = (uint32_t)(i + j + shading_dither_tick());
  uint32_t hash = seed * 1103515245u + 12345u;
  // A threshold from 0 to 1 that depends only on position and tick, so the same tick repeats the
  // same result.
  float q = (float)((hash >> 16) & 4095u) / 4095.0f;
  for (int c = 0; c < 3; c++) {
    int offset = (int)stored[c] - (int)v[c];
    float d = (float)(target[c] - offset) * factor;
    float fl = floorf(d);
    // The fraction decides how often the step rounds up, so tiny nudges add up over many ticks
    // instead of vanishing. For d = -0.3 the floor is -1 and the fraction 0.7: about 30% of the
    // thresholds give -1, the others 0.
    int step = (int)fl + ((d - fl) > q ? 1 : 0);
    stored[c] = (unsigned char)clampi((int)stored[c] + step, 0, 255);
  }
}

void terrain_deform(terrain* t, float x, float z, float amount) {
  if (amount == 0.0f || !t->heights || !t->shading) return;
  if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(amount)) return;
  const int S = t->S;
  const float L = t->spacing;
  float u = x / L, v = z / L;
  // Far outside the field nothing can change; keep the indices small.
  if (u < -4.0f || v < -4.0f || u > (float)S + 4.0f || v > (float)S + 4.0f) return;
  // The 4 x 4 samples around the point: u = 10.3 gives columns 9 to 12.
  int i0 = (int)floorf(u) - 1, j0 = (int)floorf(v) - 1;
  float w[4][4], sum = 0.0f;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      float du = u - (float)(i0 + c), dv = v - (float)(j0 + r);
      float dist = sqrtf(du * du + dv * dv);
      float s = dist / 2.0f;
      // A smooth falloff: 1 at the point, 0.5 one cell away, 0 from two cells on. Dividing by the
      // sum later makes the weights share out exactly amount.
      w[r][c] = dist <= 2.0f ? 1.0f - 3.0f * s * s + 2.0f * s * s * s : 0.0f;
      sum += w[r][c];
    }
  if (!(sum > 0.0f)) return;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      int si = i0 + c, sj = j0 + r;
      float wn = w[r][c] / sum;
      // Changing one height alters the normals of the sample and its eight neighbours. Their
      // offsets must be taken before the change, so that the nudges below can put them back
      // against the new shades.
      int offsets[9][3];
      for (int k = 0; k < 9; k++) {
        int ni = clampi(si + k % 3 - 1, 0, S - 1), nj = clampi(sj + k / 3 - 1, 0, S - 1);
        unsigned char cur[3];
        vertex_shade(t, ni, nj, cur);
        const unsigned char* st = &t->shading[((size_t)nj * S + ni) * 3];
        for (int ch = 0; ch < 3; ch++) offsets[k][ch] = (int)st[ch] - (int)cur[ch];
      }
      // Shares that fall outside the field are dropped. A locked terrain keeps its heights but
      // still takes the tint below.
      if (si >= 0 && sj >= 0 && si < S && sj < S && !t->deform_lock) {
        t->modified = 1;
        float h = t->heights[sj * S + si] + amount * wn;
        if (h > t->max_height) t->max_height = h;
        if (h < t->min_height) t->min_height = h;
        t->heights[sj * S + si] = h;
      }
      for (int k = 0; k < 9; k++) nudge_shading(t, si + k % 3 - 1, sj + k / 3 - 1, 1.0f, offsets[k]);
      nudge_shading(t, si, sj, wn / 16.0f, shading_tint);
    }
}

// The budget and the block count limit the work done in one frame.
void terrain_update_step(terrain* t) {
  terrain_lod_errors(t, 1000);
  shading_upload(t, 1);
}

// Runs the error pass without a budget and returns the camera cell to the value that terrain_load
// starts with.
void terrain_update_all(terrain* t) {
  terrain_lod_errors(t, 0);
  shading_upload(t, 1);
  t->camera_cell_x = t->camera_cell_z = -1000000;
}
