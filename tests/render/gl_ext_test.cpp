// GL capabilities and shader programs: the extension word test, the driver strings
// and texture units under Mesa, all five programs building, and the fall-back to the
// fixed-function path when shaders are switched off or a program fails.
#include <gtest/gtest.h>

#include <string>

#include "render/gl_ext.h"
#include "render/render_stats.h"
#include "render/shaders.h"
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

}  // namespace
