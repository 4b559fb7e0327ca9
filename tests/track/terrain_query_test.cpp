// Terrain queries: height, normal and standing orientation at world points, checked
// against an independent plane interpolation of each cell's triangle.
#include <gtest/gtest.h>

#include <cmath>

#include "support/track_builder.h"
#include "track/terrain.h"

namespace {

const float L = 2.0f;
// Heights that differ at every sample, so a wrong corner or a wrong diagonal shows.
float H(int i, int j) {
  int S = 257;
  i = i < 0 ? 0 : (i > S - 1 ? S - 1 : i);
  j = j < 0 ? 0 : (j > S - 1 ? S - 1 : j);
  return 0.5f * i + 0.25f * j + (float)((i * 7 + j * 13) % 5);
}

struct Field : ::testing::Test {
  terrain t{};
  void SetUp() override {
    track_test_terrain(&t, 7, L, H);
    current_terrain = &t;
  }
  void TearDown() override {
    current_terrain = &terrain_record;
    terrain_free(&t);
  }
};

// The triangle of the cell holding (u, v) under the alternating-diagonal rule, as
// three corners (i, j); then the plane through them.
void expected(float x, float z, float* h, float* n) {
  float u = x / L, v = z / L;
  int S = 257;
  float uc = u < 0 ? 0 : (u > S - 1 ? S - 1 : u);  // outside: the edge continues flat
  float vc = v < 0 ? 0 : (v > S - 1 ? S - 1 : v);
  int i = (int)floorf(uc), j = (int)floorf(vc);
  if (i > S - 2) i = S - 2;
  if (j > S - 2) j = S - 2;
  float fu = uc - i, fv = vc - j;
  int a[2], b[2], c[2];
  if ((i + j) % 2 == 0) {  // diagonal (i, j) - (i+1, j+1)
    a[0] = i; a[1] = j; b[0] = i + 1; b[1] = j + 1;
    if (fv <= fu) { c[0] = i + 1; c[1] = j; } else { c[0] = i; c[1] = j + 1; }
  } else {  // diagonal (i+1, j) - (i, j+1)
    a[0] = i + 1; a[1] = j; b[0] = i; b[1] = j + 1;
    if (fu + fv <= 1) { c[0] = i; c[1] = j; } else { c[0] = i + 1; c[1] = j + 1; }
  }
  // Plane h = h0 + p (u - ua) + q (v - va) through the three corners.
  float ha = H(a[0], a[1]), hb = H(b[0], b[1]), hc = H(c[0], c[1]);
  float du1 = b[0] - a[0], dv1 = b[1] - a[1], du2 = c[0] - a[0], dv2 = c[1] - a[1];
  float det = du1 * dv2 - du2 * dv1;
  float p = ((hb - ha) * dv2 - (hc - ha) * dv1) / det;
  float q = (du1 * (hc - ha) - du2 * (hb - ha)) / det;
  *h = ha + p * (uc - a[0]) + q * (vc - a[1]);
  // Upward normal of the plane in world units: (-dh/dx, 1, -dh/dz).
  n[0] = -p / L;
  n[1] = 1;
  n[2] = -q / L;
}

TEST_F(Field, HeightAndNormalMatchThePlaneOfTheCellsTriangle) {
  struct Case {
    const char* what;
    float x, z;
  } cases[] = {
      {"grid point", 10 * L, 20 * L},
      {"grid point odd", 11 * L, 20 * L},
      {"corner of the field", 0, 0},
      {"far corner", 256 * L, 256 * L},
      {"even cell, on its diagonal", (10 + 0.3f) * L, (20 + 0.3f) * L},
      {"even cell, below the diagonal", (10 + 0.7f) * L, (20 + 0.2f) * L},
      {"even cell, above the diagonal", (10 + 0.2f) * L, (20 + 0.7f) * L},
      {"odd cell, on its diagonal", (11 + 0.3f) * L, (20 + 0.7f) * L},
      {"odd cell, lower triangle", (11 + 0.2f) * L, (20 + 0.2f) * L},
      {"odd cell, upper triangle", (11 + 0.8f) * L, (20 + 0.7f) * L},
      {"middle of a cell edge in x", (30 + 0.5f) * L, 40 * L},
      {"middle of a cell edge in z", 30 * L, (40 + 0.5f) * L},
      {"on the edge x = 0", 0, (50 + 0.4f) * L},
      {"on the far edge in z", (60 + 0.25f) * L, 256 * L},
      {"outside, x < 0", -13.0f, (70 + 0.6f) * L},
      {"outside, x beyond the field", 600.0f, (70 + 0.6f) * L},
      {"outside, z < 0", (80 + 0.4f) * L, -5.0f},
      {"outside in both", -100.0f, 900.0f},
  };
  for (const Case& c : cases) {
    float h, n[3], got[3];
    expected(c.x, c.z, &h, n);
    EXPECT_NEAR(terrain_height(&t, c.x, c.z), h, 1e-4f) << c.what;
    terrain_normal(&t, c.x, c.z, got);
    if (c.x < 0 || c.x > 256 * L || c.z < 0 || c.z > 256 * L) {
      // Outside the field the surface is flat along the axis that left it.
      if (c.x < 0 || c.x > 256 * L) { EXPECT_FLOAT_EQ(got[0], 0.0f) << c.what; }
      if (c.z < 0 || c.z > 256 * L) { EXPECT_FLOAT_EQ(got[2], 0.0f) << c.what; }
      EXPECT_FLOAT_EQ(got[1], L * L) << c.what;
      continue;
    }
    // A point on a shared edge may take either triangle: compare only when inside one.
    EXPECT_FLOAT_EQ(got[1], L * L) << c.what;
    if (std::string(c.what).find("on ") == std::string::npos && std::string(c.what).find("grid") == std::string::npos &&
        std::string(c.what).find("corner") == std::string::npos && std::string(c.what).find("edge") == std::string::npos) {
      EXPECT_NEAR(got[0] / got[1], n[0], 1e-4f) << c.what;
      EXPECT_NEAR(got[2] / got[1], n[2], 1e-4f) << c.what;
    }
  }
}

TEST_F(Field, SamplePointsReturnTheirHeightExactly) {
  for (int j = 0; j < 257; j += 17)
    for (int i = 0; i < 257; i += 13) EXPECT_EQ(terrain_height(&t, i * L, j * L), H(i, j)) << i << "," << j;
}

TEST_F(Field, NeighbouringCellsUseMirroredDiagonals) {
  // Even cell (10, 20) splits along (10,20)-(11,21); odd cell (11, 20) along (12,20)-(11,21).
  // At the cell centre the height is the mean of its diagonal's two ends.
  EXPECT_NEAR(terrain_height(&t, 10.5f * L, 20.5f * L), (H(10, 20) + H(11, 21)) / 2, 1e-4f);
  EXPECT_NEAR(terrain_height(&t, 11.5f * L, 20.5f * L), (H(12, 20) + H(11, 21)) / 2, 1e-4f);
}

TEST_F(Field, CoordinatesThatAreNotFiniteOrFarOutsideStayInsideTheArray) {
  float n[3];
  const float odd[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 3e9f};
  for (float a : odd)
    for (float b : odd) {
      float h = terrain_height(&t, a, b);
      EXPECT_TRUE(std::isfinite(h));
      terrain_normal(&t, a, b, n);
      EXPECT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]));
      EXPECT_GE(terrain_tile_at(&t, a, b), 0);
    }
  EXPECT_EQ(terrain_height(&t, 1e30f, 1e30f), H(256, 256));
  EXPECT_EQ(terrain_height(&t, -1e30f, 1e30f), H(0, 256));
}

TEST_F(Field, GroundOrientation) {
  float m[9];
  // 3.25 or more: a camera-facing statue, identity.
  ground_orientation(m, 30, 40, 3.25f);
  for (int k = 0; k < 9; k++) EXPECT_EQ(m[k], k % 4 == 0 ? 1.0f : 0.0f);
  // -2 pi or less: upright, a pure rotation about y by the angle.
  float a = -7.0f;
  ground_orientation(m, 30, 40, a);
  const float want[9] = {cosf(a), 0, sinf(a), 0, 1, 0, -sinf(a), 0, cosf(a)};
  for (int k = 0; k < 9; k++) EXPECT_NEAR(m[k], want[k], 1e-5f) << k;
  // Otherwise the second column is the normalised finite-difference normal, and the
  // matrix is a rotation.
  struct P {
    float x, z, angle;
  } points[] = {{30.3f, 40.7f, 0.5f}, {101.1f, 17.9f, -2.0f}, {0.5f, 0.5f, 3.0f}, {511.5f, 300.0f, 1.0f}, {-20, 600, 0}};
  for (const P& p : points) {
    ground_orientation(m, p.x, p.z, p.angle);
    float h0 = terrain_height(&t, p.x, p.z), hx = terrain_height(&t, p.x + 1, p.z), hz = terrain_height(&t, p.x, p.z + 1);
    float up[3] = {-(hx - h0), 1, -(hz - h0)};
    float d = sqrtf(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    for (int r = 0; r < 3; r++) EXPECT_NEAR(m[r * 3 + 1], up[r] / d, 1e-5f);
    for (int c1 = 0; c1 < 3; c1++)
      for (int c2 = 0; c2 < 3; c2++) {
        float dot = 0;
        for (int r = 0; r < 3; r++) dot += m[r * 3 + c1] * m[r * 3 + c2];
        EXPECT_NEAR(dot, c1 == c2 ? 1.0f : 0.0f, 1e-5f);
      }
    // The third column is the heading's x axis crossed with up: the object keeps its
    // heading while it tilts with the ground.
    float x0[3] = {cosf(p.angle), 0, -sinf(p.angle)};
    float z[3] = {x0[1] * up[2] - x0[2] * up[1], x0[2] * up[0] - x0[0] * up[2], x0[0] * up[1] - x0[1] * up[0]};
    float zl = sqrtf(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    for (int r = 0; r < 3; r++) EXPECT_NEAR(m[r * 3 + 2], z[r] / zl, 1e-5f);
  }
}

}  // namespace
