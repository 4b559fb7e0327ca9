// GL capabilities and shader programs: the extension word test, the driver strings
// and texture units under Mesa, all five programs building, and the fall-back to the
// fixed-function path when shaders are switched off or a program fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl_ext.h"
#include "render/render_stats.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "render/image.h"
#include "support/render_fixtures.h"

namespace {

TEST(ExtensionList, NamesCountOnlyAsWholeWords) {
  struct {
    const char* list;
    const char* name;
    int expect;
  } cases[] = {
      {"GL_ARB_multitexture", "GL_ARB_multitexture", 1},
      {"GL_ARB_multitexture GL_EXT_x", "GL_ARB_multitexture", 1},
      {"GL_EXT_x GL_ARB_multitexture", "GL_ARB_multitexture", 1},
      {"GL_EXT_x GL_ARB_multitexture ", "GL_ARB_multitexture", 1},
      {"GL_ARB_multitexture_plus", "GL_ARB_multitexture", 0},
      {"GL_ARB_multitexture_plus GL_EXT_y", "GL_ARB_multitexture", 0},
      {"XGL_ARB_multitexture", "GL_ARB_multitexture", 0},
      {"XGL_ARB_multitexture GL_ARB_multitexture", "GL_ARB_multitexture", 1},
      {"GL_ARB_multitexture_plus GL_ARB_multitexture", "GL_ARB_multitexture", 1},
      {"", "GL_ARB_multitexture", 0},
      {nullptr, "GL_ARB_multitexture", 0},
      {"GL_A B", "GL_A B", 0},  // a name with a blank never counts
  };
  for (auto& c : cases)
    EXPECT_EQ(gl_extension_listed(c.list, c.name), c.expect) << (c.list ? c.list : "(null)") << " / " << c.name;
}

struct gl_ready : ::testing::Test {
  void SetUp() override {
    if (!render_gl_available()) GTEST_SKIP() << "no display";
  }
};

TEST_F(gl_ready, DriverStringsFlagsAndTextureUnits) {
  gl_init_extensions();
  EXPECT_STRNE(gl_caps.vendor, "NULL");
  EXPECT_STRNE(gl_caps.renderer, "NULL");
  EXPECT_STRNE(gl_caps.version, "NULL");
  EXPECT_GT(strlen(gl_caps.extensions), 1000u);  // Mesa's list runs to kilobytes
  EXPECT_EQ(gl_caps.multitexture, 1);
  EXPECT_EQ(gl_caps.fragment_shader, 1);
  EXPECT_EQ(gl_caps.vertex_shader, 1);
  EXPECT_GT(gl_caps.texture_units, 1);
  EXPECT_NE(gl_ep.glActiveTextureARB, nullptr);
  EXPECT_NE(gl_ep.glUseProgramObjectARB, nullptr);
  gl_log_driver_strings();
  std::string log = render_log_text();
  EXPECT_NE(log.find("GL_VENDOR: " + std::string(gl_caps.vendor) + "\n"), std::string::npos);
  EXPECT_NE(log.find("GL_RENDERER: "), std::string::npos);
  EXPECT_NE(log.find("GL_VERSION: "), std::string::npos);
  // The whole extension list reaches the log, however long.
  EXPECT_NE(log.find("GL_EXTENSIONS: " + std::string(gl_caps.extensions) + "\n"), std::string::npos);
  EXPECT_NE(log.find(std::to_string(gl_caps.texture_units) + " texture units\n"), std::string::npos);
}

TEST_F(gl_ready, AllFiveProgramsBuildWithoutFailureLines) {
  gl_init_extensions();
  size_t log_before = render_log_text().size();
  ASSERT_EQ(shaders_init(), 1);
  for (int slot = 1; slot < shader_slot_count; slot++) {
    EXPECT_NE(shader_programs[slot].program, 0u) << shader_sources[slot].name;
    EXPECT_NE(shader_programs[slot].vertex, 0u);
    EXPECT_NE(shader_programs[slot].fragment, 0u);
  }
  EXPECT_EQ(shader_programs[0].program, 0u);
  EXPECT_EQ(shader_current, 0);
  std::string log = render_log_text().substr(log_before);
  EXPECT_EQ(log.find("status for"), std::string::npos) << log;
  // The samplers point at their units.
  GLint unit = -1;
  GLhandleARB p5 = shader_programs[shader_norm_spec_lit].program;
  gl_ep.glGetUniformivARB(p5, gl_ep.glGetUniformLocationARB(p5, "smap"), &unit);
  EXPECT_EQ(unit, 2);
  gl_ep.glGetUniformivARB(p5, gl_ep.glGetUniformLocationARB(p5, "nmap"), &unit);
  EXPECT_EQ(unit, 1);
  // The environment matrix arrives so that envmat × eye = world.
  float rotation[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  shader_set_envmat(rotation);
  EXPECT_EQ(shader_current, 0);
  float got[9] = {};
  GLhandleARB p2 = shader_programs[shader_env].program;
  gl_ep.glGetUniformfvARB(p2, gl_ep.glGetUniformLocationARB(p2, "envmat"), got);
  // Column-major: got[c * 3 + r] = rotation[r][c].
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(got[c * 3 + r], rotation[r * 3 + c]) << r << "," << c;
}

TEST_F(gl_ready, ShaderUseCountsOnlyRealSwitches) {
  gl_init_extensions();
  ASSERT_EQ(shaders_init(), 1);
  render_stats.shader_changes = 0;
  shader_use(0);  // already current
  EXPECT_EQ(render_stats.shader_changes, 0);
  shader_use(6);
  shader_use(100);
  EXPECT_EQ(render_stats.shader_changes, 0);
  EXPECT_EQ(shader_current, 0);
  shader_use(shader_lit);
  shader_use(shader_lit);
  EXPECT_EQ(render_stats.shader_changes, 1);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ((GLuint)current, shader_programs[shader_lit].program);
  shader_use(0);
  EXPECT_EQ(render_stats.shader_changes, 2);
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
}

TEST_F(gl_ready, FailingProgramLeavesNoProgramsAndFixedFunction) {
  gl_init_extensions();
  shader_source saved = shader_sources[shader_norm_env];
  shader_sources[shader_norm_env].fragment = "#version 110\nvoid main() { this does not compile; }\n";
  size_t log_before = render_log_text().size();
  EXPECT_EQ(gl_apply_start_settings(1, 1, 1), 0);
  shader_sources[shader_norm_env] = saved;
  for (int slot = 0; slot < shader_slot_count; slot++) {
    EXPECT_EQ(shader_programs[slot].program, 0u) << slot;
    EXPECT_EQ(shader_programs[slot].vertex, 0u) << slot;
    EXPECT_EQ(shader_programs[slot].fragment, 0u) << slot;
  }
  EXPECT_EQ(gl_caps.fragment_shader, 0);
  EXPECT_EQ(gl_caps.vertex_shader, 0);
  EXPECT_EQ(gl_caps.offered_shaders, 1);  // the menu still shows what the driver offers
  std::string log = render_log_text().substr(log_before);
  EXPECT_NE(log.find("fragment shader status for norm_env:\n"), std::string::npos) << log;
}

TEST_F(gl_ready, SettingsSwitchFeaturesOff) {
  gl_init_extensions();
  // "Use Shader Programs" = "No": no program is built, both shader flags are cleared.
  EXPECT_EQ(gl_apply_start_settings(0, 0, 0), 0);
  EXPECT_EQ(gl_caps.fragment_shader, 0);
  EXPECT_EQ(gl_caps.vertex_shader, 0);
  EXPECT_EQ(gl_caps.framebuffer_object, 0);
  EXPECT_EQ(gl_caps.generate_mipmap, 0);
  EXPECT_EQ(gl_caps.offered_shaders, 1);
  EXPECT_EQ(shaders_init(), 0);  // flags cleared: nothing to build
  // All "Yes": everything the driver has stays on and the programs are built.
  gl_init_extensions();
  EXPECT_EQ(gl_apply_start_settings(1, 1, 1), 1);
  EXPECT_EQ(gl_caps.fragment_shader, 1);
  EXPECT_NE(shader_programs[shader_norm_spec_lit].program, 0u);
  EXPECT_EQ(gl_caps.framebuffer_object, gl_caps.offered_framebuffer_object);
  // A driver with the fragment but not the vertex extension builds nothing.
  gl_caps.vertex_shader = 0;
  EXPECT_EQ(shaders_init(), 0);
}

// Draws a full-view quad at eye depth 0.5 facing the eye and reads the centre pixel.
std::vector<int> draw_centre_pixel(unsigned slot, texture_id texture) {
  glViewport(0, 0, 256, 256);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
  shader_use(slot);
  glColor4f(1, 1, 1, 1);
  glNormal3f(0, 0, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(-1, -1, -0.5f);
  glTexCoord2f(1, 0);
  glVertex3f(1, -1, -0.5f);
  glTexCoord2f(1, 1);
  glVertex3f(1, 1, -0.5f);
  glTexCoord2f(0, 1);
  glVertex3f(-1, 1, -0.5f);
  glEnd();
  shader_use(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  unsigned char px[4] = {};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(128, 128, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return {px[0], px[1], px[2]};
}

void expect_near_pixel(const std::vector<int>& got, int r, int g, int b, const char* what) {
  EXPECT_NEAR(got[0], r, 2) << what;
  EXPECT_NEAR(got[1], g, 2) << what;
  EXPECT_NEAR(got[2], b, 2) << what;
}

TEST_F(gl_ready, LitAndEnvProgramsComputeTheirColours) {
  gl_init_extensions();
  ASSERT_EQ(shaders_init(), 1);
  unsigned char white[4 + 4] = {255, 255, 255, 255};
  texture_id plain = upload_texture(white, 1, 1, 4, 0, 0);
  // Sun straight behind the eye; ambient 0.2, diffuse 0.5, specular 0.1 (grey).
  float sun[4] = {0, 0, 1, 0}, one[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.5f, 0.5f, 0.5f, 1}, specular[4] = {0.1f, 0.1f, 0.1f, 1};
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glLightfv(GL_LIGHT0, GL_POSITION, sun);
  glLightfv(GL_LIGHT0, GL_AMBIENT, one);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
  glLightfv(GL_LIGHT0, GL_SPECULAR, one);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, 10);
  glFogf(GL_FOG_DENSITY, 0);
  // ambient + diffuse x (n.l = 1) + specular x 1^shininess = 0.8.
  expect_near_pixel(draw_centre_pixel(shader_lit, plain), 204, 204, 204, "lit");
  // Fog at window depth 0.75 with density ln 2 / 0.75 keeps half the colour.
  float red[4] = {1, 0, 0, 1};
  glFogfv(GL_FOG_COLOR, red);
  glFogf(GL_FOG_DENSITY, 0.6931472f / 0.75f);
  expect_near_pixel(draw_centre_pixel(shader_lit, plain), 230, 102, 102, "lit with fog");
  glFogf(GL_FOG_DENSITY, 0);

  // Polar sky map: upper rows red, lower rows green. The eye looks along -z at a
  // mirror facing it; the reflection (eye +z) is on the horizon ring.
  std::vector<unsigned char> sky;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      unsigned char px[3] = {(unsigned char)(y < 4 ? 255 : 0), (unsigned char)(y < 4 ? 0 : 255), 0};
      sky.insert(sky.end(), px, px + 3);
    }
  std::vector<unsigned char> chain(mip_chain_size(8, 8, 3));
  std::copy(sky.begin(), sky.end(), chain.begin());
  build_mipmaps_rgb(chain.data(), 8, 8);
  texture_id env = upload_texture(chain.data(), 8, 8, 3, 0, 0);
  float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  shader_set_envmat(identity);
  expect_near_pixel(draw_centre_pixel(shader_env, env), 0, 255, 0, "env, world +z");  // (0.5, 0.75)
  float turned[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};  // camera turned round: eye +z is world -z
  shader_set_envmat(turned);
  expect_near_pixel(draw_centre_pixel(shader_env, env), 255, 0, 0, "env, world -z");  // (0.5, 0.25)
}

}  // namespace
