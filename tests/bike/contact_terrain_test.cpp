// Tyre and sphere contacts against the terrain: the triangle split, depths and normals
// of spheres and tyres, the contact joint a tyre makes, the stiffness it settles on,
// rolling resistance, the ground tile's grip curve, and a tyre swept and rolled over
// the alternating diagonals of sloped and bumpy fields without spikes in its depth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "bike/contact_terrain.h"
#include "game/physics.h"
#include "support/contacts_world.h"
#include "support/track_builder.h"
#include "track/terrain.h"

namespace {

constexpr float R = 0.85f, r = 0.15f;

struct TerrainContact : ::testing::Test {
  contacts_world world;
  terrain t{};
  void SetUp() override { memset(&t, 0, sizeof t); }
  void TearDown() override { terrain_free(&t); }
  void field(const std::function<float(int, int)>& h) { track_test_terrain(&t, 7, 2.0f, h); }

  // A wheel body with its axle along the horizontal direction at heading theta (0: the
  // wheel rolls toward -z, axle +x).
  wheel_contact wheel(float mass, float x, float y, float z, float theta = 0.0f) {
    wheel_contact w;
    memset(&w, 0, sizeof w);
    w.body = world.body(mass, R + r, x, y, z);
    w.axle[0] = 1.0f;
    w.ring_radius = R;
    w.section_radius = r;
    pose(w.body, x, y, z, theta);
    return w;
  }
  static void pose(dBodyID b, float x, float y, float z, float theta) {
    float c = cosf(theta), s = sinf(theta);
    dMatrix3 m = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0};
    dBodySetRotation(b, m);
    dBodySetPosition(b, x, y, z);
  }
};

float length3(const float v[3]) { return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST_F(TerrainContact, CellTrianglesFaceUpAndSplitAsTheHeightQuery) {
  field([](int, int) { return 3.0f; });
  for (int j = -2; j < 4; j++)
    for (int i = -3; i < 3; i++) {
      float a[3][3], b[3][3];
      terrain_cell_triangles(&t, i, j, a, b);
      for (auto* tri : {a, b}) {
        float e1[3] = {tri[1][0] - tri[0][0], tri[1][1] - tri[0][1], tri[1][2] - tri[0][2]};
        float e2[3] = {tri[2][0] - tri[0][0], tri[2][1] - tri[0][1], tri[2][2] - tri[0][2]};
        float ny = e1[2] * e2[0] - e1[0] * e2[2];
        EXPECT_GT(ny, 0.0f) << "cell " << i << "," << j;
        EXPECT_FLOAT_EQ(tri[0][1], 3.0f);
      }
    }
  // On an uneven field every triangle's centroid lies on the height query's surface,
  // so the contacts and terrain_height split each cell along the same diagonal.
  field([](int i, int j) { return (float)((i * 7 + j * 13) % 5) * 0.7f - (float)(i % 3); });
  for (int j = 10; j < 16; j++)
    for (int i = 20; i < 26; i++) {
      float a[3][3], b[3][3];
      terrain_cell_triangles(&t, i, j, a, b);
      for (auto* tri : {a, b}) {
        float cx = (tri[0][0] + tri[1][0] + tri[2][0]) / 3, cz = (tri[0][2] + tri[1][2] + tri[2][2]) / 3;
        float cy = (tri[0][1] + tri[1][1] + tri[2][1]) / 3;
        EXPECT_NEAR(terrain_height(&t, cx, cz), cy, 1e-4f) << "cell " << i << "," << j;
      }
    }
}

TEST_F(TerrainContact, SphereDepthsNormalsAndTheContinuedEdge) {
  field([](int, int) { return 0.0f; });
  float p[3], n[3], d = -1;
  float resting[3] = {101.3f, 1.0f, 77.7f}, touching[3] = {101.3f, 0.999f, 77.7f};
  EXPECT_EQ(sphere_terrain_contact(&t, resting, 1.0f, p, n, &d), 0);  // depth exactly 0
  EXPECT_EQ(d, 0.0f);
  ASSERT_EQ(sphere_terrain_contact(&t, touching, 1.0f, p, n, &d), 1);
  EXPECT_NEAR(d, 0.001f, 1e-6f);

  const float g = 0.025f;  // the field rises along x, flat beyond its edges
  field([&](int i, int) { return g * 2.0f * (float)i; });
  float edge = g * t.world_size;
  float stretch = sqrtf(1 + g * g);
  struct row {
    float x, z, radius, depth;
    float y;  // height of the surface under the centre
    float slope;
  } rows[] = {
      {101.0f, 77.3f, 1.0f, -0.001f, g * 101.0f, g},  // clear by a hair
      {101.0f, 77.3f, 1.0f, 0.2f, g * 101.0f, g},
      {60.0f, -15.0f, 0.5f, 0.25f, g * 60.0f, g},    // before the field's z edge
      {-20.0f, 40.0f, 1.0f, 0.3f, 0.0f, 0.0f},       // before its x edge: height of column 0
      {t.world_size + 30.0f, 40.0f, 1.0f, 0.5f, edge, 0.0f},
  };
  for (const row& c : rows) {
    float y = c.y + (c.radius - c.depth) * (c.slope > 0 ? stretch : 1.0f);
    float centre[3] = {c.x, y, c.z};
    d = -1;
    int found = sphere_terrain_contact(&t, centre, c.radius, p, n, &d);
    SCOPED_TRACE(testing::Message() << "sphere at " << c.x << "," << y << "," << c.z);
    if (c.depth <= 0) {
      EXPECT_EQ(found, 0);
      EXPECT_EQ(d, 0.0f);
      continue;
    }
    ASSERT_EQ(found, 1);
    EXPECT_NEAR(d, c.depth, 2e-5f);
    EXPECT_NEAR(length3(n), 1.0f, 1e-5f);
    EXPECT_NEAR(n[0], -c.slope / (c.slope > 0 ? stretch : 1.0f), 1e-5f);
    EXPECT_NEAR(p[1], y - c.radius * n[1], 1e-4f);
  }
  // Not finite, absurdly far away or absurdly large: no contact, nothing non-finite.
  float bad[3] = {NAN, 1, 1}, far[3] = {1e30f, 0, 1e30f}, mid[3] = {50, 5, 50};
  d = 7;
  EXPECT_EQ(sphere_terrain_contact(&t, bad, 1.0f, p, n, &d), 0);
  EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(sphere_terrain_contact(&t, far, 1.0f, p, n, &d), 0);
  EXPECT_EQ(sphere_terrain_contact(&t, mid, 1e9f, p, n, &d), 0);
  EXPECT_EQ(sphere_terrain_contact(&t, mid, NAN, p, n, &d), 0);
}

TEST_F(TerrainContact, UprightTyreMakesOneContactUnderTheAxle) {
  field([](int, int) { return 0.0f; });
  wheel_contact w = wheel(0.5f, 101.3f, R + r - 0.1f, 77.1f);
  ASSERT_EQ(wheel_ground_contact(&t, &w, 1.0f), 1);
  EXPECT_NEAR(w.depth, 0.1f, 1e-4f);
  EXPECT_NEAR(w.normal[0], 0.0f, 1e-6f);
  EXPECT_NEAR(w.normal[1], 1.0f, 1e-6f);
  EXPECT_NEAR(w.normal[2], 0.0f, 1e-6f);
  EXPECT_NEAR(w.point[0], 101.3f, 1e-4f);
  EXPECT_NEAR(w.point[1], -0.1f, 1e-4f);
  EXPECT_NEAR(w.point[2], 77.1f, 1e-4f);
  EXPECT_EQ(dBodyGetNumJoints(w.body), 1);
  dWorldStep(world.world, 1.0 / 128);
  EXPECT_GT(w.feedback.f1[1], 0.0);  // the world step filled the record's feedback
  dJointGroupEmpty(world.group);

  // In the air: depth 0, no joint.
  pose(w.body, 101.3f, R + r + 0.01f, 77.1f, 0);
  EXPECT_EQ(wheel_ground_contact(&t, &w, 1.0f), 0);
  EXPECT_EQ(w.depth, 0.0f);
  EXPECT_EQ(dBodyGetNumJoints(w.body), 0);
}

TEST_F(TerrainContact, StiffnessGrowsWithTheDepthAndCarriesTheLoad) {
  EXPECT_NEAR(contact_erp(4000, 487.5f), (4000.0f / 128) / (4000.0f / 128 + 487.5f), 1e-7f);
  EXPECT_NEAR(contact_cfm(4000, 487.5f), 1.0f / (4000.0f / 128 + 487.5f), 1e-9f);
  EXPECT_TRUE(std::isfinite(contact_cfm(0, 0)));  // a shape without spring or damping
  EXPECT_TRUE(std::isfinite(contact_erp(-5, 0)));

  // A 20-slug load on one tyre settles where 1000 + 24000 m^3 lbf/ft (m = depth / r)
  // times the depth carries 640 lbf.
  field([](int, int) { return 0.0f; });
  const float mass = 20.0f;
  wheel_contact w = wheel(mass, 200.0f, R + r, 200.0f);
  for (int k = 0; k < 3 * 128; k++) {
    wheel_ground_contact(&t, &w, 1.0f);
    world.step();
    const dReal* p = dBodyGetPosition(w.body);
    pose(w.body, 200.0f, (float)p[1], 200.0f, 0);
    dBodySetAngularVel(w.body, 0, 0, 0);
  }
  float lo = 0, hi = r;
  for (int k = 0; k < 60; k++) {
    float d = 0.5f * (lo + hi), m = d / r;
    ((1000 + 24000 * m * m * m) * d < mass * 32 ? lo : hi) = d;
  }
  wheel_ground_contact(&t, &w, 1.0f);
  EXPECT_NEAR(w.depth, lo, 0.02f * lo);
  dJointGroupEmpty(world.group);
}

TEST_F(TerrainContact, GripCurveOfAGroundTile) {
  ground_tile tile;
  ground_tile_defaults(&tile);
  const float speeds[] = {5, 20, 40}, mus[] = {0.5f, 1.0f, 0.8f};
  for (int k = 0; k < 3; k++) {
    tile.friction_speed[k] = speeds[k];
    tile.friction[k] = mus[k];
  }
  tile.friction_speed[3] = 0;
  struct row {
    float v, mu;
  } rows[] = {
      {0, 0.5f}, {5, 0.5f}, {12.5f, 0.5f + 0.5f * (12.5f * 12.5f - 25) / (400 - 25)}, {20, 1.0f},
      {30, 1.0f - 0.2f * (900 - 400) / (1600.0f - 400)}, {40, 0.8f}, {400, 0.8f},
  };
  for (const row& c : rows) EXPECT_NEAR(ground_tile_friction(&tile, c.v), c.mu, 1e-6f) << "at " << c.v;
  // A full curve of eight points: beyond the last, the last coefficient.
  for (int k = 0; k < 8; k++) {
    tile.friction_speed[k] = (float)(k + 1);
    tile.friction[k] = 0.1f * (float)(k + 1);
  }
  EXPECT_NEAR(ground_tile_friction(&tile, 100), 0.8f, 1e-6f);

  tile.roll_speed[0] = 10;
  tile.roll_resist[0][0] = 10;
  tile.roll_resist[0][1] = 30;
  tile.roll_speed[1] = 30;
  tile.roll_resist[1][0] = 20;
  tile.roll_resist[1][1] = 60;
  tile.roll_speed[2] = 0;
  struct roll_row {
    float v, a, b;
  } rolls[] = {{0, 10, 30}, {10, 10, 30}, {20, 15, 45}, {30, 20, 60}, {90, 20, 60}};
  for (const roll_row& c : rolls) {
    float out[2];
    ground_tile_roll_resist(&tile, c.v, out);
    EXPECT_NEAR(out[0], c.a, 1e-5f) << "at " << c.v;
    EXPECT_NEAR(out[1], c.b, 1e-5f) << "at " << c.v;
  }
}

TEST_F(TerrainContact, RollingResistanceFadesWithTheSpeed) {
  field([](int, int) { return 0.0f; });
  ground_tile* tile = &t.tiles[0];
  tile->roll_speed[0] = 10;
  tile->roll_resist[0][0] = 10;
  tile->roll_resist[0][1] = 30;
  tile->roll_speed[1] = 30;
  tile->roll_resist[1][0] = 20;
  tile->roll_resist[1][1] = 60;
  tile->roll_speed[2] = 0;
  // Half a section radius deep: m = 0.5, so the force is the mean of the pair.
  struct row {
    float vx, vy, vz;
    float force_z;
  } rows[] = {
      {0, 0, 0, 0},       // at rest: nothing
      {0, 0, -0.5f, 10},  // 0.5 ft/s: half of the curve's 20 lbf
      {0, 0, -1.0f, 20},
      {0, 0, -20, 30},    // between the points: (15 + 45) / 2
      {0, -3, -20, 30},   // the velocity into the ground does not count
  };
  for (const row& c : rows) {
    wheel_contact w = wheel(0.5f, 150.0f, R + r - 0.075f, 150.0f);
    dBodySetLinearVel(w.body, c.vx, c.vy, c.vz);
    ASSERT_EQ(wheel_ground_contact(&t, &w, 1.0f), 1);
    const dReal* f = dBodyGetForce(w.body);
    EXPECT_NEAR(f[2], c.force_z, 0.02f * c.force_z + 1e-3f) << "velocity " << c.vz;
    EXPECT_NEAR(f[0], 0, 1e-4f);
    EXPECT_NEAR(f[1], 0, 1e-4f);
    dJointGroupEmpty(world.group);
    dBodyDestroy(w.body);
  }
}

// A wheel held at heading theta sliding (not turning) at a held speed: the contact's
// tangential force over its normal force is the tile's coefficient at that speed.
float sliding_ratio(TerrainContact* f, float x, float speed, float theta, float factor) {
  wheel_contact w = f->wheel(2.0f, x, R + r - 0.05f, 150.0f, theta);
  float dir[3] = {sinf(theta), 0, -cosf(theta)};
  float ratio = 0;
  for (int k = 0; k < 64; k++) {
    const dReal* v = dBodyGetLinearVel(w.body);
    dBodySetLinearVel(w.body, dir[0] * speed, v[1], dir[2] * speed);
    const dReal* p = dBodyGetPosition(w.body);
    TerrainContact::pose(w.body, (float)p[0], (float)p[1], (float)p[2], theta);
    dBodySetAngularVel(w.body, 0, 0, 0);
    if (!wheel_ground_contact(&f->t, &w, factor)) continue;
    f->world.step();
    float n = (float)w.feedback.f1[1];
    float tx = (float)w.feedback.f1[0], tz = (float)w.feedback.f1[2];
    ratio = sqrtf(tx * tx + tz * tz) / n;
  }
  dBodyDestroy(w.body);
  return ratio;
}

TEST_F(TerrainContact, GripFollowsTheTileUnderTheTyre) {
  field([](int, int) { return 0.0f; });
  // Tile 1 covers x below 100 ft; tile 0 the rest.
  t.tile_count = 2;
  ground_tile_defaults(&t.tiles[1]);
  const float speeds[] = {5, 20, 40}, mus[] = {0.5f, 1.0f, 0.8f};
  for (int k = 0; k < 3; k++) {
    t.tiles[1].friction_speed[k] = speeds[k];
    t.tiles[1].friction[k] = mus[k];
  }
  t.tiles[0].friction[0] = 0.3f;
  int side = 1 << t.n;
  for (int row = 0; row < side; row++)
    for (int col = 0; col < side; col++) t.tilemap[row * side + col] = col * t.tile_size < 100.0f ? 1 : 0;

  struct row {
    float x, speed, theta, factor;
  } rows[] = {
      {50, 3, 0, 1},   {50, 12.5f, 0, 1}, {50, 20, 0.7f, 1}, {50, 30, 2.0f, 1},
      {50, 60, 0, 1},  {50, 20, 0, 0.625f}, {300, 20, 0, 1},
  };
  for (const row& c : rows) {
    const ground_tile* tile = &t.tiles[c.x < 100 ? 1 : 0];
    float expect = ground_tile_friction(tile, c.speed) * c.factor;
    float got = sliding_ratio(this, c.x, c.speed, c.theta, c.factor);
    EXPECT_NEAR(got, expect, 0.03f * expect) << "x " << c.x << " speed " << c.speed;
  }
}

// Sweeps a tyre along a straight path at a fixed height over the surface (kinematic
// poses) and returns the depths.
std::vector<float> sweep(TerrainContact* f, float x0, float z0, float theta, float length,
                         const std::function<float(float, float)>& centre_y, std::vector<float>* normal_y) {
  std::vector<float> depths;
  wheel_contact w = f->wheel(0.5f, x0, 10, z0, theta);
  float dir[3] = {sinf(theta), 0, -cosf(theta)};
  for (float s = 0; s <= length; s += 0.05f) {
    float x = x0 + dir[0] * s, z = z0 + dir[2] * s;
    TerrainContact::pose(w.body, x, centre_y(x, z), z, theta);
    float p[3], n[3], d;
    wheel_terrain_contact(&f->t, &w, p, n, &d);
    depths.push_back(d);
    if (normal_y) normal_y->push_back(n[1]);
  }
  dBodyDestroy(w.body);
  return depths;
}

TEST_F(TerrainContact, TyreSweptOverASlopedFieldKeepsAnEvenDepth) {
  const float gx = 0.25f, gz = 0.1f;  // slope in x and in z: every diagonal matters
  field([&](int i, int j) { return 10.0f + gx * 2.0f * (float)i + gz * 2.0f * (float)j; });
  float nl = sqrtf(gx * gx + 1 + gz * gz);
  float n[3] = {-gx / nl, 1 / nl, -gz / nl};
  const float want = 0.05f;
  for (float theta : {0.0f, 0.5236f, 0.7854f, 1.5708f, 2.3562f, 3.9f}) {
    // Distance of the centre from the plane for that depth, the axle being horizontal.
    float a[3] = {cosf(theta), 0, sinf(theta)};
    float an = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
    float dist = r + R * sqrtf(1 - an * an) - want;
    auto cy = [&](float x, float z) { return 10.0f + gx * x + gz * z + dist / n[1]; };
    std::vector<float> ny;
    std::vector<float> d = sweep(this, 101.0f, 101.0f, theta, 24.0f, cy, &ny);
    float worst = 0, worst_step = 0;
    for (size_t k = 0; k < d.size(); k++) {
      worst = fmaxf(worst, fabsf(d[k] - want));
      EXPECT_NEAR(ny[k], n[1], 1e-3f);
      if (k) worst_step = fmaxf(worst_step, fabsf(d[k] - d[k - 1]));
    }
    EXPECT_LT(worst, 1e-3f) << "heading " << theta;
    EXPECT_LT(worst_step, 1e-3f) << "heading " << theta;
  }
}

TEST_F(TerrainContact, TyreSweptOverABumpyFieldHasNoSpikes) {
  auto h = [](float x, float z) { return 0.6f * sinf(x / 7.0f) + 0.5f * cosf(z / 5.0f); };
  field([&](int i, int j) { return h(2.0f * (float)i, 2.0f * (float)j); });
  for (float theta : {0.0f, 0.6f, 0.7854f, 1.5708f, 2.6f}) {
    auto cy = [&](float x, float z) { return terrain_height(&t, x, z) + R + r - 0.06f; };
    std::vector<float> d = sweep(this, 90.0f, 110.0f, theta, 30.0f, cy, nullptr);
    for (size_t k = 0; k < d.size(); k++) {
      EXPECT_GT(d[k], 0.0f) << "heading " << theta << " step " << k;
      EXPECT_LT(d[k], 0.15f) << "heading " << theta << " step " << k;
      // The surface rises at most about 0.13 ft per foot; 0.05 ft between samples.
      if (k) { EXPECT_LT(fabsf(d[k] - d[k - 1]), 0.012f) << "heading " << theta << " step " << k; }
    }
  }
}

TEST_F(TerrainContact, TyreRollingDownASlopedFieldStaysInSmoothContact) {
  const float gx = 0.08f, gz = 0.15f;
  field([&](int i, int j) { return 40.0f - gx * 2.0f * (float)i - gz * 2.0f * (float)j; });
  // Rolling straight down the fall line, spinning at the rolling speed.
  float theta = atan2f(gx, -gz);  // heading (sin, -cos) along the fall line (+x, +z)
  float x0 = 60, z0 = 60, v0 = 25;
  wheel_contact w = wheel(6.0f, x0, terrain_height(&t, x0, z0) + R + r - 0.06f, z0, theta);
  float dir[3] = {sinf(theta), 0, -cosf(theta)};
  dBodySetLinearVel(w.body, dir[0] * v0, -(gx * dir[0] + gz * dir[2]) * v0, dir[2] * v0);
  // Spin about the axle so the tyre rolls: omega = v / (R + r) about -axle for forward.
  dVector3 axle;
  dBodyVectorToWorld(w.body, 1, 0, 0, axle);
  float omega = -v0 / (R + r);
  dBodySetAngularVel(w.body, axle[0] * omega, axle[1] * omega, axle[2] * omega);

  std::vector<float> depth;
  for (int k = 0; k < 128; k++) {
    wheel_ground_contact(&t, &w, 1.0f);
    depth.push_back(w.depth);
    world.step();
  }
  const dReal* v = dBodyGetLinearVel(w.body);
  float speed = sqrtf((float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  EXPECT_GT(speed, v0 + 1.0f);  // gathering speed downhill
  for (size_t k = 32; k < depth.size(); k++) {
    EXPECT_GT(depth[k], 0.0f) << "tick " << k;
    EXPECT_LT(fabsf(depth[k] - depth[k - 1]), 0.004f) << "tick " << k;
  }
  // Still upright: the axle stays horizontal.
  dBodyVectorToWorld(w.body, 1, 0, 0, axle);
  EXPECT_LT(fabs(axle[1]), 0.2);
}

}  // namespace
