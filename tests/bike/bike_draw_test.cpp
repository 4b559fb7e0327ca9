// Bike drawing under Xvfb on the default track's bikes: what each view mode draws, the
// crash timer lifting first-person hiding, drawing leaving the simulated bodies as they
// were (the tipped-back display pose included), no texture unit but 0 and no program
// touched without shaders, and the robot line markers at verbose level 2.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_draw.h"
#include "game/cameras.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "render/gl_ext.h"
#include "render/render_stats.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "robots/line_store.h"
#include "support/scene_world.h"

namespace {

class bike_draw_gl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scene_gl_window(640, 400)) GTEST_SKIP() << "no DISPLAY";
  }
};

int triangles_of(bike* b, int mode) {
  const float eye[3] = {0, 0, 0};
  memset(&render_stats, 0, sizeof render_stats);
  draw_bike(b, mode, eye);
  return render_stats.model_triangles;
}

std::vector<double> body_state(const bike* b) {
  std::vector<double> s;
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* p = dBodyGetPosition(b->bodies[i]);
    const dReal* q = dBodyGetQuaternion(b->bodies[i]);
    const dReal* v = dBodyGetLinearVel(b->bodies[i]);
    s.insert(s.end(), p, p + 3);
    s.insert(s.end(), q, q + 4);
    s.insert(s.end(), v, v + 3);
  }
  return s;
}

TEST_F(bike_draw_gl, ViewModesDrawTheirPartsAndLeaveTheBodiesAlone) {
  races_world world;
  if (!scene_default_race(world, 1, gate_robot, false)) GTEST_SKIP() << "no default track in the data";
  bike* b = rider_slots[0];
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->display.rider_body_mesh, nullptr);
  glLoadIdentity();
  std::vector<double> before = body_state(b);
  int outside = triangles_of(b, bike_view_outside);
  int hidden = triangles_of(b, bike_view_rider_hidden);
  int shown = triangles_of(b, bike_view_rider_shown);
  EXPECT_GT(outside, shown);  // helmet and rider plate only from outside
  EXPECT_GT(shown, hidden);   // the rider's body
  EXPECT_GT(hidden, 0);
  // A crash in progress: the whole bike, still no rider.
  b->crash_timer = 100;
  int crashed_hidden = triangles_of(b, bike_view_rider_hidden);
  EXPECT_GT(crashed_hidden, hidden);
  b->crash_timer = 0;
  // Tip the rider's chest onto the handlebar: the display pose is used and undone.
  dBodyID rider = b->bodies[bike_body_rider];
  const dReal* p = dBodyGetPosition(rider);
  dBodySetPosition(rider, p[0], p[1], p[2] - 0.8);
  before = body_state(b);
  triangles_of(b, bike_view_outside);
  EXPECT_TRUE(body_state(b) == before) << "drawing changed the simulation";
  // Without shaders: unit 0 stays active, unit 1 untouched, the fixed pipeline in use.
  if (gl_caps.texture_units > 1 && gl_ep.glActiveTextureARB) {
    GLint active = 0, unit1 = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE0_ARB);
    gl_ep.glActiveTextureARB(GL_TEXTURE1_ARB);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1);
    gl_ep.glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ(unit1, 0);
  }
  EXPECT_EQ(shader_current, 0);
  EXPECT_EQ(render_stats.shader_changes, 0);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Counts the polygons GL would draw (feedback mode, culling off).
int polygons_drawn(bike* b) {
  static std::vector<GLfloat> buffer(1 << 22);
  glFeedbackBuffer((GLsizei)buffer.size(), GL_2D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  glDisable(GL_CULL_FACE);
  const float eye[3] = {0, 0, 0};
  draw_bike(b, bike_view_outside, eye);
  int n = glRenderMode(GL_RENDER);
  glEnable(GL_CULL_FACE);
  int polygons = 0;
  for (int i = 0; i < n;) {
    GLfloat token = buffer[(size_t)i++];
    if (token == GL_POLYGON_TOKEN) {
      int count = (int)buffer[(size_t)i++];
      polygons++;
      i += 2 * count;
    } else if (token == GL_PASS_THROUGH_TOKEN) {
      i++;
    } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
               token == GL_COPY_PIXEL_TOKEN) {
      i += 2;
    } else {
      i += 4;  // line tokens
    }
  }
  return polygons;
}

TEST_F(bike_draw_gl, RobotLineMarkersAtVerboseLevelTwo) {
  races_world world;
  if (!scene_default_race(world, 1, gate_robot, false)) GTEST_SKIP() << "no default track in the data";
  bike* b = rider_slots[0];
  // A line of 40 points in front of the camera.
  growable_array saved = b->robot_line;
  std::vector<line_point> points(40);
  for (int i = 0; i < 40; i++) points[(size_t)i] = {(float)i * 4 - 80, -10, -60, i == 7 ? -5.0f : 20.0f, 0};
  b->robot_line = {points.data(), 40, 40, (int)sizeof(line_point)};
  b->robot_point = 3;
  set_projection(640, 400);
  glLoadIdentity();
  verbose = 0;
  int plain = polygons_drawn(b);
  verbose = 2;
  int marked = polygons_drawn(b);
  verbose = 0;
  // Four quads per point; feedback may split each quad into two triangles.
  int extra = marked - plain;
  EXPECT_TRUE(extra == 160 || extra == 320) << extra;
  b->robot_line = saved;
}

}  // namespace
