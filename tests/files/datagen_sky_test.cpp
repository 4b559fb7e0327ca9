// The generated sky as the renderer maps it: the five box faces meet without seams,
// each side face has its horizon in the middle with blue above and a muted distance
// colour below, the pictures are smooth (no hard blocks), and the polar environment
// map shows the same sky the box does in every direction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/files_roots.h"

namespace {

struct picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // Bilinear sample at texture coordinates (s, t), t = 0 the first row, clamped.
  void sample(float s, float t, float out[3]) const {
    float x = s * w - 0.5f, y = t * h - 0.5f;
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    float fx = x - x0, fy = y - y0;
    auto at = [&](int xi, int yi, int c) {
      xi = xi < 0 ? 0 : (xi >= w ? w - 1 : xi);
      yi = yi < 0 ? 0 : (yi >= h ? h - 1 : yi);
      return (float)rgb[((size_t)yi * w + xi) * 3 + c];
    };
    for (int c = 0; c < 3; c++) {
      float a = at(x0, y0, c) + (at(x0 + 1, y0, c) - at(x0, y0, c)) * fx;
      float b = at(x0, y0 + 1, c) + (at(x0 + 1, y0 + 1, c) - at(x0, y0 + 1, c)) * fx;
      out[c] = a + (b - a) * fy;
    }
  }
};

picture read_ppm(const std::string& path) {
  picture p;
  std::string bytes = files_slurp(path);
  int maxval = 0, used = 0;
  if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &p.w, &p.h, &maxval, &used) != 3 || maxval != 255) return picture();
  size_t n = (size_t)p.w * p.h * 3;
  if (bytes.size() < (size_t)used + 1 + n) return picture();
  p.rgb.assign(bytes.begin() + used + 1, bytes.begin() + used + 1 + (long)n);
  return p;
}

const char* const face_names[5] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm"};
constexpr float lo = 1.0f / 128.0f, hi = 127.0f / 128.0f;

// The face and texture coordinates the renderer's box shows in direction d (north -z,
// east +x, south +z, west -x, up +y; the corners at lo and hi; nothing looks down).
int box_lookup(const float d[3], float* s, float* t) {
  float ax = std::fabs(d[0]), ay = d[1], az = std::fabs(d[2]);
  int face;
  float u, v;
  if (ay >= ax && ay >= az) {
    face = 4;
    u = (d[0] / ay + 1) / 2;
    v = (1 - d[2] / ay) / 2;
  } else if (az >= ax) {
    float m = az;
    if (d[2] < 0) face = 0, u = (d[0] / m + 1) / 2;
    else face = 2, u = (1 - d[0] / m) / 2;
    v = (1 - d[1] / m) / 2;
  } else {
    float m = ax;
    if (d[0] > 0) face = 1, u = (d[2] / m + 1) / 2;
    else face = 3, u = (1 - d[2] / m) / 2;
    v = (1 - d[1] / m) / 2;
  }
  *s = lo + u * (hi - lo);
  *t = lo + v * (hi - lo);
  return face;
}

// The environment map's texture coordinates of direction d: straight up at the centre,
// the horizon at radius 0.25 (the renderer's polar lookup).
void env_lookup(const float d[3], float* s, float* t) {
  float l = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  float len = std::sqrt(l * l + d[1] * d[1]);
  float r = std::acos(d[1] / len) / 6.28318531f;
  *s = 0.5f + (l > 0 ? d[0] / l * r : 0);
  *t = 0.5f + (l > 0 ? d[2] / l * r : 0);
}

struct sky {
  picture faces[5], env;
  sky() {
    for (int f = 0; f < 5; f++) faces[f] = read_ppm(std::string(KV_DATA_DIR) + "/" + face_names[f]);
    env = read_ppm(std::string(KV_DATA_DIR) + "/sky-env.ppm");
  }
  void box(const float d[3], float out[3]) const {
    float s, t;
    int f = box_lookup(d, &s, &t);
    faces[f].sample(s, t, out);
  }
};

float difference(const float a[3], const float b[3]) {
  return std::fmax(std::fabs(a[0] - b[0]), std::fmax(std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])));
}

TEST(DatagenSky, FacesMeetWithoutSeams) {
  sky k;
  for (int f = 0; f < 5; f++) ASSERT_GT(k.faces[f].w, 0) << face_names[f];
  // Pairs of directions just either side of every edge between two drawn faces. The step
  // across the edge must be no larger than the sky's own steps at the same spacing on
  // either side of it (a cloud edge may cross the seam; a seam shows as a step where
  // both faces are smooth).
  const float e = 0.004f;
  int seams = 0;
  for (int i = 0; i <= 200; i++) {
    float a = -1 + 2.0f * i / 200;
    float edges[8][2][3] = {
        // side against side, along the height of the edge
        {{1 - e, a, -1}, {1, a, -1 + e}}, {{1, a, 1 - e}, {1 - e, a, 1}},
        {{-1 + e, a, 1}, {-1, a, 1 - e}}, {{-1, a, -1 + e}, {-1 + e, a, -1}},
        // up against each side
        {{a, 1, -1 + e}, {a, 1 - e, -1}}, {{1 - e, 1, a}, {1, 1 - e, a}},
        {{a, 1, 1 - e}, {a, 1 - e, 1}}, {{-1 + e, 1, a}, {-1, 1 - e, a}},
    };
    for (auto& pair : edges) {
      float q0[3], q1[3];
      for (int c = 0; c < 3; c++) {
        q0[c] = 2 * pair[0][c] - pair[1][c];  // one more step into the first face
        q1[c] = 2 * pair[1][c] - pair[0][c];  // and into the second
      }
      float c0[3], c1[3], d0[3], d1[3];
      k.box(pair[0], c0);
      k.box(pair[1], c1);
      k.box(q0, d0);
      k.box(q1, d1);
      float across = difference(c0, c1), inside = std::fmax(difference(d0, c0), difference(c1, d1));
      if (across > 1.5f * inside + 4.0f) {
        seams++;
        ADD_FAILURE() << "seam at (" << pair[0][0] << ", " << pair[0][1] << ", " << pair[0][2] << "): step "
                      << across << " across the edge, " << inside << " beside it";
      }
      if (seams > 5) return;
    }
  }
}

TEST(DatagenSky, SideFacesHaveTheirHorizonInTheMiddle) {
  sky k;
  for (int f = 0; f < 4; f++) {
    const picture& p = k.faces[f];
    ASSERT_GT(p.w, 0) << face_names[f];
    // Mean blueness (blue over red) of a row at t.
    auto blueness = [&](float t) {
      double sum = 0;
      for (int x = 0; x < p.w; x++) {
        float c[3];
        p.sample((x + 0.5f) / p.w, t, c);
        sum += c[2] - c[0];
      }
      return sum / p.w;
    };
    SCOPED_TRACE(face_names[f]);
    EXPECT_GT(blueness(0.08f), 70.0);  // high up: a blue sky, clouds and all
    EXPECT_GT(blueness(0.3f), 70.0);
    EXPECT_LT(blueness(0.5f), 45.0);   // the horizon: pale haze
    EXPECT_LT(blueness(0.9f), 10.0);   // below it: no sky
    // The clear sky pales towards the horizon: the bluest texels of each row.
    auto bluest = [&](float t) {
      float best = -255;
      for (int x = 0; x < p.w; x++) {
        float c[3];
        p.sample((x + 0.5f) / p.w, t, c);
        best = std::fmax(best, c[2] - c[0]);
      }
      return best;
    };
    EXPECT_GT(bluest(0.08f), bluest(0.35f));
    EXPECT_GT(bluest(0.35f), bluest(0.48f));
  }
}

TEST(DatagenSky, BoxFacesAreSmooth) {
  sky k;
  for (const picture& face : k.faces) {
    const picture* p = &face;
    ASSERT_GT(p->w, 0);
    // Hard-edged blocks show as large steps between neighbouring texels, lined up in
    // columns along the block's edge.
    int large = 0, pairs = 0, longest = 0;
    std::vector<int> run((size_t)p->w, 0);
    for (int y = 0; y < p->h; y++)
      for (int x = 0; x + 1 < p->w; x++) {
        const unsigned char* a = &p->rgb[((size_t)y * p->w + x) * 3];
        int step = 0;
        for (int c = 0; c < 3; c++) step = std::max(step, std::abs(a[c] - a[c + 3]));
        large += step > 24;
        run[x] = step > 24 ? run[x] + 1 : 0;
        longest = std::max(longest, run[x]);
        pairs++;
      }
    EXPECT_LT(large, pairs / 500) << large << " of " << pairs;
    EXPECT_LT(longest, 8) << "rows of large steps in one column";
  }
}

TEST(DatagenSky, EnvironmentMapShowsTheSkyOfTheBox) {
  sky k;
  ASSERT_GT(k.env.w, 0);
  // Zenith blue at the centre, pale haze on the horizon ring.
  float c[3];
  k.env.sample(0.5f, 0.5f, c);
  float up[3] = {0, 1, 0}, box_up[3];
  k.box(up, box_up);
  EXPECT_LT(difference(c, box_up), 12.0f);
  // Every direction above the horizon, over a grid: the environment map's colour is the
  // box's, within what its coarser resolution blurs.
  double total = 0;
  int n = 0;
  for (int i = 0; i < 36; i++)
    for (int j = 1; j <= 8; j++) {
      float yaw = 6.2831853f * i / 36, elevation = 1.5f * j / 9;
      float d[3] = {std::cos(elevation) * std::cos(yaw), std::sin(elevation), std::cos(elevation) * std::sin(yaw)};
      float s, t, e[3], b[3];
      env_lookup(d, &s, &t);
      k.env.sample(s, t, e);
      k.box(d, b);
      total += difference(e, b);
      n++;
    }
  EXPECT_LT(total / n, 14.0) << "mean difference between the environment map and the box";
}

}  // namespace
