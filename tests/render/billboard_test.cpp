// Billboards and lens flares: depth keys in double precision, the stable radix sort
// back to front, sprites at or behind the eye's key left out, texture grouping that
// never lets a sprite jump over one it overlaps, drawing in batches, and flare
// visibility read back from the frame with its edge fade.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/cameras.h"
#include "render/billboards.h"
#include "render/camera.h"
#include "render/flares.h"
#include "render/render_stats.h"
#include "render/scene.h"
#include "support/render_fixtures.h"
#include "track/lighting.h"
#include "track/track_objects.h"

namespace {

// Looking north (-z) from the origin: backward axis +z, right +x.
const float eye0[3] = {0, 0, 0};
const float north[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct sprites {
  sprites() {
    track_objects_free();
    track_objects_create();
  }
  ~sprites() { track_objects_free(); }
  // Roost slots first, as the track loader makes them (hidden unless given a texture).
  void roost_slots() {
    for (int i = 0; i < 2000; i++) add_billboard(0, 0, 0, 1, 1, nullptr);
  }
  int add(float x, float z, texture_id tex, float height = 2, float aspect = 1) {
    int i = add_billboard(x, 0, z, height, aspect, nullptr);
    billboards[i].texture = tex;
    billboards[i].y = 0;
    return i;
  }
};

std::vector<int> sorted(int n) {
  const int* list = billboard_sorted();
  return std::vector<int>(list, list + n);
}

TEST(billboard_sort, BackToFrontStableAndOnlyInFrontOfTheEye) {
  sprites s;
  int far = s.add(0, -100, 1);
  int near = s.add(0, -10, 1);
  int twin_a = s.add(-5, -50, 1);
  int twin_b = s.add(5, -50, 1);  // same key: array order is kept
  s.add(0, 10, 1);                // behind the eye
  s.add(0, 0, 1);                 // exactly at the eye's key: not drawn
  int hidden = s.add(0, -20, 0);  // no texture
  (void)hidden;
  int clear = s.add(0, -30, 1);
  billboards[clear].colour[3] = 0;  // alpha 0
  int n = billboards_sort(eye0, north);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(sorted(n), (std::vector<int>{far, twin_a, twin_b, near}));
  EXPECT_EQ(billboard_sorted()[n], -1);
}

TEST(billboard_sort, KeysKeepTheirResolutionFarFromTheOrigin) {
  // 1/512 ft apart at 12 000 ft: a float depth loses the difference, the keys do not.
  const float b[3] = {0, 0, 1};
  int k0 = billboard_depth_key(b, 0, 0, 12000.0);
  int k1 = billboard_depth_key(b, 0, 0, 12000.0 + 1.0 / 512);
  EXPECT_EQ(k1 - k0, 2);
  EXPECT_EQ(billboard_depth_key(b, 0, 0, 0), 1 << 24);
  EXPECT_EQ(billboard_depth_key(b, 0, 0, -1e12), 0);  // clamped, never wrapping
  EXPECT_EQ(billboard_depth_key(b, 0, 0, NAN), 0);
  sprites s;
  int a = s.add(0, -12000.0f, 1);
  int c = s.add(0.5f, -12000.0f - 1.0f / 256, 1);
  const float eye[3] = {0, 0, -11000};
  ASSERT_EQ(billboards_sort(eye, north), 2);
  EXPECT_EQ(sorted(2), (std::vector<int>{c, a}));
}

TEST(billboard_sort, RoostSpritesSortByTheirFarEdge) {
  sprites s;
  s.roost_slots();
  billboards[0].texture = 1;
  billboards[0].x = 0, billboards[0].z = -12;  // width 4 added: key of z = -8
  billboards[0].height = 4;
  int track_sprite = s.add(0, -10, 1);
  ASSERT_EQ(billboards_sort(eye0, north), 2);
  EXPECT_EQ(sorted(2), (std::vector<int>{track_sprite, 0}));
}

TEST(billboard_group, SameTexturesMoveTogetherOnlyPastSpritesTheyDoNotOverlap) {
  const float right[3] = {1, 0, 0};
  struct {
    float b_x;  // the B sprite's x (at z = -80); A sprites at (-20, -100) and (-20, -60)
    int lookahead;
    std::vector<int> order;  // by texture
  } cases[] = {
      {20, 8, {1, 1, 2}},   // B far off to the side: the second A joins the first
      {-26.7f, 8, {1, 2, 1}},  // B in line with the near A as seen from the eye: order kept
      {-20, 8, {1, 1, 2}},     // same x, but farther: it shows beside the near A, which may pass it
      {20, 1, {1, 2, 1}},   // grouping off
      {20, 2, {1, 2, 1}},   // window too small to reach
  };
  for (const auto& c : cases) {
    sprites s;
    s.add(-20, -100, 1);
    s.add(c.b_x, -80, 2);
    s.add(-20, -60, 1);
    int n = billboards_sort(eye0, north);
    ASSERT_EQ(n, 3);
    billboards_group(eye0, right, n, c.lookahead);
    std::vector<int> textures;
    for (int i : sorted(n)) textures.push_back(billboards[i].texture);
    EXPECT_EQ(textures, c.order) << "B at " << c.b_x << ", lookahead " << c.lookahead;
  }
}

TEST(flare_fade, EdgesFadeOverAThirtySecondOfTheView) {
  const float w = 1.428f, h = 1.071f, k = h / 32;
  struct {
    float sx, sy, fade;
  } cases[] = {{0, 0, 1}, {-w + k / 2, 0, 0.5f}, {w - k / 4, 0, 0.25f}, {0, h - k / 2, 0.5f}, {-w, 0, 0}, {0.3f, -0.2f, 1}};
  for (const auto& c : cases) EXPECT_NEAR(lens_flare_edge_fade(c.sx, c.sy, w, h), c.fade, 1e-4f) << c.sx << " " << c.sy;
  EXPECT_EQ(lens_flare_edge_fade(0, 0, 0, 0), 0.0f);
}

// ---- under Xvfb

class billboard_gl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!render_gl_available()) GTEST_SKIP() << "no DISPLAY";
  }
};

// A 256 x 256 frame: clear to colour, fill depth with depth_value over a centre square.
void prepare_frame(const unsigned char colour[3], float depth_value) {
  glViewport(0, 0, 256, 256);
  glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1);
  glClearDepth(depth_value);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearDepth(1.0);
}

TEST_F(billboard_gl, FlareVisibilityReadsTheFrameBeingDrawn) {
  const float w = 1, h = 1;
  struct {
    int kind;            // 0 point, 1 direction
    float position[3];   // in front of the camera looking north
    unsigned char colour[3];
    float depth;         // depth buffer value there
    float visibility;
  } cases[] = {
      {1, {0, 0, -1}, {255, 255, 255}, 1.0f, 1},     // direction flare on a bright far sky
      {1, {0, 0, -1}, {255, 255, 200}, 1.0f, 0},     // one channel too dark
      {1, {0, 0, -1}, {255, 255, 255}, 0.99f, 0},    // a near bright object: linear depth below 0.4
      {0, {0, 0, -100}, {240, 240, 240}, 1.0f, 1},   // point flare in front of the far plane
      {0, {0, 0, -100}, {240, 240, 240}, 0.9f, 0},   // covered by something nearer than itself
      {1, {0, 0, 1}, {255, 255, 255}, 1.0f, 0},      // behind the camera
      {1, {2, 0, -1}, {255, 255, 255}, 1.0f, 0},     // outside the view
  };
  for (const auto& c : cases) {
    prepare_frame(c.colour, c.depth);
    lens_flare f;
    memset(&f, 0, sizeof f);
    f.kind = c.kind;
    memcpy(f.position, c.position, sizeof f.position);
    float v = lens_flare_visibility(&f, eye0, north, 256, 256, w, h);
    EXPECT_NEAR(v, c.visibility, 1e-5f) << c.kind << " " << c.position[0] << " " << c.position[2] << " depth "
                                         << c.depth;
  }
}

TEST_F(billboard_gl, DrawnSpritesAreCountedAndBatchedByTexture) {
  sprites s;
  GLuint tex[2];
  glGenTextures(2, tex);
  for (GLuint t : tex) {
    glBindTexture(GL_TEXTURE_2D, t);
    const unsigned char white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
  // Five sprites, textures A B A B A side by side at increasing depth.
  for (int i = 0; i < 5; i++) s.add(-40 + 20.0f * i, -100 + 10.0f * i, (texture_id)tex[i % 2], 4, 0.5f);
  memset(&render_stats, 0, sizeof render_stats);
  set_projection(256, 256);
  glLoadIdentity();
  draw_billboards(eye0, north);
  EXPECT_EQ(render_stats.billboards, 5);
  EXPECT_EQ(render_stats.texture_changes, 2);  // none overlaps: one batch per texture
  billboard_optimize_lookahead = 1;
  memset(&render_stats, 0, sizeof render_stats);
  draw_billboards(eye0, north);
  EXPECT_EQ(render_stats.texture_changes, 5);
  billboard_optimize_lookahead = 8;
  // Straight down: no upright sprite is drawn.
  const float down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  draw_billboards(eye0, down);
  EXPECT_EQ(render_stats.billboards, 0);
  glDeleteTextures(2, tex);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
