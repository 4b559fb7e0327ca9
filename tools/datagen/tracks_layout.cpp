// The default track "duruvuzuri": a closed motocross lap through the middle of a
// 1024 ft field. The centre line is a closed Catmull-Rom spline resampled every 2 ft;
// the track surface is a profile along it (width, jumps, berms from curvature) laid
// over rolling ground and blended into it over a shoulder.
#include "tracks_layout.h"

#include <cmath>

namespace {

const float pi = 3.14159265f;

float smoothstep(float a, float b, float x) {
  if (x <= a) return 0.0f;
  if (x >= b) return 1.0f;
  float t = (x - a) / (b - a);
  return t * t * (3 - 2 * t);
}

// The lap, in riding order, starting on the start straight (riders head north, -z).
const float control[][2] = {
    {512, 700}, {512, 610}, {522, 545}, {566, 512}, {650, 502}, {765, 502}, {838, 478}, {862, 424},
    {826, 386}, {700, 380}, {560, 380}, {462, 376}, {402, 338}, {418, 286}, {498, 270}, {650, 270},
    {782, 266}, {850, 238}, {842, 178}, {762, 160}, {600, 160}, {420, 160}, {282, 170}, {204, 222},
    {182, 320}, {180, 480}, {190, 620}, {228, 702}, {300, 760}, {380, 800}, {446, 818}, {498, 795},
};
const int control_count = sizeof control / sizeof control[0];

void catmull(const float* p0, const float* p1, const float* p2, const float* p3, float t, float* out) {
  float t2 = t * t, t3 = t2 * t;
  for (int k = 0; k < 2; k++)
    out[k] = 0.5f * (2 * p1[k] + (-p0[k] + p2[k]) * t + (2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k]) * t2 +
                     (-p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k]) * t3);
}

// Concave take-off face: slope grows from 0 to the lip angle at the top.
float kicker(float u, float len, float h) { return u <= 0 ? 0 : (u >= len ? h : h * (u / len) * (u / len)); }
// Smooth descent from h to 0 over len (landings, backsides).
float descent(float u, float len, float h) { return h * (1 - smoothstep(0, len, u)); }

float feature_height(const track_feature& f, float s) {
  float u = s - f.s0;
  if (u < 0 || s > f.s1) return 0;
  float h = f.height;
  if (f.kind == "tabletop") {
    // Take-off with a 30 degree lip (slope 2h/len at the top), a flat top, a gentle landing.
    float lt = 2 * h / 0.58f, top = 34, ll = 26;
    if (u < lt) return kicker(u, lt, h);
    if (u < lt + top) return h;
    return descent(u - lt - top, ll, h);
  }
  if (f.kind == "double") {
    float lt = 2 * h / 0.62f, back = 10, gap = 28, up = 10, peak = 4, ll = 28;
    if (u < lt) return kicker(u, lt, h);
    u -= lt;
    if (u < back) return descent(u, back, h);
    u -= back;
    if (u < gap) return 0;
    u -= gap;
    if (u < up) return h * smoothstep(0, up, u);
    u -= up;
    if (u < peak) return h;
    return descent(u - peak, ll, h);
  }
  if (f.kind == "step-up") {
    // A 4 ft kicker (28 degree lip) onto a plateau h high, then a long gentle roll-down.
    float kh = 4, lt = 2 * kh / 0.53f, dip = 10, face = 6, plateau = 44, ll = 40;
    if (u < lt) return kicker(u, lt, kh);
    u -= lt;
    if (u < dip) return kh - 1.0f * smoothstep(0, dip, u);
    u -= dip;
    if (u < face) return (kh - 1) + (h - kh + 1) * smoothstep(0, face, u);
    u -= face;
    if (u < plateau) return h;
    return descent(u - plateau, ll, h);
  }
  if (f.kind == "rhythm") {
    float period = 26;
    float v = sinf(pi * u / period);
    return h * v * v;
  }
  if (f.kind == "whoops") {
    float period = 12;
    float v = sinf(pi * u / period);
    return h * v * v;
  }
  return 0;
}

struct grid_index {
  float cell = 32;
  int side = 33;
  std::vector<std::vector<int>> cells;
};

}  // namespace

float design_ground(float x, float z) {
  float h = 30 + 5.5f * sinf(x / 150.0f + 0.7f) * cosf(z / 190.0f - 0.3f) + 3.5f * sinf((x + 0.6f * z) / 240.0f) +
            2.0f * cosf((x - z) / 95.0f);
  // Hills around the field.
  float dx = fabsf(x - 512), dz = fabsf(z - 512);
  float r = sqrtf(dx * dx + dz * dz);
  h += 26 * smoothstep(430, 620, r) + 10 * smoothstep(470, 512, fmaxf(dx, dz));
  // A flat start area around the gates.
  float pad = (1 - smoothstep(95, 150, fabsf(x - 512))) * (1 - smoothstep(0, 60, fmaxf(650 - z, z - 930)));
  float flat = 30.0f;
  return h + (flat - h) * pad;
}

int design_index_at(const track_design* d, float s) {
  int n = (int)d->line.size();
  float step = d->length / (float)n;
  int i = (int)floorf(s / step + 0.5f);
  return ((i % n) + n) % n;
}

float design_s_at(const track_design* d, float x, float z) {
  float best = 1e30f, s = 0;
  for (const track_point& p : d->line) {
    float e = (p.x - x) * (p.x - x) + (p.z - z) * (p.z - z);
    if (e < best) {
      best = e;
      s = p.s;
    }
  }
  return s;
}

void design_build(track_design* d) {
  d->n = 8;
  d->L = 2.0f;
  d->S = (1 << (d->n + 1)) + 1;
  d->start_height = 30.0f;

  // 1. Sample the spline densely, then resample every 2 ft of arc length.
  std::vector<float> dense;
  for (int k = 0; k < control_count; k++) {
    const float* p0 = control[(k + control_count - 1) % control_count];
    const float* p1 = control[k];
    const float* p2 = control[(k + 1) % control_count];
    const float* p3 = control[(k + 2) % control_count];
    for (int m = 0; m < 400; m++) {
      float out[2];
      catmull(p0, p1, p2, p3, m / 400.0f, out);
      dense.push_back(out[0]);
      dense.push_back(out[1]);
    }
  }
  int dn = (int)dense.size() / 2;
  std::vector<float> acc(dn + 1, 0);
  for (int k = 0; k < dn; k++) {
    int k1 = (k + 1) % dn;
    float dx = dense[2 * k1] - dense[2 * k], dz = dense[2 * k1 + 1] - dense[2 * k + 1];
    acc[k + 1] = acc[k] + sqrtf(dx * dx + dz * dz);
  }
  float total = acc[dn];
  int count = (int)(total / 2.0f);
  float step = total / count;
  d->length = total;
  d->line.assign(count, track_point{});
  int cursor = 0;
  for (int k = 0; k < count; k++) {
    float s = k * step;
    while (cursor < dn - 1 && acc[cursor + 1] < s) cursor++;
    float f = (s - acc[cursor]) / fmaxf(acc[cursor + 1] - acc[cursor], 1e-6f);
    int c1 = (cursor + 1) % dn;
    track_point& p = d->line[k];
    p.x = dense[2 * cursor] + (dense[2 * c1] - dense[2 * cursor]) * f;
    p.z = dense[2 * cursor + 1] + (dense[2 * c1 + 1] - dense[2 * cursor + 1]) * f;
    p.s = s;
  }
  // 2. Tangents and curvature (signed: positive turning right when heading -z... use
  //    the cross product of successive tangents), smoothed over +-16 ft.
  std::vector<float> curv(count);
  for (int k = 0; k < count; k++) {
    const track_point& a = d->line[(k + count - 1) % count];
    const track_point& b = d->line[(k + 1) % count];
    float tx = b.x - a.x, tz = b.z - a.z, l = sqrtf(tx * tx + tz * tz);
    d->line[k].tx = tx / l;
    d->line[k].tz = tz / l;
  }
  for (int k = 0; k < count; k++) {
    const track_point& a = d->line[(k + count - 1) % count];
    const track_point& b = d->line[(k + 1) % count];
    float cross = a.tx * b.tz - a.tz * b.tx;  // > 0: turning towards +x-of-travel... sign only
    curv[k] = cross / (2 * step);
  }
  for (int k = 0; k < count; k++) {
    float sum = 0;
    for (int m = -8; m <= 8; m++) sum += curv[(k + m + count) % count];
    float c = sum / 17;
    track_point& p = d->line[k];
    p.bank = fminf(fabsf(c) * 26.0f, 0.5f);
    // Right of travel is (-tz, tx) in x-z; a positive cross turns towards it, so the
    // outside of that turn lies to the left.
    p.side = c > 0 ? -1.0f : 1.0f;
    p.half_width = 12.0f;
  }
  // The start straight is wider.
  for (track_point& p : d->line)
    if (fabsf(p.x - 512) < 20 && p.z > 540 && p.z < 760) p.half_width = 16.0f;

  // 3. Features along the lap.
  auto at = [&](float x, float z) { return design_s_at(d, x, z); };
  auto add = [&](const char* kind, float s0, float len, float h) {
    d->features.push_back(track_feature{kind, s0, s0 + len, h});
  };
  add("tabletop", at(655, 502), 17 + 34 + 26, 5.0f);
  add("double", at(740, 380), 16 + 10 + 28 + 10 + 4 + 28, 5.0f);
  add("rhythm", at(520, 270), 26 * 6, 3.0f);
  add("whoops", at(700, 160), 12 * 14, 1.5f);
  add("tabletop", at(440, 160), 21 + 34 + 26, 6.0f);
  add("step-up", at(180, 390), 15 + 10 + 6 + 44 + 40, 7.0f);
  add("tabletop", at(300, 760) - 20, 14 + 34 + 26, 4.0f);
  for (track_point& p : d->line) {
    p.feature = 0;
    for (const track_feature& f : d->features) p.feature = fmaxf(p.feature, feature_height(f, p.s));
  }
  // Record the turns (berms) as features too, for the report.
  {
    bool in = false;
    float s0 = 0;
    for (const track_point& p : d->line) {
      if (!in && p.bank > 0.2f) {
        in = true;
        s0 = p.s;
      } else if (in && p.bank <= 0.2f) {
        in = false;
        d->features.push_back(track_feature{"berm", s0, p.s, 0});
      }
    }
  }

  // 4. Heights: the ground, with the track surface cut in and blended over a shoulder.
  const int S = d->S;
  const float L = d->L;
  const float shoulder = 18.0f;
  grid_index grid;
  grid.cells.assign(grid.side * grid.side, {});
  for (int k = 0; k < count; k++) {
    int cx = (int)(d->line[k].x / grid.cell), cz = (int)(d->line[k].z / grid.cell);
    if (cx >= 0 && cz >= 0 && cx < grid.side && cz < grid.side) grid.cells[cz * grid.side + cx].push_back(k);
  }
  std::vector<float> centre_height(count);
  for (int k = 0; k < count; k++) {
    // The ground line of the track follows the ground, smoothed along the lap.
    float sum = 0;
    for (int m = -10; m <= 10; m++) {
      const track_point& q = d->line[(k + m + count) % count];
      sum += design_ground(q.x, q.z);
    }
    centre_height[k] = sum / 21 + d->line[k].feature;
  }
  d->heights.assign((size_t)S * S, 0);
  for (int j = 0; j < S; j++)
    for (int i = 0; i < S; i++) {
      float x = i * L, z = j * L;
      float ground = design_ground(x, z);
      int cx = (int)(x / grid.cell), cz = (int)(z / grid.cell);
      float best = 1e30f;
      int bk = -1;
      for (int a = cz - 1; a <= cz + 1; a++)
        for (int b = cx - 1; b <= cx + 1; b++) {
          if (a < 0 || b < 0 || a >= grid.side || b >= grid.side) continue;
          for (int k : grid.cells[a * grid.side + b]) {
            float e = (d->line[k].x - x) * (d->line[k].x - x) + (d->line[k].z - z) * (d->line[k].z - z);
            if (e < best) {
              best = e;
              bk = k;
            }
          }
        }
      float h = ground;
      if (bk >= 0) {
        const track_point& p = d->line[bk];
        // Position across and along the track from the nearest sample.
        float rx = x - p.x, rz = z - p.z;
        float along = rx * p.tx + rz * p.tz;
        float across = rx * -p.tz + rz * p.tx;  // > 0 to the right of travel
        int k2 = along >= 0 ? (bk + 1) % count : (bk + count - 1) % count;
        float f = fminf(fabsf(along) / step, 1.0f);
        float hc = centre_height[bk] + (centre_height[k2] - centre_height[bk]) * f;
        float dist = fabsf(across);
        float hw = p.half_width;
        float outward = across * p.side;  // > 0 towards the outside of the turn
        float bank = p.bank * 0.5f * (fminf(fmaxf(outward, -hw), hw) + hw);
        float surface = hc + bank;
        if (dist <= hw) {
          h = surface;
        } else if (dist < hw + shoulder) {
          float t = smoothstep(hw, hw + shoulder, dist);
          h = surface + (ground - surface) * t;
        }
      }
      d->heights[(size_t)j * S + i] = h;
    }

  // 5. Dirt at every tile corner on the track (with a foot of margin) or the start pad.
  int corners = (1 << d->n) + 1;
  float tile = 2 * L;
  d->tile_dirt.assign((size_t)corners * corners, 0);
  for (int r = 0; r < corners; r++)
    for (int c = 0; c < corners; c++) {
      float x = c * tile, z = r * tile;
      bool dirt = fabsf(x - 512) < 92 && z > 770 && z < 915;
      if (!dirt) {
        int cx = (int)(x / grid.cell), cz = (int)(z / grid.cell);
        for (int a = cz - 1; a <= cz + 1 && !dirt; a++)
          for (int b = cx - 1; b <= cx + 1 && !dirt; b++) {
            if (a < 0 || b < 0 || a >= grid.side || b >= grid.side) continue;
            for (int k : grid.cells[a * grid.side + b]) {
              const track_point& p = d->line[k];
              float e = sqrtf((p.x - x) * (p.x - x) + (p.z - z) * (p.z - z));
              if (e < p.half_width + 1.5f) {
                dirt = true;
                break;
              }
            }
          }
      }
      d->tile_dirt[(size_t)r * corners + c] = dirt ? 1 : 0;
    }
}
