// The level-of-detail terrain mesh without a display: the budgeted error pass gives
// the same errors as the unlimited one (also when the heights change mid-pass), the
// flat-ground errors, and for many cameras the emitted fans form one closed surface
// on the height field: every interior edge shared by exactly two triangles, every
// vertex on terrain_height, the covered area the whole terrain, no split bit outside
// the quadtree; nodes behind the camera are skipped; the frame counter wraps to 1.
#include "track/terrain_mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "game/cmdline.h"
#include "support/track_builder.h"
#include "track/terrain.h"

namespace {

float bumpy(int i, int j) {
  // Hills, a ridge and sample noise: every level of the tree sees some error.
  float h = 12.0f * sinf((float)i * 0.05f) * cosf((float)j * 0.037f) + 0.02f * (float)((i * 7919 + j * 104729) % 97);
  if (i > 300 && i < 320) h += 6.0f;
  return h;
}

// A test terrain with the mesh's arrays, its errors computed.
void mesh_terrain(terrain* t, int n, float L, float (*height)(int, int)) {
  track_test_terrain(t, n, L, [&](int i, int j) { return height(i, j); });
  int nodes = terrain_node_index(n + 1, 0, 0);
  t->node_bits = (uint32_t*)calloc((size_t)(nodes + 31) / 32, 4);
  t->node_errors[0] = (float*)calloc((size_t)nodes, sizeof(float));
  t->node_errors[1] = (float*)calloc((size_t)nodes, sizeof(float));
  t->detail = 0.0025f;
  t->height_revision = 1;
  t->error_pass_state = 0;
  t->error_level = n;
  ASSERT_EQ(terrain_lod_errors(t, INT_MAX), 1);
}

struct TerrainMesh : ::testing::Test {
  terrain t{};
  void SetUp() override { ground_texture_mip_drop = 1; }
  void TearDown() override { terrain_free(&t); }
  int nodes() const { return terrain_node_index(t.n + 1, 0, 0); }
};

TEST_F(TerrainMesh, BudgetedPassEqualsUnlimitedPass) {
  mesh_terrain(&t, 7, 2.0f, bumpy);
  std::vector<float> unlimited(t.node_errors[0], t.node_errors[0] + nodes());
  for (int budget : {1, 37, 1000, 25000}) {
    // Change the heights' revision: the pass runs again over the same heights.
    t.height_revision++;
    std::vector<float> before(t.node_errors[0], t.node_errors[0] + nodes());
    int calls = 0;
    while (terrain_lod_errors(&t, budget) == 0) {
      calls++;
      ASSERT_LT(calls, 10000000);
      // Meanwhile the draw keeps the last complete errors.
      if (calls == 1) {
        ASSERT_EQ(0, memcmp(before.data(), t.node_errors[0], before.size() * sizeof(float)));
      }
    }
    if (budget < 25000) {
      EXPECT_GT(calls, 0) << budget;
    }
    EXPECT_EQ(0, memcmp(unlimited.data(), t.node_errors[0], unlimited.size() * sizeof(float))) << "budget " << budget;
    EXPECT_EQ(t.error_pass_state, t.height_revision);
    EXPECT_EQ(terrain_lod_errors(&t, 1), 1);  // already current
  }
}

TEST_F(TerrainMesh, HeightChangeDuringAPassRestartsIt) {
  mesh_terrain(&t, 7, 2.0f, bumpy);
  t.height_revision++;
  ASSERT_EQ(terrain_lod_errors(&t, 5000), 0);  // part of a pass on the old heights
  for (int k = 0; k < t.S * t.S; k++) t.heights[k] *= 0.5f;
  t.height_revision++;
  while (terrain_lod_errors(&t, 5000) == 0) {
  }
  std::vector<float> budgeted(t.node_errors[0], t.node_errors[0] + nodes());
  terrain fresh{};
  mesh_terrain(&fresh, 7, 2.0f, [](int i, int j) { return bumpy(i, j) * 0.5f; });
  EXPECT_EQ(0, memcmp(budgeted.data(), fresh.node_errors[0], budgeted.size() * sizeof(float)));
  terrain_free(&fresh);
}

TEST_F(TerrainMesh, FlatGroundErrorsDependOnNodeSizeOnly) {
  mesh_terrain(&t, 7, 2.0f, [](int, int) { return 3.0f; });
  const float W = t.world_size;
  float tile = W * 0.70710677f * ldexpf(1.0f, -7);
  for (int k = terrain_node_index(7, 0, 0); k < nodes(); k++) ASSERT_FLOAT_EQ(t.node_errors[0][k], tile * tile);
  // Every level is at least its own half diagonal squared, growing towards the root.
  for (int level = 6; level >= 0; level--) {
    float own = W * 0.70710677f * ldexpf(1.0f, -level);
    float e = t.node_errors[0][terrain_node_index(level, 0, 0)];
    EXPECT_GE(e, own * own * 0.999f) << level;
    EXPECT_GT(e, t.node_errors[0][terrain_node_index(level + 1, 0, 0)]) << level;
  }
}

// Collects the fans of one draw as triangles.
struct mesh_capture {
  const terrain* t;
  std::vector<std::array<float, 3>> vertices;  // 3 per triangle
  int fans = 0;
  bool st_in_unit = true;
  bool vertex_off_surface = false;
  int levels[7] = {};
};

void capture_fan(void* user, const float* xyz, const float* st, int count, texture_id, int level) {
  mesh_capture* m = (mesh_capture*)user;
  m->fans++;
  m->levels[level]++;
  for (int v = 0; v < count; v++) {
    float h = terrain_height(m->t, xyz[3 * v], xyz[3 * v + 2]);
    if (fabsf(h - xyz[3 * v + 1]) > 1e-4f) m->vertex_off_surface = true;
    if (st[2 * v] < -1e-6f || st[2 * v] > 1.0f + 1e-6f || st[2 * v + 1] < -1e-6f || st[2 * v + 1] > 1.0f + 1e-6f)
      m->st_in_unit = false;
  }
  for (int v = 1; v + 1 < count; v++) {
    m->vertices.push_back({xyz[0], xyz[1], xyz[2]});
    m->vertices.push_back({xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2]});
    m->vertices.push_back({xyz[3 * v + 3], xyz[3 * v + 4], xyz[3 * v + 5]});
  }
}

struct draw_result {
  mesh_capture m;
  int boundary_edges = 0, bad_edges = 0;
  double area = 0;
};

draw_result draw_and_check(terrain* t, float x, float y, float z, float fx, float fy, float fz) {
  draw_result r;
  r.m.t = t;
  t->camera[0] = x, t->camera[1] = y, t->camera[2] = z;
  t->camera[3] = fx, t->camera[4] = fy, t->camera[5] = fz;
  terrain_fan_observer = capture_fan;
  terrain_fan_observer_user = &r.m;
  terrain_draw(t);
  terrain_fan_observer = nullptr;
  // Directed edges between sample indices: a closed, consistently wound surface has
  // every interior edge once in each direction.
  const float L = t->spacing;
  const int last = t->S - 1;
  std::map<std::pair<int, int>, int> edges;
  auto id = [&](const std::array<float, 3>& v) { return (int)lroundf(v[2] / L) * t->S + (int)lroundf(v[0] / L); };
  for (size_t k = 0; k < r.m.vertices.size(); k += 3) {
    const auto &a = r.m.vertices[k], &b = r.m.vertices[k + 1], &c = r.m.vertices[k + 2];
    double cross = (double)(b[0] - a[0]) * (c[2] - a[2]) - (double)(b[2] - a[2]) * (c[0] - a[0]);
    r.area += -cross / 2;  // counter-clockwise seen from above (+y) is negative in x-z
    int ia = id(a), ib = id(b), ic = id(c);
    edges[{ia, ib}]++, edges[{ib, ic}]++, edges[{ic, ia}]++;
  }
  for (const auto& e : edges) {
    if (e.second != 1) {
      r.bad_edges++;
      continue;
    }
    if (edges.count({e.first.second, e.first.first})) continue;
    int ax = e.first.first % t->S, az = e.first.first / t->S, bx = e.first.second % t->S, bz = e.first.second / t->S;
    bool on_border = (ax == bx && (ax == 0 || ax == last)) || (az == bz && (az == 0 || az == last));
    if (on_border)
      r.boundary_edges++;
    else
      r.bad_edges++;
  }
  return r;
}

float smooth_hills(int i, int j) { return 12.0f * sinf((float)i * 0.05f) * cosf((float)j * 0.037f); }
float flat(int, int) { return 1.0f; }

TEST_F(TerrainMesh, FansCloseTheSurfaceForManyCameras) {
  // Rough ground splits by error almost everywhere; on flat ground the camera rings
  // decide alone; smooth hills mix both.
  for (float (*height)(int, int) : {bumpy, smooth_hills, flat}) {
    terrain_free(&t);
    mesh_terrain(&t, 7, 2.0f, height);
    const float W = t.world_size;
    struct cam {
      float x, y, z;
    } cams[] = {{W / 2, 20, W / 2},  {1, 5, 1},           {W - 1, 5, W - 3},   {W / 2, 5, 0.5f},
                {-300, 50, W / 3},   {W + 900, 10, -900}, {97.3f, 40, 411.9f}, {W / 2, 2000, W / 2},
                {255.9f, 3, 256.1f}, {130, 8, 470},       {-1e30f, 0, 1e30f},  {3, 4, W - 5}};
    for (const cam& c : cams) {
      draw_result r = draw_and_check(&t, c.x, c.y, c.z, 0, 0, 0);  // no culling
      SCOPED_TRACE(testing::Message() << "camera " << c.x << " " << c.z);
      EXPECT_GT(r.m.fans, 0);
      EXPECT_EQ(r.bad_edges, 0);
      EXPECT_FALSE(r.m.vertex_off_surface);
      EXPECT_TRUE(r.m.st_in_unit);
      EXPECT_NEAR(r.area, (double)W * W, 1e-3 * W * W);
      // Each boundary side of the field is covered edge by edge.
      EXPECT_GE(r.boundary_edges, 4);
      EXPECT_EQ(t.fan_vertices, (int)(r.m.vertices.size() / 3 + r.m.fans));
      // No split bit past the last quadtree node.
      int nodes_total = terrain_node_index(t.n + 1, 0, 0);
      for (int k = nodes_total; k < (nodes_total + 31) / 32 * 32; k++)
        EXPECT_EQ((t.node_bits[k >> 5] >> (k & 31)) & 1, 0u);
    }
  }
  const float W = t.world_size;
  // On smooth hills every sample is used near the camera; far away the blocks collapse.
  terrain_free(&t);
  mesh_terrain(&t, 7, 2.0f, smooth_hills);
  draw_result near = draw_and_check(&t, W / 2, 10, W / 2, 0, 0, 0);
  EXPECT_EQ(near.bad_edges, 0);
  EXPECT_TRUE(terrain_node_split(&t, 7, 64, 64));
  EXPECT_FALSE(terrain_node_split(&t, 7, 0, 0));
  EXPECT_LT(near.m.vertices.size() / 3, (size_t)2 * 256 * 256 / 4);
}

TEST_F(TerrainMesh, NodesBehindTheCameraAreSkipped) {
  mesh_terrain(&t, 7, 2.0f, bumpy);
  const float W = t.world_size;
  // West of the middle looking west: nothing of the east half is drawn.
  draw_result all = draw_and_check(&t, W / 2 - 10, 20, W / 2, 0, 0, 0);
  draw_result west = draw_and_check(&t, W / 2 - 10, 20, W / 2, -1, 0, 0);
  EXPECT_LT(west.m.vertices.size(), all.m.vertices.size() * 3 / 4);
  for (const auto& v : west.m.vertices) ASSERT_LE(v[0], W / 2 + 1e-3f);
  // Looking away from the whole field draws nothing.
  draw_result away = draw_and_check(&t, -50, 20, W / 2, -1, 0, 0);
  EXPECT_EQ(away.m.fans, 0);
  EXPECT_EQ(t.fan_vertices, 0);
}

TEST_F(TerrainMesh, FrameCounterWrapsToOne) {
  mesh_terrain(&t, 7, 2.0f, bumpy);
  t.frame_counter = INT_MAX - 1;
  terrain_draw(&t);
  EXPECT_EQ(t.frame_counter, INT_MAX);
  terrain_draw(&t);
  EXPECT_EQ(t.frame_counter, 1);
}

TEST_F(TerrainMesh, RingOriginStaysInsideTheRings) {
  mesh_terrain(&t, 8, 2.0f, bumpy);
  for (int cell : {-1048576, -5, 0, 1, 63, 64, 200, 511, 512, 900, 1048576})
    for (int b = 0; b <= 5; b++) {
      t.camera_cell_x = cell;
      t.camera_cell_z = 512 - cell;
      int x0, z0;
      ring_origin(&t, b, &x0, &z0);
      EXPECT_GE(x0, 0);
      EXPECT_LE(x0 + 4, 1 << (t.n - b));
      EXPECT_GE(z0, 0);
      EXPECT_LE(z0 + 4, 1 << (t.n - b));
    }
  // The camera sits inside ring 0 away from the edges.
  t.camera_cell_x = 201, t.camera_cell_z = 77;
  int x0, z0;
  ring_origin(&t, 0, &x0, &z0);
  EXPECT_LE(x0 * 2, 201);
  EXPECT_GT((x0 + 4) * 2, 201);
  EXPECT_LE(z0 * 2, 77);
  EXPECT_GT((z0 + 4) * 2, 77);
}

}  // namespace
