// Whole bikes (bike_create with the shipped shapes) in collisions: two bikes ridden
// into each other head on and into each other's side push apart and set their blame
// timers; a rider riding into a statue found through the statue grid crashes. Each
// tick runs as the race tick does: the track collisions, the bike pairs fastest
// first, one world step, then the force steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bike/bike.h"
#include "bike/bike_physics.h"
#include "bike/body_util.h"
#include "bike/collide.h"
#include "bike/scenario.h"
#include "files/search.h"
#include "game/physics.h"
#include "game/race.h"
#include "support/contacts_world.h"
#include "track/statue_collide.h"
#include "track/terrain.h"
#include "track/track_objects.h"

namespace {

struct BikeCollisions : ::testing::Test {
  std::unique_ptr<files_temp_roots> roots;
  void SetUp() override {
    roots = std::make_unique<files_temp_roots>();
    setenv("QZ_HOME", KV_DATA_DIR, 1);  // the generated data, loose
    file_layer_reset();
    ASSERT_EQ(scenario_begin(), 1);
    scenario_terrain(scenario_flat, 0);
    track_objects_create();
  }
  void TearDown() override {
    track_objects_free();
    scenario_end();
    roots.reset();
  }

  // One race tick's physics over the scenario's bikes.
  static void tick() {
    const std::vector<bike*>& list = scenario_bikes();
    for (bike* b : list) track_collide_rider(b);
    std::vector<bike*> order(list);
    std::sort(order.begin(), order.end(), [](const bike* a, const bike* c) { return speed(a) > speed(c); });
    for (size_t i = 0; i < order.size(); i++)
      for (size_t j = i + 1; j < order.size(); j++) bike_collide_bikes(order[i], order[j], 0);
    ASSERT_NE(dWorldStep(physics_world, 1.0 / 128), 0);
    dJointGroupEmpty(contact_group);
    for (bike* b : list) bike_physics_step(b, 1);
    race_state.tick++;
  }
  static float speed(const bike* b) {
    const dReal* v = dBodyGetLinearVel(b->bodies[bike_body_frame]);
    return (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
  static float frame_z(const bike* b) { return (float)dBodyGetPosition(b->bodies[bike_body_frame])[2]; }
  static float frame_vz(const bike* b) { return (float)dBodyGetLinearVel(b->bodies[bike_body_frame])[2]; }
  static bool finite_state(const bike* b) {
    for (dBodyID body : b->bodies) {
      const dReal* p = dBodyGetPosition(body);
      const dReal* v = dBodyGetLinearVel(body);
      for (int k = 0; k < 3; k++)
        if (!std::isfinite(p[k]) || !std::isfinite(v[k])) return false;
    }
    return true;
  }
};

TEST_F(BikeCollisions, HeadOnBikesPushApartAndShareTheBlame) {
  float cx, cz;
  scenario_centre(&cx, &cz);
  bike* a = scenario_add_bike("crf250(2009)", cx, cz + 15, 0.0f, 0.0f);              // toward -z
  bike* b = scenario_add_bike("crf250(2009)", cx, cz - 15, 3.14159265f, 0.0f);       // toward +z
  for (int k = 0; k < 64; k++) tick();  // settle on the ground
  scenario_set_speed(a, 25);
  scenario_set_speed(b, 22);
  scenario_controls c;
  c.throttle = 0.3f;
  float a_blame = 0, b_blame = 0, gap = 1e9f;
  int first_contact = -1;
  for (int k = 0; k < 3 * 128; k++) {
    scenario_apply(a, c);
    scenario_apply(b, c);
    tick();
    if (first_contact < 0 && a->last_bike_contact_tick >= 0) first_contact = k;
    a_blame = fmaxf(a_blame, a->blame_timer);
    b_blame = fmaxf(b_blame, b->blame_timer);
    gap = fminf(gap, frame_z(a) - frame_z(b));
    ASSERT_TRUE(finite_state(a) && finite_state(b)) << "tick " << k;
  }
  ASSERT_GE(first_contact, 0) << "the bikes never met";
  EXPECT_LT(first_contact, 128);
  // Both rode in with their fronts: each at least 192 ticks of blame, less the ticks
  // the force step has since taken off.
  EXPECT_GE(a_blame, 190.0f);
  EXPECT_GE(b_blame, 190.0f);
  EXPECT_LE(a_blame, 192.0f);
  EXPECT_GT(gap, 2.0f);  // the frames never pass through each other
  EXPECT_GT(frame_z(a) - frame_z(b), 2.0f);
  // After the impact neither keeps driving into the other.
  EXPECT_GE(frame_vz(a) - frame_vz(b), -1.0f);
}

TEST_F(BikeCollisions, RidingIntoTheSideOfAStandingBikeBlamesTheRider) {
  float cx, cz;
  scenario_centre(&cx, &cz);
  bike* a = scenario_add_bike("crf250(2009)", cx, cz + 14, 0.0f, 0.0f);           // toward -z
  bike* b = scenario_add_bike("crf250(2009)", cx, cz, 1.5707963f, 0.0f);          // across A's path
  bike_set_dab_when_stopped(b, 1);
  for (int k = 0; k < 64; k++) tick();
  scenario_set_speed(a, 20);
  float a_blame = 0, b_blame_min = 0, b_blame_max = 0;
  float bz0 = frame_z(b);
  int contact = 0;
  float a_rebound = 0;
  for (int k = 0; k < 2 * 128; k++) {
    tick();
    if (a->last_bike_contact_tick >= 0) contact = 1;
    a_rebound = fmaxf(a_rebound, frame_vz(a));
    a_blame = fmaxf(a_blame, a->blame_timer);
    b_blame_min = fminf(b_blame_min, b->blame_timer);
    b_blame_max = fmaxf(b_blame_max, b->blame_timer);
  }
  ASSERT_TRUE(contact);
  EXPECT_GE(a_blame, 250.0f);
  EXPECT_LE(a_blame, 256.0f);
  EXPECT_EQ(b_blame_max, 0.0f);  // the bike that was hit is not to blame
  EXPECT_EQ(b_blame_min, 0.0f);  // nor was it protected before: it stays at 0
  // Pushed apart: B shoved along A's path (its tyres grip sideways), A bounced back.
  EXPECT_LT(frame_z(b), bz0 - 0.2f);
  EXPECT_GT(a_rebound, 1.0f);
  EXPECT_GT(frame_z(a) - frame_z(b), 2.0f);
}

TEST_F(BikeCollisions, RiderRidingIntoAStatueCrashes) {
  float cx, cz;
  scenario_centre(&cx, &cz);
  // A post of spheres from the ground to 7 ft, standing in the bike's path.
  std::string shp = "8\n";
  for (int k = 0; k < 8; k++) shp += "0 " + std::to_string(0.5 + k) + " 0 1 0.8 30000 1000\n";
  ASSERT_TRUE(files_write(roots->home + "crash_post.shp", shp));
  std::string post = "@crash_post.shp";
  ASSERT_EQ(add_statue(cx, 0, cz - 10, 0, nullptr, nullptr, post.c_str()), 0);
  statue_grid_rebuild();
  bike* a = scenario_add_bike("crf250(2009)", cx, cz + 20, 0.0f, 0.0f);
  for (int k = 0; k < 64; k++) tick();
  scenario_set_speed(a, 40);
  int crashed_at = -1, hit = -1;
  for (int k = 0; k < 2 * 128; k++) {
    tick();
    if (hit < 0 && statues[0].last_hit_tick) hit = k;
    if (crashed_at < 0 && a->crash_timer > 0) crashed_at = k;
    ASSERT_TRUE(finite_state(a)) << "tick " << k;
  }
  ASSERT_GE(hit, 0) << "the statue was never hit";
  ASSERT_GE(crashed_at, 0) << "no crash";
  EXPECT_GE(crashed_at, hit);  // thrown off by the post, not before it
  EXPECT_LT(crashed_at, 128);
  EXPECT_GT(a->crash_timer, 0);
  // The rider was thrown off: the mount holds no bodies while the crash runs.
  EXPECT_EQ(dJointGetBody(a->joints[bike_joint_rider_mount], 0), nullptr);
  // The bike never passed through the post.
  EXPECT_GT(frame_z(a), cz - 10 - 1.0f);
}

}  // namespace
