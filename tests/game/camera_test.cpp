// The chase and free cameras: the averaged ground they keep above, the chase
// camera's direction from the bike's heading and travel, smooth following at 30 and
// 80 ft/s, the chase controls' limits, the free camera's turn rates, speed and
// climbing, following a rider, and Tab cycling the views.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "bike/bike.h"
#include "game/cameras.h"
#include "game/cmdline.h"
#include "game/controls.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "support/track_builder.h"
#include "track/terrain.h"

namespace {

const float pi = 3.14159265358979323846f;

// A terrain of n = 7 (257 x 257, 2 ft) from a height function of world x, z.
struct test_ground {
  terrain t;
  terrain* saved;
  explicit test_ground(const std::function<float(float, float)>& h) {
    memset(&t, 0, sizeof t);
    track_test_terrain(&t, 7, 2.0f, [&](int i, int j) { return h(i * 2.0f, j * 2.0f); });
    saved = current_terrain;
    current_terrain = &t;
  }
  ~test_ground() {
    current_terrain = saved;
    terrain_free(&t);
  }
};

// A bike record whose only body is a frame flying through an empty world.
struct flying_bike {
  dWorldID world;
  bike* b;
  flying_bike() {
    dInitODE2(0);
    world = dWorldCreate();
    b = new bike();
    memset((void*)b, 0, sizeof(bike));
    b->bodies[bike_body_frame] = dBodyCreate(world);
  }
  ~flying_bike() {
    dWorldDestroy(world);
    delete b;
  }
  dBodyID frame() const { return b->bodies[bike_body_frame]; }
  void heading(float yaw) {  // bike faces -z at yaw 0; yaw turns it about +y
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 1, 0, yaw);
    dBodySetRotation(frame(), R);
  }
};

void eye_offset(const bike* b, int local, float offset[3], float eye[3]) {
  float rotation[9];
  chase_camera_place(b, local, eye, rotation);
  const dReal* p = dBodyGetPosition(b->bodies[bike_body_frame]);
  for (int k = 0; k < 3; k++) offset[k] = eye[k] - (float)p[k];
}

TEST(camera_ground, AverageOfTheDiscWithASoftEdge) {
  test_ground flat([](float, float) { return 7.0f; });
  EXPECT_FLOAT_EQ(average_terrain_height(&flat.t, 100, 100, 10), 7.0f);
  // Outside the field the indices clamp to the edge samples.
  EXPECT_FLOAT_EQ(average_terrain_height(&flat.t, -50, 900, 10), 7.0f);
  // A radius of 0 between samples still weighs the neighbours (soft edge).
  EXPECT_FLOAT_EQ(average_terrain_height(&flat.t, 101, 101, 0), 7.0f);
  EXPECT_TRUE(std::isfinite(average_terrain_height(&flat.t, NAN, 3, 10)));
  test_ground ramp([](float x, float) { return x * 0.5f; });
  // A linear slope averages to its height at the centre of a symmetric disc.
  EXPECT_NEAR(average_terrain_height(&ramp.t, 200, 200, 10), 100.0f, 1e-3f);
  EXPECT_LT(average_terrain_height(nullptr, 0, 0, 10), -1e8f);
}

TEST(camera_chase, LocalRiderSeenAlongItsAxisBlendingIntoItsTravel) {
  test_ground flat([](float, float) { return 0.0f; });
  flying_bike fb;
  setting_rigid_camera.index = 0;
  dBodySetPosition(fb.frame(), 200, 3, 200);
  fb.heading(0);  // facing -z: the camera sits at +z
  struct {
    float vx, vz;
    float want_x, want_z;  // unit horizontal offset from the target
  } cases[] = {
      {0, 0, 0, 1},             // standing: behind, along its own axis
      {8, 0, 0, 1},             // below 10 ft/s travel takes no part
      {20, 0, -0.7071f, 0.7071f},  // halfway between the axis (0, -1 forward) and travel (+x)
      {40, 0, -1, 0},           // fast: behind the direction of travel
  };
  for (const auto& c : cases) {
    dBodySetLinearVel(fb.frame(), c.vx, 0, c.vz);
    float off[3], eye[3];
    eye_offset(fb.b, 1, off, eye);
    // Target = frame point chase_center; offset from the target is 10 ft horizontally.
    dVector3 target;
    dBodyGetRelPointPos(fb.frame(), chase_center[0], chase_center[1], chase_center[2], target);
    float dx = eye[0] - (float)target[0], dz = eye[2] - (float)target[2];
    float l = sqrtf(dx * dx + dz * dz);
    EXPECT_NEAR(l, 10.0f, 1e-4f) << c.vx;
    if (c.vx == 20) {
      // d = lerp((0,0,-1), (20,0,0), 0.5) = (10, 0, -0.5): the offset is -d normalised.
      float n = sqrtf(100.0f + 0.25f);
      EXPECT_NEAR(dx / l, -10.0f / n, 1e-4f);
      EXPECT_NEAR(dz / l, 0.5f / n, 1e-4f);
    } else {
      EXPECT_NEAR(dx / l, c.want_x, 1e-4f) << c.vx;
      EXPECT_NEAR(dz / l, c.want_z, 1e-4f) << c.vx;
    }
    EXPECT_NEAR(eye[1], (float)target[1] + 5.0f, 1e-4f);
  }
  // Rigid: travel takes no part.
  setting_rigid_camera.index = 1;
  dBodySetLinearVel(fb.frame(), 40, 0, 0);
  float off[3], eye[3];
  eye_offset(fb.b, 1, off, eye);
  EXPECT_NEAR(off[0], 0.0f, 1e-4f);
  EXPECT_GT(off[2], 9.0f);
  setting_rigid_camera.index = 0;
}

TEST(camera_chase, NeverSinksBelowTheAveragedGroundAndHasAHeadingWhenPointingUp) {
  // A rider at the bottom of a deep hollow: the camera stays 5 ft above the rim.
  test_ground hollow([](float x, float z) {
    float d = sqrtf((x - 200) * (x - 200) + (z - 200) * (z - 200));
    return d < 6 ? -20.0f : 0.0f;
  });
  flying_bike fb;
  dBodySetPosition(fb.frame(), 200, -19, 200);
  fb.heading(0);
  float off[3], eye[3];
  eye_offset(fb.b, 1, off, eye);
  EXPECT_GE(eye[1], average_terrain_height(current_terrain, eye[0], eye[2], 10) + 5 - 1e-4f);
  EXPECT_GT(eye[1], -19.0f + 2.52f + 5.0f);
  // Nose straight up at rest: no horizontal heading, still a finite camera.
  dMatrix3 R;
  dRFromAxisAndAngle(R, 1, 0, 0, pi / 2);
  dBodySetRotation(fb.frame(), R);
  dBodySetLinearVel(fb.frame(), 0, 0, 0);
  float rotation[9];
  chase_camera_place(fb.b, 1, eye, rotation);
  for (float v : eye) EXPECT_TRUE(std::isfinite(v));
  for (float v : rotation) EXPECT_TRUE(std::isfinite(v));
}

TEST(camera_chase, FollowsWithoutJitterAt30And80FeetPerSecond) {
  test_ground flat([](float, float) { return 0.0f; });
  flying_bike fb;
  for (float speed : {30.0f, 80.0f}) {
    SCOPED_TRACE(speed);
    // Round a wide bend at constant speed, one position per tick.
    const float radius = 150, w = speed / radius;
    float prev[3] = {0, 0, 0}, prev_step[3] = {0, 0, 0};
    float worst = 0;
    for (int tick = 0; tick < 256; tick++) {
      float a = w * tick / 128.0f;
      dBodySetPosition(fb.frame(), 250 + radius * sinf(a), 3, 250 + radius * cosf(a));
      dBodySetLinearVel(fb.frame(), speed * cosf(a), 0, -speed * sinf(a));
      fb.heading(a - pi / 2);  // facing its travel
      float off[3], eye[3];
      eye_offset(fb.b, 1, off, eye);
      if (tick >= 2) {
        // Second differences of the camera path stay at the bend's own curvature.
        for (int k = 0; k < 3; k++) worst = fmaxf(worst, fabsf((eye[k] - prev[k]) - prev_step[k]));
      }
      for (int k = 0; k < 3; k++) {
        if (tick >= 1) prev_step[k] = eye[k] - prev[k];
        prev[k] = eye[k];
      }
    }
    // Centripetal step change per tick of the camera (radius ~ 160 ft): v² / r × dt².
    float expect = speed * speed / 160.0f / (128.0f * 128.0f);
    EXPECT_LT(worst, expect * 2 + 1e-4f);
  }
}

TEST(camera_chase, ControlsTurnAndZoomWithinLimits) {
  chase_camera = {3.1f, 0.3f, 5.0f};
  float sums[channel_count] = {};
  sums[channel_steer] = 100;  // 100 × 2π/1024 past π wraps round
  sums[channel_throttle] = 1;
  sums[channel_shift] = 64;
  for (int i = 0; i < 10; i++) chase_camera_control(sums);
  EXPECT_GE(chase_camera.angle, -pi);
  EXPECT_LE(chase_camera.angle, pi);
  EXPECT_NEAR(chase_camera.angle, std::remainder(3.1f + 1000 * 2 * pi / 1024, 2 * pi), 1e-3f);
  EXPECT_FLOAT_EQ(chase_camera.distance, 0.25f);
  EXPECT_FLOAT_EQ(chase_camera.height, 10.0f);
  memset(sums, 0, sizeof sums);
  sums[channel_front_brake] = 1;
  for (int i = 0; i < 64; i++) chase_camera_control(sums);
  EXPECT_NEAR(chase_camera.distance, 1.25f, 1e-5f);
  chase_camera = {0.0f, 10.0f, 5.0f};
}

TEST(camera_free, TurnRatesRampAndSpeedClimbsOverHills) {
  test_ground hill([](float x, float) { return x > 300 ? 40.0f : 0.0f; });
  free_camera = {};
  free_camera.position[0] = 200, free_camera.position[1] = 10, free_camera.position[2] = 200;
  free_camera.yaw = pi / 2;  // looking toward +x
  float sums[channel_count] = {};
  viewed_slot = -1;
  // Full steer: the yaw rate rises by π rad/s every second up to 3π/8.
  sums[channel_steer] = 1;
  for (int i = 0; i < 16; i++) free_camera_control(sums);
  EXPECT_NEAR(free_camera.yaw_rate, 16 * pi / 128, 1e-5f);
  for (int i = 0; i < 128; i++) free_camera_control(sums);
  EXPECT_NEAR(free_camera.yaw_rate, 3 * pi / 8, 1e-5f);
  // Released: it keeps turning, slowing by π rad/s every second.
  sums[channel_steer] = 0;
  for (int i = 0; i < 32; i++) free_camera_control(sums);
  EXPECT_NEAR(free_camera.yaw_rate, 3 * pi / 8 - pi / 4, 1e-4f);
  for (int i = 0; i < 128; i++) free_camera_control(sums);
  EXPECT_EQ(free_camera.yaw_rate, 0.0f);
  // Throttle: 80 ft/s² minus the 60 ft/s² drag, capped at 100.
  free_camera.yaw = pi / 2;
  free_camera.pitch = 0;
  sums[channel_throttle] = 1;
  for (int i = 0; i < 128; i++) free_camera_control(sums);
  EXPECT_NEAR(free_camera.speed, 20.0f, 1e-3f);
  for (int i = 0; i < 128 * 8; i++) free_camera_control(sums);
  EXPECT_NEAR(free_camera.speed, 100.0f - 60.0f / 128, 1e-3f);
  // Driven into the hill, it rides 2 ft above the averaged ground.
  EXPECT_GT(free_camera.position[0], 300.0f);
  EXPECT_NEAR(free_camera.position[1], average_terrain_height(current_terrain, free_camera.position[0],
                                                              free_camera.position[2], 10) + 2, 1e-3f);
  // Released, the drag stops it without going backwards.
  sums[channel_throttle] = 0;
  for (int i = 0; i < 512; i++) free_camera_control(sums);
  EXPECT_EQ(free_camera.speed, 0.0f);
  free_camera = {};
}

TEST(camera_free, FollowTurnsTowardTheViewedRider) {
  flying_bike fb;
  int saved_kind = slot_kind[5];
  rider_slots[5] = fb.b;
  slot_kind[5] = slot_robot;
  viewed_slot = 5;
  free_camera = {};
  // The rider stands 50 ft away to the camera's +x: yaw π/2 and a little below.
  dBodySetPosition(fb.frame(), 50, -5, 0);
  float sums[channel_count] = {};
  sums[channel_back_up] = 1;
  for (int i = 0; i < 128 * 8; i++) free_camera_control(sums);
  EXPECT_NEAR(free_camera.yaw, pi / 2, 0.01f);
  EXPECT_NEAR(free_camera.pitch, atan2f(-5, 50), 0.01f);
  float eye[3], rotation[9];
  free_camera_place(eye, rotation);
  // The camera's forward axis (minus the third column) points at the rider.
  float fx = -rotation[2], fy = -rotation[5], fz = -rotation[8];
  EXPECT_NEAR(fx, 50 / sqrtf(2525), 0.01f);
  EXPECT_NEAR(fy, -5 / sqrtf(2525), 0.01f);
  EXPECT_NEAR(fz, 0.0f, 0.01f);
  rider_slots[5] = nullptr;
  slot_kind[5] = saved_kind;
  viewed_slot = 0;
  free_camera = {};
}

TEST(camera_free, ResetSitsFiveFeetAboveTheBike) {
  flying_bike fb;
  dBodySetPosition(fb.frame(), 12, 3, -4);
  free_camera_reset(fb.b);
  EXPECT_FLOAT_EQ(free_camera.position[0], 12);
  EXPECT_FLOAT_EQ(free_camera.position[1], 8);
  EXPECT_FLOAT_EQ(free_camera.position[2], -4);
  free_camera = {};
}

}  // namespace

#include "track/track.h"
#include "ui/menu.h"

namespace {

TEST(camera_views, TabCyclesFirstPersonChaseAndFree) {
  snprintf(track.folder, sizeof track.folder, "%s", "duruvuzuri");
  int saved_menu = menu_screen;
  menu_screen = -1;
  render_mode = mode_first_person;
  const int order[] = {mode_chase, mode_free, mode_first_person, mode_chase};
  for (int want : order) {
    mainloop_event(9, 1);
    mainloop_event(9, 0);  // the release changes nothing
    EXPECT_EQ(render_mode, want);
  }
  track.folder[0] = 0;
  menu_screen = saved_menu;
  render_mode = mode_title;
}

}  // namespace
