// Mesh drawing under a real GL context (skipped without DISPLAY): which parts each
// pass draws, display lists made for static parts and deleted by the purge, posed
// drawing skinning only with the part's bone count, and a smoke test drawing shipped
// meshes into a small framebuffer and finding the pixels they cover.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/search.h"
#include "game/util.h"
#include "render/gl_ext.h"
#include "render/mesh.h"
#include "render/render_stats.h"
#include "render/texture.h"
#include "support/files_roots.h"
#include "support/render_fixtures.h"

extern int no_vertex_arrays;

namespace {

const float origin[3] = {0, 0, 0};
const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

std::string part(float shininess, int vertices) {
  std::string s = std::to_string(shininess) + " 1 1 1 1 " + std::to_string(vertices) + " 1\n";
  for (int v = 0; v < vertices; v++) s += std::to_string(v) + " 0 0 0 0 1 0 0\n";
  return s + "0 1 2\n";
}

struct mesh_gl : ::testing::Test {
  files_temp_roots* roots = nullptr;
  int saved_shaders = 0;
  void SetUp() override {
    if (!render_gl_available()) GTEST_SKIP() << "no display";
    roots = new files_temp_roots();
    saved_shaders = gl_caps.fragment_shader;
    gl_caps.fragment_shader = 0;  // the processor's sphere map
    no_vertex_arrays = 0;
    memset(&render_stats, 0, sizeof render_stats);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    if (roots) gl_caps.fragment_shader = saved_shaders;
    delete roots;
  }
  void put(const std::string& name, const std::string& data) {
    ASSERT_TRUE(files_write(roots->install + name, data));
    file_layer_reset();
  }
};

TEST_F(mesh_gl, LitPassStopsAtTheFirstEnvPartAndEnvPassDrawsOnlyEnvParts) {
  // Parts of 3, 4 and 5 vertices; the second is an env part.
  put("passes.ym", "YM1\n" + part(16, 3) + part(-1, 4) + part(20, 5));
  model_generation = 3;  // loaded for a track, so the next track's purge frees it
  model* m = load_model("@passes.ym");
  ASSERT_NE(m, nullptr);
  draw_model(m, origin, origin, identity);
  EXPECT_EQ(render_stats.model_vertices, 3);
  EXPECT_EQ(render_stats.model_triangles, 1);
  render_stats.model_vertices = 0;
  draw_model_env(m, origin, origin, identity);
  EXPECT_EQ(render_stats.model_vertices, 4);
  // Immediate mode draws the same.
  no_vertex_arrays = 1;
  render_stats.model_vertices = 0;
  draw_model_env(m, origin, origin, identity);
  no_vertex_arrays = 0;
  EXPECT_EQ(render_stats.model_vertices, 4);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  // The lit part got a display list at its first draw; the env part without shaders
  // has none (its coordinates change every frame).
  GLuint list = m->display_list;
  EXPECT_NE(list, 0u);
  EXPECT_TRUE(glIsList(list));
  EXPECT_EQ(m->next->display_list, 0u);
  // A purge after a track change deletes the list with the model.
  model_generation = 7;
  purge_models();
  model_generation = 0;
  EXPECT_FALSE(glIsList(list));
}

TEST_F(mesh_gl, PosedDrawingSkinsOnlyWithThePartsBoneCount) {
  put("posed.ym",
      "YM2\n1 b\n8 1 1 1 1 3 1\n0 0 0 0 0 1 0 0 1\n1 0 0 0 0 1 1 0 1\n0 1 0 0 0 1 0 1 1\n0 1 2\n");
  model* m = load_model("@posed.ym");
  ASSERT_NE(m, nullptr);
  const float pivot[3] = {0, 0, 0}, moved[3] = {0, 0, -3};
  draw_model_posed(m, origin, origin, identity, pivot, moved, identity, 2);
  EXPECT_FLOAT_EQ(m->positions[2], 0.0f);
  draw_model_posed(m, origin, origin, identity, pivot, moved, identity, 1);
  EXPECT_FLOAT_EQ(m->positions[2], -3.0f);
  EXPECT_FLOAT_EQ(m->positions[3], 1.0f);
  EXPECT_EQ(m->display_list, 0u);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// A 64 x 64 colour target: a framebuffer object when there is one, else the back buffer.
struct target {
  GLuint fbo = 0, colour = 0, depth = 0;
  bool open() {
    if (gl_caps.framebuffer_object && gl_ep.glGenFramebuffersEXT) {
      gl_ep.glGenFramebuffersEXT(1, &fbo);
      gl_ep.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
      gl_ep.glGenRenderbuffersEXT(1, &colour);
      gl_ep.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
      gl_ep.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 64, 64);
      gl_ep.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colour);
      gl_ep.glGenRenderbuffersEXT(1, &depth);
      gl_ep.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth);
      gl_ep.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, 64, 64);
      gl_ep.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depth);
      return gl_ep.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    }
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    return true;
  }
  ~target() {
    if (!fbo) return;
    gl_ep.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    gl_ep.glDeleteRenderbuffersEXT(1, &colour);
    gl_ep.glDeleteRenderbuffersEXT(1, &depth);
    gl_ep.glDeleteFramebuffersEXT(1, &fbo);
  }
};

// Pixels of the 64 x 64 target that differ from the clear colour (0, 0, 128), and
// their summed brightness.
int lit_pixels(long* brightness = nullptr) {
  std::vector<unsigned char> px(64 * 64 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  int n = 0;
  long sum = 0;
  for (int i = 0; i < 64 * 64; i++) {
    int r = px[4 * i], g = px[4 * i + 1], b = px[4 * i + 2];
    n += r != 0 || g != 0 || (b < 126 || b > 130);
    sum += r + g + b;
  }
  if (brightness) *brightness = sum;
  return n;
}

TEST_F(mesh_gl, ShippedMeshesDrawIntoAWindow) {
  bool ok = false;
  std::string archive = files_slurp(KV_ARCHIVE_PATH, &ok);
  if (!ok) GTEST_SKIP() << "no archive";
  ASSERT_TRUE(files_write(roots->install + "zzzz.saf", archive));
  file_layer_reset();
  target t;
  ASSERT_TRUE(t.open());
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1.5, 1.5, -1.5, 1.5, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(90.0f, 0.0f, 1.0f, 0.0f);  // the wheel seen from its side
  glEnable(GL_DEPTH_TEST);
  glClearColor(0, 0, 128 / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(lit_pixels(), 0);

  // Lit and textured, as the bike drawing sets it up.
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const float light[4] = {1, 0.5f, 0.3f, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  const float white[4] = {1, 1, 1, 1};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
  texture_id tex = load_texture("@wheels-alt1.png");
  if (tex) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, (GLuint)tex);
  }
  model* wheel = load_model("@front_wheel.ym");
  ASSERT_NE(wheel, nullptr);
  draw_model(wheel, origin, origin, identity);
  // The wheel's disc of radius 1.17 in a view 3 wide covers about half the target.
  int covered = lit_pixels();
  EXPECT_GT(covered, 64 * 64 / 4);
  EXPECT_LT(covered, 64 * 64);

  // The environment pass adds light on top of the rim.
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glDepthFunc(GL_LEQUAL);
  ASSERT_TRUE(model_has_env_parts(wheel));
  const float eye[3] = {5, 0, 0};
  draw_model_env(wheel, eye, origin, identity);
  EXPECT_GE(lit_pixels(), covered);

  // A skinned rider in the rest pose: every bone at its own pivot, unturned.
  glDisable(GL_BLEND);
  glDepthFunc(GL_LESS);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glScalef(0.3f, 0.3f, 0.3f);
  model* rider = load_model("@rider_body.ym");
  ASSERT_NE(rider, nullptr);
  ASSERT_EQ(rider->bone_count, 9);
  std::vector<float> pivots(27), rotations(81);
  for (int b = 0; b < 9; b++)
    for (int k = 0; k < 9; k++) rotations[9 * b + k] = identity[k];
  draw_model_posed(rider, origin, origin, identity, pivots.data(), pivots.data(), rotations.data(), 9);
  EXPECT_GT(lit_pixels(), 100);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glLoadIdentity();
}

}  // namespace
