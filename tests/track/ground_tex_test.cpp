// Ground textures under a real GL context (skipped without DISPLAY): a composed solid
// tile under neutral shading reads back at the tile's colour, through the framebuffer
// object and through the back buffer (also in pieces when the window is smaller than
// the texture); a decal shows only inside its rectangle; moving the camera re-indexes
// the rings and composes only the slots that enter; shading uploads mark what they
// cover. Without a display: the decal grid's lists, queries and dirty marks. And the
// figures of a fixed camera over the default track.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "files/search.h"
#include "game/cmdline.h"
#include "game/mainloop.h"
#include "render/gl_ext.h"
#include "render/image.h"
#include "render/render_stats.h"
#include "render/texture.h"
#include "support/files_roots.h"
#include "support/render_fixtures.h"
#include "support/track_builder.h"
#include "track/ground_textures.h"
#include "track/terrain.h"
#include "track/terrain_mesh.h"
#include "track/track.h"

namespace fs = std::filesystem;

namespace {

texture_id solid_texture(int side, int depth, const unsigned char* rgba) {
  std::vector<unsigned char> px(mip_chain_size(side, side, depth));
  for (size_t k = 0; k < (size_t)side * side; k++) memcpy(&px[k * depth], rgba, (size_t)depth);
  build_mipmaps(px.data(), side, side, depth, 0);
  return upload_texture(px.data(), side, side, depth, 0, 0);
}

std::vector<unsigned char> read_texture(texture_id id, int T) {
  std::vector<unsigned char> out((size_t)T * T * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, (GLuint)id);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

// A test terrain (n = 7: 2 x 2 ground blocks, one shading block) with neutral
// shading, one solid tile and its GL textures.
struct GroundTextures : ::testing::Test {
  terrain t{};
  const unsigned char tile_colour[3] = {150, 110, 60};
  void SetUp() override {
    if (!render_gl_available()) GTEST_SKIP() << "no display";
    ground_texture_size = 128;
    ground_texture_mip_drop = 0;
    window_size[0] = window_size[1] = 0;
    track_test_terrain(&t, 7, 2.0f, [](int, int) { return 0.0f; });
    memset(t.shading, 128, (size_t)t.S * t.S * 3);  // 2 * 128 / 255: neutral
    const int B = 2;
    t.ground_dirty = (uint32_t*)calloc(1, 4);
    t.ground_dirty[0] = (1u << (B * B)) - 1;
    t.tile_textures[0] = solid_texture(16, 3, tile_colour);
    terrain_gl_setup(&t);
    ASSERT_EQ(t.ring_texture_size, 128);
  }
  void TearDown() override {
    terrain_free(&t);
    window_size[0] = window_size[1] = 0;
  }
  void expect_solid(texture_id id, const unsigned char* rgb, int tolerance) {
    std::vector<unsigned char> px = read_texture(id, t.ring_texture_size);
    int worst = 0;
    for (size_t k = 0; k < px.size(); k++) worst = std::max(worst, abs((int)px[k] - (int)rgb[k % 3]));
    EXPECT_LE(worst, tolerance);
  }
  void add_decals(std::vector<decal> list) {
    t.decals = (decal*)malloc(sizeof(decal) * (list.size() + 16));
    t.decal_capacity = (int)list.size() + 16;
    t.decal_count = (int)list.size();
    for (size_t k = 0; k < list.size(); k++) {
      list[k].sin_angle = sinf(list[k].angle);
      list[k].cos_angle = cosf(list[k].angle);
      t.decals[k] = list[k];
    }
    decal_grid_rebuild(&t);
  }
};

TEST_F(GroundTextures, SolidTileUnderNeutralShadingKeepsItsColour) {
  struct path {
    const char* name;
    bool fbo;
    int window;  // 0: the window as it is
  } paths[] = {{"framebuffer object", true, 0}, {"back buffer", false, 0}, {"back buffer in pieces", false, 48}};
  for (const path& p : paths) {
    SCOPED_TRACE(p.name);
    if (p.fbo && !t.framebuffer) {
      ADD_FAILURE() << "llvmpipe offers framebuffer objects";
      continue;
    }
    unsigned saved = t.framebuffer;
    if (!p.fbo) t.framebuffer = 0;
    window_size[0] = window_size[1] = p.window;
    for (int width : {1, 4, 64}) {
      texture_id target = t.level_rings[0][0];
      compose_ground_texture(&t, target, 8, 12, width);
      expect_solid(target, tile_colour, 2);
      EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
    t.framebuffer = saved;
  }
}

TEST_F(GroundTextures, TinyWindowRefusesWithALogLine) {
  t.framebuffer = 0;
  window_size[0] = window_size[1] = 8;
  texture_id target = t.level_rings[0][1];
  std::vector<unsigned char> before = read_texture(target, 128);
  compose_ground_texture(&t, target, 0, 0, 1);
  EXPECT_EQ(read_texture(target, 128), before);
  EXPECT_NE(render_log_text().find("Ground texture not composed: the window (8x8) is too small"), std::string::npos);
}

TEST_F(GroundTextures, DecalShowsOnlyInsideItsRectangle) {
  const unsigned char red[4] = {230, 20, 20, 255};
  texture_id paint = solid_texture(8, 4, red);
  // Tiles 8..11 x 8..11 span 32..48 ft: 8 texels per foot.
  add_decals({{paint, 40.0f, 40.0f, 0.0f, 4.0f, 2.0f, 0, 0},          // 8 ft along x, 4 ft along z
              {paint, 43.0f, 35.0f, 1.5707964f, 2.0f, 0.5f, 0, 0}});  // turned: 2 ft along x, 1 ft along z
  for (bool fbo : {true, false}) {
    SCOPED_TRACE(fbo ? "framebuffer object" : "back buffer");
    unsigned saved = t.framebuffer;
    if (!fbo) t.framebuffer = 0;
    texture_id target = t.level_rings[2][0];
    t.composed = 0;
    compose_ground_texture(&t, target, 8, 8, 4);
    EXPECT_EQ(t.composed, 16 + 2);
    std::vector<unsigned char> px = read_texture(target, 128);
    auto inside = [](float x, float z) {
      return (fabsf(x - 40.0f) < 4.0f && fabsf(z - 40.0f) < 2.0f) ||
             (fabsf(x - 43.0f) < 1.0f && fabsf(z - 35.0f) < 0.5f);
    };
    auto near_edge = [](float x, float z) {
      auto close = [](float v, float e) { return fabsf(fabsf(v) - e) < 0.26f; };
      return (close(x - 40.0f, 4.0f) && fabsf(z - 40.0f) < 2.3f) ||
             (close(z - 40.0f, 2.0f) && fabsf(x - 40.0f) < 4.3f) ||
             (close(x - 43.0f, 1.0f) && fabsf(z - 35.0f) < 0.8f) || (close(z - 35.0f, 0.5f) && fabsf(x - 43.0f) < 1.3f);
    };
    int wrong = 0;
    for (int v = 0; v < 128; v++)
      for (int u = 0; u < 128; u++) {
        const float x = 32.0f + (u + 0.5f) / 8.0f, z = 32.0f + (v + 0.5f) / 8.0f;
        if (near_edge(x, z)) continue;
        const unsigned char* p = &px[((size_t)v * 128 + u) * 3];
        const unsigned char* want = inside(x, z) ? red : tile_colour;
        if (abs(p[0] - want[0]) > 3 || abs(p[1] - want[1]) > 3 || abs(p[2] - want[2]) > 3) wrong++;
      }
    EXPECT_EQ(wrong, 0);
    t.framebuffer = saved;
  }
  // A square with no decal on it composes tiles and shading only.
  t.composed = 0;
  compose_ground_texture(&t, t.level_rings[2][1], 40, 40, 4);
  EXPECT_EQ(t.composed, 16);
  expect_solid(t.level_rings[2][1], tile_colour, 2);
  GLuint id = (GLuint)paint;
  glDeleteTextures(1, &id);
}

TEST_F(GroundTextures, MovingTheCameraReindexesTheRings) {
  // Camera cell 126 -> 128 moves ring 0 by one texture cell and no other ring.
  auto place = [&](int cell) {
    t.camera[0] = (float)cell * t.spacing + 1.0f;
    t.camera[2] = 150.0f;
  };
  place(126);
  ground_textures_update(&t);  // blocks, then the first slot
  for (int frame = 0; frame < 6 * 16 + 4; frame++) ground_textures_update(&t);
  for (int b = 0; b < 6; b++)
    for (int s = 0; s < 16; s++) ASSERT_EQ(t.ring_ready[b][s], 1) << b << " " << s;
  t.composed = 0;
  ground_textures_update(&t);
  EXPECT_EQ(t.composed, 0);  // nothing left to do

  int before[6][2];
  for (int b = 0; b < 6; b++) ring_origin(&t, b, &before[b][0], &before[b][1]);
  texture_id old_ids[6][16];
  memcpy(old_ids, t.level_rings, sizeof old_ids);
  std::vector<std::vector<unsigned char>> old_pixels;
  for (int s = 0; s < 16; s++) old_pixels.push_back(read_texture(t.level_rings[0][s], 128));

  place(128);
  t.composed = 0;
  ground_textures_update(&t);
  int after[6][2];
  for (int b = 0; b < 6; b++) ring_origin(&t, b, &after[b][0], &after[b][1]);
  ASSERT_EQ(after[0][0], before[0][0] + 1);
  for (int b = 1; b < 6; b++) ASSERT_EQ(after[b][0], before[b][0]) << b;
  // Slot (c, r) now shows what slot (c + 1, r) showed; the column that entered is the
  // old first column's textures, waiting to be composed.
  int not_ready = 0;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      EXPECT_EQ(t.level_rings[0][r * 4 + c], old_ids[0][r * 4 + ((c + 1) & 3)]);
      if (c < 3) {
        EXPECT_EQ(t.ring_ready[0][r * 4 + c], 1);
        EXPECT_EQ(read_texture(t.level_rings[0][r * 4 + c], 128), old_pixels[r * 4 + c + 1]);
      }
      not_ready += !t.ring_ready[0][r * 4 + c];
    }
  for (int b = 1; b < 6; b++) EXPECT_EQ(0, memcmp(old_ids[b], t.level_rings[b], sizeof old_ids[b]));
  // This frame composed one of the four entering slots; three remain, one per frame.
  EXPECT_EQ(t.composed, 1);
  EXPECT_EQ(not_ready, 3);
  for (int frame = 0; frame < 3; frame++) {
    t.composed = 0;
    ground_textures_update(&t);
    EXPECT_EQ(t.composed, 1);
  }
  t.composed = 0;
  ground_textures_update(&t);
  EXPECT_EQ(t.composed, 0);
  // A camera reset (terrain_update_all) makes every slot compose again.
  terrain_update_all(&t);
  ground_textures_update(&t);
  int ready = 0;
  for (int b = 0; b < 6; b++)
    for (int s = 0; s < 16; s++) ready += t.ring_ready[b][s];
  EXPECT_EQ(ready, 1);
}

TEST_F(GroundTextures, ShadingUploadMarksWhatItCovers) {
  t.camera[0] = t.camera[2] = 100.0f;
  for (int frame = 0; frame < 100; frame++) ground_textures_update(&t);
  ASSERT_EQ(t.ground_dirty[0] & 15u, 0u);
  t.frame_counter = 77;
  memset(t.shading, 64, (size_t)t.S * t.S * 3);  // half as bright
  shading_mark_dirty(&t, 0, 0, 10, 10);
  shading_upload(&t, 1);
  EXPECT_EQ(t.shading_dirty[0], 0u);
  EXPECT_EQ(t.ground_dirty[0] & 15u, 15u);  // the one shading block covers all four ground blocks
  int stamped = 0;
  for (int b = 0; b < 6; b++)
    for (int s = 0; s < 16; s++) stamped += t.ring_dirty[b][s] == 77;
  EXPECT_EQ(stamped, 6 * 16);
  // The oldest change composes first, one slot per frame; the block shows the new shade.
  ground_textures_update(&t);
  const unsigned char dim[3] = {(unsigned char)(tile_colour[0] / 2), (unsigned char)(tile_colour[1] / 2),
                                (unsigned char)(tile_colour[2] / 2)};
  expect_solid(t.ground_block_textures[0], dim, 2);
  stamped = 0;
  for (int b = 0; b < 6; b++)
    for (int s = 0; s < 16; s++) stamped += t.ring_dirty[b][s] == 77;
  EXPECT_EQ(stamped, 6 * 16 - 1);
}

// The decal grid needs no display.
struct DecalGrid : ::testing::Test {
  terrain t{};
  void SetUp() override {
    ground_texture_mip_drop = 0;
    track_test_terrain(&t, 7, 2.0f, [](int, int) { return 0.0f; });
    t.ground_dirty = (uint32_t*)calloc(1, 4);
    t.decals = (decal*)calloc(16, sizeof(decal));
    t.decal_capacity = 16;
  }
  void TearDown() override { terrain_free(&t); }
  int add(float x, float z, float angle, float size, float aspect) {
    decal& d = t.decals[t.decal_count];
    d = decal{1, x, z, angle, size, aspect, sinf(angle), cosf(angle)};
    return t.decal_count++;
  }
  std::vector<int> query(float x0, float z0, float x1, float z1) {
    const index_list* l = decal_grid_query(&t, x0, z0, x1, z1);
    return std::vector<int>(l->items, l->items + l->count);
  }
};

TEST_F(DecalGrid, CellsKeepAscendingListsAndQueriesMergeThem) {
  // World 512 ft: cells of 64 ft.
  add(10, 10, 0, 4, 1);      // cell (0, 0)
  add(64, 64, 0, 8, 1);      // four cells around (1, 1)
  add(200, 30, 0.5f, 4, 1);  // cell (3, 0)
  add(60, 10, 0, 4, 3);      // 12 ft wide along x: cells (0, 0) and (1, 0)
  decal_grid_rebuild(&t);
  EXPECT_EQ(query(1, 1, 2, 2), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(query(0, 0, 200, 70), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(query(300, 300, 500, 500), (std::vector<int>{}));
  decal_grid_remove(&t, 1);
  EXPECT_EQ(query(0, 0, 200, 70), (std::vector<int>{0, 2, 3}));
  // Added again, it goes back between its neighbours.
  decal_grid_add(&t, 1);
  EXPECT_EQ(query(1, 1, 2, 2), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(query(0, 0, 200, 70), (std::vector<int>{0, 1, 2, 3}));
  decal_grid_rebuild(&t);
  EXPECT_EQ(query(0, 0, 200, 70), (std::vector<int>{0, 1, 2, 3}));
  // Outside the world the corner cells answer.
  EXPECT_EQ(query(-100, -100, -50, -50), (std::vector<int>{0, 1, 3}));
}

TEST_F(DecalGrid, ADecalAcrossTwoBlocksMarksBoth) {
  // Ground blocks are 128 cells = 256 ft wide.
  int d = add(256, 100, 0, 10, 1);
  t.ground_dirty[0] = 0;
  decal_grid_add(&t, d);
  EXPECT_EQ(t.ground_dirty[0], 3u);  // blocks (0, 0) and (1, 0)
  t.ground_dirty[0] = 0;
  decal_grid_remove(&t, d);
  EXPECT_EQ(t.ground_dirty[0], 3u);
  EXPECT_EQ(query(0, 0, 511, 511), (std::vector<int>{}));
}

// The default track under a fixed camera: the figures of the race overlay.
TEST(DefaultTrackGround, FixedCameraFigures) {
  if (!render_gl_available()) GTEST_SKIP() << "no display";
  files_temp_roots roots;
  std::error_code ec;
  fs::copy(std::string(KV_DATA_DIR) + "/duruvuzuri", roots.install + "duruvuzuri", fs::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << ec.message();
  for (const char* f : {"startgate.shp", "startgate.ppm", "startgate.ym", "roost.png"})
    fs::copy(std::string(KV_DATA_DIR) + "/" + f, roots.install + f, ec);
  file_layer_reset();
  collect_tracks();
  snprintf(track.folder, sizeof track.folder, "duruvuzuri");
  ground_texture_size = 128;
  ground_texture_mip_drop = 1;
  terrain_detail = 0.0025f;
  ASSERT_EQ(load_track(), 1);
  terrain* t = current_terrain;
  // Behind the start gates, 6 ft up, looking down the start straight (-z).
  const float cam[6] = {512.0f, terrain_height(t, 512.0f, 910.0f) + 6.0f, 910.0f, 0.0f, -0.1f, -1.0f};
  memcpy(t->camera, cam, sizeof cam);
  glViewport(0, 0, 256, 256);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.1, 0.1, -0.075, 0.075, 0.1, 4000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(-cam[0], -cam[1], -cam[2]);
  int first[3] = {0, 0, 0}, last[3] = {0, 0, 0};
  for (int frame = 0; frame < 120; frame++) {
    render_stats.texture_changes = 0;
    ground_textures_update(t);
    int composed = t->composed;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    terrain_draw(t);
    int* out = frame == 0 ? first : last;
    out[0] = t->fan_vertices, out[1] = composed, out[2] = render_stats.texture_changes;
  }
  printf(
      "default track, camera (512, %.1f, 910) looking -z: ground polygons %d, composed %d, texture changes %d "
      "(first frame: %d, %d, %d)\n",
      (double)cam[1], last[0], last[1], last[2], first[0], first[1], first[2]);
  RecordProperty("ground_polygons", last[0]);
  EXPECT_GT(last[0], 1000);
  EXPECT_LT(last[0], 200000);
  EXPECT_EQ(last[1], 0);  // every ring composed by now: nothing left to compose
  // The same camera gives the same figures.
  terrain_draw(t);
  EXPECT_EQ(t->fan_vertices, last[0]);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  free_track();
  free_track_list();
}

}  // namespace
