// The scene renderer: the projection and its view extent, the ghost fade, the
// start-line animation, statues turning to the camera, the first-person eye, and
// whole frames of the default track under Xvfb (sky, terrain, riders, statues and
// billboards; the same picture from the same state, with shaders on and off; stable
// render_stats), and the view test that keeps what lies outside the view from being
// drawn without changing a pixel.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "game/cameras.h"
#include "game/race.h"
#include "game/settings.h"
#include "render/camera.h"
#include "render/gl_ext.h"
#include "render/render_stats.h"
#include "render/scene.h"
#include "support/scene_world.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/track_objects.h"

namespace {

const int frame_w = 640, frame_h = 400;

TEST(scene_projection, FieldOfViewIsTheHorizontalAngleOfAFourByThreeScreen) {
  setting_fov.value = 110;
  struct {
    float width, height, w, h;
  } cases[] = {{1600, 900, 1.904f, 1.071f}, {1280, 1024, 1.428f, 1.142f}, {800, 600, 1.428f, 1.071f}};
  for (const auto& c : cases) {
    set_projection(c.width, c.height);
    EXPECT_NEAR(view_extent.half_width, c.w, 0.002f) << c.width << "x" << c.height;
    EXPECT_NEAR(view_extent.half_height, c.h, 0.002f) << c.width << "x" << c.height;
  }
  // A window of no size gets a finite extent.
  set_projection(0, 0);
  EXPECT_TRUE(std::isfinite(view_extent.half_width));
  EXPECT_TRUE(std::isfinite(view_extent.half_height));
}

TEST(scene_ghost, FadesBetweenHalfAndFullFadeDistance) {
  struct {
    float d, g, alpha;
  } cases[] = {{7, 10, 0.4f}, {10, 10, 1}, {12, 10, 1}, {5, 10, 0}, {2, 10, 0}, {0, 0, 1}, {3, 0, 1}};
  for (const auto& c : cases) {
    float a = scene_ghost_alpha(c.d, c.g);
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_NEAR(a, c.alpha, 1e-6f) << "d " << c.d << " g " << c.g;
  }
}

TEST(scene_start_line, StarterStagesAndWalk) {
  struct {
    float t;
    int stage;
    float walked;
  } cases[] = {{0, 0, 0}, {5.05f, 0, 0}, {5.2f, 1, 0}, {5.5f, 2, 0}, {6.0f, 3, 0}, {7.5f, 3, 0.5f}, {8.99f, 3, 0.9967f},
               {9.0f, 4, 1}, {20, 4, 1}};
  for (const auto& c : cases) {
    float walked = -1;
    EXPECT_EQ(scene_starter_stage(c.t, 5.0f, 3.0f, &walked), c.stage) << "t " << c.t;
    EXPECT_NEAR(walked, c.walked, 1e-3f) << "t " << c.t;
  }
  // No walk time: across at once, never a division by zero.
  float walked = -1;
  EXPECT_EQ(scene_starter_stage(6.5f, 5.0f, 0.0f, &walked), 4);
  EXPECT_EQ(walked, 1.0f);
}

TEST(scene_start_line, LapBoardCountsTheLeadersLaps) {
  struct {
    int gates, F, N, lap;
  } cases[] = {{0, 3, 10, 0}, {1, 3, 10, 0}, {2, 3, 10, 1}, {11, 3, 10, 1}, {12, 3, 10, 2}, {40, 3, 0, 1}, {0, 3, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(scene_lap_board_lap(c.gates, c.F, c.N), c.lap) << c.gates << " " << c.F << " " << c.N;
}

TEST(scene_statues, FacingOrientationTurnsTowardTheEyeAndKeepsItStraightAbove) {
  const float at[3] = {10, 0, 10};
  const float eye[3] = {10, 5, 20};
  float o[9];
  ASSERT_TRUE(scene_facing_orientation(at, eye, o));
  // z column toward the eye (+z), y up, x = up × z.
  const float want[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < 9; k++) EXPECT_NEAR(o[k], want[k], 1e-6f) << k;
  float kept[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  float copy[9];
  memcpy(copy, kept, sizeof kept);
  const float above[3] = {10, 50, 10};
  EXPECT_FALSE(scene_facing_orientation(at, above, kept));
  for (int k = 0; k < 9; k++) EXPECT_EQ(kept[k], copy[k]);
}

TEST(scene_view_volume, SpheresWhollyBeyondOnePlaneAreOutside) {
  // 800 x 600 at 110 degrees: half extents w = 1.428, h = 1.071 at distance 1. A plane's
  // outward distance is (x + w z) / sqrt(1 + w^2) for the right one, and so on.
  setting_fov.value = 110;
  set_projection(800, 600);
  const float w = view_extent.half_width, h = view_extent.half_height;
  const float sw = sqrtf(1 + w * w), sh = sqrtf(1 + h * h);
  const float ahead[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};         // looking along -z
  const float along_x[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};      // looking along +x
  const float nan = std::nanf("");
  struct {
    const char* what;
    const float* rotation;
    float centre[3], radius;
    int in;
  } cases[] = {
      {"straight ahead", ahead, {0, 0, -10}, 1, 1},
      {"behind the eye", ahead, {0, 0, 10}, 1, 0},
      {"behind but reaching past the near plane", ahead, {0, 0, 10}, 11, 1},
      {"beyond the right edge by twice its radius", ahead, {10 * w + 2 * sw, 0, -10}, 1, 0},
      {"over the right edge", ahead, {10 * w + 0.5f * sw, 0, -10}, 1, 1},
      {"beyond the left edge", ahead, {-10 * w - 2 * sw, 0, -10}, 1, 0},
      {"above the top edge", ahead, {0, 10 * h + 2 * sh, -10}, 1, 0},
      {"below the bottom edge", ahead, {0, -10 * h - 2 * sh, -10}, 1, 0},
      {"touching the bottom edge", ahead, {0, -10 * h - 0.9f * sh, -10}, 1, 1},
      {"beyond the far plane", ahead, {0, 0, -5010}, 1, 0},
      {"across the far plane", ahead, {0, 0, -5010}, 20, 1},
      {"ahead of a turned camera", along_x, {10, 0, 0}, 1, 1},
      {"behind a turned camera", along_x, {-10, 0, 0}, 1, 0},
      {"a NaN centre", ahead, {nan, 0, 0}, 1, 1},
      {"a NaN radius", ahead, {0, 0, 10}, nan, 1},
  };
  const float eye[3] = {0, 0, 0};
  for (const auto& c : cases) {
    scene_set_view(eye, c.rotation);
    EXPECT_EQ(scene_sphere_in_view(c.centre, c.radius), c.in) << c.what;
  }
  // Outside a frame (the editor's view) and with culling off everything is in view.
  scene_end_view();
  const float behind[3] = {0, 0, 10};
  EXPECT_TRUE(scene_sphere_in_view(behind, 1));
  scene_culling = 0;
  scene_set_view(eye, ahead);
  EXPECT_TRUE(scene_sphere_in_view(behind, 1));
  scene_culling = 1;
  scene_end_view();
}

// ---- whole frames under Xvfb

struct frame_probe {
  std::vector<unsigned char> rgb;
  render_stats_t stats;
};

bool is_sky(const unsigned char* p) { return p[2] > 150 && p[2] > p[0] + 20; }
bool is_green(const unsigned char* p) { return p[1] > p[0] + 10 && p[1] > p[2] + 10; }
bool is_dirt(const unsigned char* p) { return p[0] > p[2] + 25 && p[0] >= p[1]; }

void fixed_camera(float eye[3], float rotation[9]) {
  // Behind the start gates, above the left half, looking over the grid to the first turn.
  const float target[3] = {520.0f, terrain_height(current_terrain, 520, 860) + 1.0f, 860.0f};
  eye[0] = 470.0f;
  eye[2] = 935.0f;
  eye[1] = terrain_height(current_terrain, eye[0], eye[2]) + 14.0f;
  camera_look_at(eye, target, rotation);
}

frame_probe draw_frame() {
  float eye[3], rotation[9];
  fixed_camera(eye, rotation);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  render_scene(eye, rotation, -1);
  frame_probe f;
  f.stats = render_stats;
  f.rgb = scene_read_rgb(frame_w, frame_h);
  return f;
}

class scene_frame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scene_gl_window(frame_w, frame_h)) GTEST_SKIP() << "no DISPLAY";
  }
};

TEST_F(scene_frame, DefaultTrackFromAFixedCameraShowsSkyTerrainRidersStatuesAndBillboards) {
  for (int shaders = 1; shaders >= 0; shaders--) {
    SCOPED_TRACE(shaders ? "shaders on" : "shaders off");
    races_world world;
    if (!scene_default_race(world, 40, gate_robot, shaders)) GTEST_SKIP() << "no default track in the data";
    if (shaders && !gl_caps.fragment_shader) GTEST_SKIP() << "no shader programs";
    scene_ticks(256);  // the bikes settle on their gates; the starter is on his board
    // Every ring texture composes one slot per frame: draw until nothing changes.
    frame_probe a = draw_frame();
    for (int k = 0; k < 120; k++) a = draw_frame();
    frame_probe b = draw_frame();
    EXPECT_EQ(a.rgb, b.rgb) << "the same state draws the same picture";
    EXPECT_EQ(memcmp(&a.stats, &b.stats, sizeof a.stats), 0);
    char path[512];
    snprintf(path, sizeof path, "%s/scene-default-track-%s.png", KV_BUILD_DIR, shaders ? "shaders" : "fixed");
    scene_write_png(path, frame_w, frame_h, b.rgb);
    printf("%s: model vertices %d, triangles %d, billboards %d, texture changes %d, shader changes %d\n", path,
           b.stats.model_vertices, b.stats.model_triangles, b.stats.billboards, b.stats.texture_changes,
           b.stats.shader_changes);

    // Sky in the top rows, grass and dirt in the bottom half.
    int sky = 0, green = 0, dirt = 0;
    for (int y = 0; y < frame_h; y++)
      for (int x = 0; x < frame_w; x++) {
        const unsigned char* p = &b.rgb[((size_t)y * frame_w + x) * 3];
        if (y < frame_h / 8 && is_sky(p)) sky++;
        if (y > frame_h / 2 && is_green(p)) green++;
        if (y > frame_h / 2 && is_dirt(p)) dirt++;
      }
    const int eighth = frame_w * frame_h / 8;
    EXPECT_GT(sky, eighth * 3 / 4);
    EXPECT_GT(green, eighth / 20);
    EXPECT_GT(dirt, eighth / 4);
    // 40 riders and the 40 start gates in view, the track's sprites sorted and drawn.
    EXPECT_GT(b.stats.model_triangles, 40 * 200);
    EXPECT_GT(b.stats.model_vertices, b.stats.model_triangles / 2);
    EXPECT_GE(b.stats.billboards, 10);
    EXPECT_GT(b.stats.texture_changes, 40);
    if (shaders) EXPECT_GT(b.stats.shader_changes, 0);
    else EXPECT_EQ(b.stats.shader_changes, 0);
  }
}

// The camera of a frame: the fixed view over the grid, a rider's first-person view
// (the field beside it, mostly out of view), a chase view of the last gate from the
// side, and a view looking away from every bike.
enum test_camera { camera_fixed, camera_first_person, camera_chase_side, camera_away };

frame_probe draw_frame_from(test_camera which) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (which == camera_first_person) {
    render_first_person(bike_get_rider_body(rider_slots[0]), 0);
  } else {
    float eye[3], rotation[9];
    fixed_camera(eye, rotation);
    if (which != camera_fixed) {
      const dReal* p = dBodyGetPosition(bike_get_frame_body(rider_slots[39]));
      const float target[3] = {(float)p[0], (float)p[1], (float)p[2]};
      const float side[3] = {target[0] + 12, target[1] + 4, target[2] + 6};
      const float away[3] = {2 * eye[0] - target[0], eye[1], 2 * eye[2] - target[2]};
      if (which == camera_chase_side) memcpy(eye, side, sizeof side);
      camera_look_at(eye, which == camera_away ? away : target, rotation);
    }
    render_scene(eye, rotation, -1);
  }
  frame_probe f;
  f.stats = render_stats;
  f.rgb = scene_read_rgb(frame_w, frame_h);
  return f;
}

TEST_F(scene_frame, WhatLiesOutsideTheViewIsNotDrawnAndThePictureStaysTheSame) {
  for (int shaders = 1; shaders >= 0; shaders--) {
    SCOPED_TRACE(shaders ? "shaders on" : "shaders off");
    races_world world;
    if (!scene_default_race(world, 40, gate_robot, shaders)) GTEST_SKIP() << "no default track in the data";
    if (shaders && !gl_caps.fragment_shader) continue;  // no shader programs: the fixed-function path still runs
    scene_ticks(256);
    // Each view takes 120 frames to settle: the fixed-function path once, in first person.
    std::vector<test_camera> views = {camera_first_person, camera_away, camera_chase_side};
    if (!shaders) views.resize(1);
    for (test_camera which : views) {
      SCOPED_TRACE(which == camera_first_person ? "first person" : which == camera_chase_side ? "chase" : "away");
      // The ground textures compose one ring slot per frame: draw until they settle.
      for (int k = 0; k < 120; k++) draw_frame_from(which);
      frame_probe culled = draw_frame_from(which);
      scene_culling = 0;
      frame_probe all = draw_frame_from(which);
      scene_culling = 1;
      frame_probe again = draw_frame_from(which);
      EXPECT_TRUE(culled.rgb == all.rgb) << "skipping what is out of view changed the picture";
      EXPECT_TRUE(culled.rgb == again.rgb);
      // The statistics count only what is drawn.
      EXPECT_LT(culled.stats.model_triangles, all.stats.model_triangles);
      EXPECT_LE(culled.stats.texture_changes, all.stats.texture_changes);
      if (which != camera_chase_side) {
        EXPECT_LT(culled.stats.texture_changes, all.stats.texture_changes);
      }
      if (which == camera_away) {
        // Nothing of the field nor the gates: at most the statues behind the eye's back.
        EXPECT_LT(culled.stats.model_triangles, all.stats.model_triangles / 10);
      } else {
        EXPECT_GT(culled.stats.model_triangles, 0);
      }
    }
  }
}

TEST_F(scene_frame, FirstPersonEyeSitsOnTheRiderBody) {
  races_world world;
  if (!scene_default_race(world, 1, gate_robot, false)) GTEST_SKIP() << "no default track in the data";
  dBodyID rider = bike_get_rider_body(rider_slots[0]);
  struct {
    double height;
    float local[3];
  } cases[] = {{0, {0, 0.5f, -0.4f}}, {1, {0, 1.0583830f, -1.1933695f}}, {0.5, {0, 0.7791915f, -0.79668475f}}};
  for (const auto& c : cases) {
    setting_first_person_height.value = c.height;
    render_first_person(rider, 0);
    dVector3 want;
    dBodyGetRelPointPos(rider, c.local[0], c.local[1], c.local[2], want);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(camera.position[k], want[k], 1e-4) << "height " << c.height;
    const dReal* v = dBodyGetLinearVel(rider);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(camera.listener_velocity[k], (float)v[k]);
  }
  setting_first_person_height.value = 0;
  // An angle of 30 degrees tips the view down about the body's x axis.
  setting_first_person_angle.value = 30;
  render_first_person(rider, 0);
  const dReal* R = dBodyGetRotation(rider);
  const float c = cosf(30 * 3.14159265f / 180), s = sinf(30 * 3.14159265f / 180);
  for (int r = 0; r < 3; r++) {
    EXPECT_NEAR(camera.rotation[r * 3 + 1], R[r * 4 + 1] * c - R[r * 4 + 2] * s, 1e-5);
    EXPECT_NEAR(camera.rotation[r * 3 + 2], R[r * 4 + 1] * s + R[r * 4 + 2] * c, 1e-5);
  }
  setting_first_person_angle.value = 0;
}

}  // namespace
