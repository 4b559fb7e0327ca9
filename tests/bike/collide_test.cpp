// Bike collisions on seven-body test bikes: what touches the terrain and what sets the
// down state, the upside-down crash, riding into a statue, the blame of bike-against-
// bike contacts (side hits, head-on, penalty forces for a second contact, fronts only
// online), two bikes driven into each other, the soft distance limit, and a rider
// running into a statue found through the statue grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/collide.h"
#include "bike/contact_shapes.h"
#include "files/stream.h"
#include "game/race.h"
#include "support/contacts_world.h"
#include "support/track_builder.h"
#include "track/statue_collide.h"
#include "track/terrain.h"
#include "track/track_objects.h"

namespace {

struct Collide : ::testing::Test {
  contacts_world world{false};
  void SetUp() override {
    track_test_terrain(&terrain_record, 7, 2.0f, [](int, int) { return 0.0f; });
    current_terrain = &terrain_record;
    race_state.tick = 1000;
  }
  void TearDown() override {
    terrain_free(&terrain_record);
    current_terrain = nullptr;
  }
  static void move_body(bike* b, int body, float x, float y, float z) { dBodySetPosition(b->bodies[body], x, y, z); }
  static bool mount_released(const bike* b) {
    dJointID j = b->joints[bike_joint_rider_mount];
    return dJointGetBody(j, 0) == nullptr && dJointGetBody(j, 1) == nullptr;
  }
};

TEST_F(Collide, WhatTouchesTheGroundAndWhatPutsTheRiderDown) {
  bike* b = contacts_mini_bike(&world, 100, 20, 100);
  EXPECT_EQ(bike_collide_world(b), 0);
  EXPECT_EQ(b->front_contact.depth, 0.0f);

  // Tyres on the ground: touching, still riding.
  for (int k = 0; k < bike_body_count; k++) {
    const dReal* p = dBodyGetPosition(b->bodies[k]);
    dBodySetPosition(b->bodies[k], p[0], p[1] - 20 + 1.45, p[2]);
  }
  EXPECT_NE(bike_collide_world(b), 0);
  EXPECT_NEAR(b->front_contact.depth, 0.05f, 1e-4f);
  EXPECT_NEAR(b->rear_contact.depth, 0.05f, 1e-4f);
  EXPECT_EQ(b->down_state, 0);
  dJointGroupEmpty(world.group);

  // The frame dragging on the ground is not down; the swingarm touching is.
  move_body(b, bike_body_front_wheel, 100, 10, 97.5f);
  move_body(b, bike_body_rear_wheel, 100, 10, 102.5f);
  move_body(b, bike_body_frame, 100, 0.45f, 100);
  EXPECT_NE(bike_collide_world(b), 0);
  EXPECT_EQ(b->down_state, 0);
  EXPECT_EQ(b->front_contact.depth, 0.0f);
  dJointGroupEmpty(world.group);
  move_body(b, bike_body_frame, 100, 10, 100);
  move_body(b, bike_body_swingarm, 100, 0.2f, 101.4f);
  EXPECT_NE(bike_collide_world(b), 0);
  EXPECT_EQ(b->down_state, 1);
  EXPECT_EQ(b->crash_timer, 0);
  dJointGroupEmpty(world.group);

  // No terrain: nothing touches.
  current_terrain = nullptr;
  EXPECT_EQ(bike_collide_world(b), 0);
  contacts_mini_bike_free(b);
}

TEST_F(Collide, UpsideDownRiderHittingTheGroundCrashes) {
  struct row {
    bool upside_down;
    float speed;
    int crash_timer;
    float blame;
    bool crash;
  } rows[] = {
      {true, 4.9f, 0, 0, false}, {true, 5.1f, 0, 0, true},    {true, 5.1f, 100, 0, false},
      {true, 5.1f, 0, -3, false}, {true, 5.1f, 0, 50, true}, {false, 30, 0, 0, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " timer " << c.crash_timer << " blame " << c.blame
                                    << (c.upside_down ? " upside down" : " upright"));
    bike* b = contacts_mini_bike(&world, 100, 20, 100);
    b->crash_timer = c.crash_timer;
    b->blame_timer = c.blame;
    dBodyID rider = b->bodies[bike_body_rider];
    dBodySetPosition(rider, 100, 0.6f, 100);  // 0.1 ft into the ground
    dMatrix3 flip = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0};
    if (c.upside_down) dBodySetRotation(rider, flip);
    dBodySetLinearVel(rider, 0, 0, -c.speed);
    EXPECT_NE(bike_collide_world(b), 0);
    EXPECT_EQ(b->down_state, 1);
    EXPECT_EQ(b->crash_timer, c.crash ? 512 : c.crash_timer);
    EXPECT_EQ(mount_released(b), c.crash);
    if (c.crash) {
      for (const bike_foot& f : b->loose_feet) {
        for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(f.position[k]) && std::isfinite(f.velocity[k]));
        EXPECT_NEAR(f.velocity[2], -c.speed, 0.01f);
      }
    }
    dJointGroupEmpty(world.group);
    contacts_mini_bike_free(b);
  }
}

TEST_F(Collide, RiderRidingIntoAStatue) {
  shape* post = world.make_shape({{0, 0, 0, 1.0f, 0.8f, 30000, 1000}});
  const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  struct row {
    float rider_speed, statue_speed;
    bool with_body, crash;
  } rows[] = {{19, 0, false, false}, {21, 0, false, true}, {21, 0, true, true}, {21, 21, true, false}};
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "rider " << c.rider_speed << " statue " << c.statue_speed);
    bike* b = contacts_mini_bike(&world, 100, 20, 100);
    const dReal* r = dBodyGetPosition(b->bodies[bike_body_rider]);
    float pos[3] = {(float)r[0], (float)r[1], (float)r[2] - 1.6f};  // 0.1 ft into the rider
    dBodyID statue_body = c.with_body ? world.body(50, 1, pos[0], pos[1], pos[2]) : nullptr;
    if (statue_body) dBodySetLinearVel(statue_body, 0, 0, -c.statue_speed);
    contacts_bike_velocity(b, 0, 0, -c.rider_speed);
    int bits = bike_collide_statue(b, post, statue_body, pos, id);
    EXPECT_TRUE(bits & bike_part_rider);
    EXPECT_EQ(b->crash_timer, c.crash ? 512 : 0);
    EXPECT_EQ(mount_released(b), c.crash);
    // The joint has the statue's body first and the rider's second.
    dBodyID rider = b->bodies[bike_body_rider];
    bool found = false;
    for (int k = 0; k < dBodyGetNumJoints(rider); k++) {
      dJointID j = dBodyGetJoint(rider, k);
      if (dJointGetType(j) != dJointTypeContact) continue;
      found = true;
      EXPECT_EQ(dJointGetBody(j, 0), statue_body);
      EXPECT_EQ(dJointGetBody(j, 1), rider);
    }
    EXPECT_TRUE(found);
    dJointGroupEmpty(world.group);
    if (statue_body) dBodyDestroy(statue_body);
    contacts_mini_bike_free(b);
  }
}

// A's front tyre shape runs into B's frame from the side: A is to blame when moving,
// B is protected further when it already was.
TEST_F(Collide, FrontIntoTheSideOfAnotherBike) {
  struct row {
    float a_speed, b_blame_before, a_blame, b_blame;
  } rows[] = {{6, 0, 256, 0}, {6, -10, 256, -640}, {6, -700, 256, -700}, {3, 0, 0, 0}, {6, 0, 300, 0}};
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "A at " << c.a_speed << ", B's timer " << c.b_blame_before);
    bike* b = contacts_mini_bike(&world, 100, 20, 100);
    bike* a = contacts_mini_bike(&world, 101.3f, 20, 102.5f);
    contacts_bike_velocity(a, -c.a_speed, 0, 0);
    a->blame_timer = c.a_blame == 300 ? 300 : 0;
    b->blame_timer = c.b_blame_before;
    for (int& id : a->noted_line_ids) id = 7;
    for (int& id : b->noted_line_ids) id = 9;
    int hit = bike_collide_bikes(a, b, 0);
    EXPECT_EQ(hit, bike_part_frame);
    EXPECT_EQ(a->blame_timer, c.a_blame);
    EXPECT_EQ(b->blame_timer, c.b_blame);
    EXPECT_EQ(a->last_bike_contact_tick, 1000);
    EXPECT_EQ(b->last_bike_contact_tick, 1000);
    for (int i = 0; i < 4; i++) EXPECT_EQ(a->noted_line_ids[i] + b->noted_line_ids[i], 0);
    dJointGroupEmpty(world.group);
    contacts_mini_bike_free(a);
    contacts_mini_bike_free(b);
  }
}

TEST_F(Collide, HeadOnBlamesEveryMovingRider) {
  bike* a = contacts_mini_bike(&world, 100, 20, 100);
  bike* b = contacts_mini_bike(&world, 100, 20, 93.1f, true);  // facing A, front tyres 1.9 ft apart
  contacts_bike_velocity(a, 0, 0, -10);
  contacts_bike_velocity(b, 0, 0, 3);
  int hit = bike_collide_bikes(a, b, 0);
  EXPECT_EQ(hit, bike_part_front_wheel);
  EXPECT_EQ(a->blame_timer, 192.0f);
  EXPECT_EQ(b->blame_timer, 0.0f);  // 3 ft/s is not moving
  // Joints this first time; a second bike met on the same tick gets penalty forces.
  dBodyID wheel = b->bodies[bike_body_front_wheel];
  EXPECT_EQ(dBodyGetNumJoints(wheel), 2);  // its weld and the contact
  dJointGroupEmpty(world.group);
  dBodySetForce(wheel, 0, 0, 0);
  EXPECT_EQ(bike_collide_bikes(a, b, 0), bike_part_front_wheel);
  EXPECT_EQ(dBodyGetNumJoints(wheel), 1);
  EXPECT_NEAR(dBodyGetForce(wheel)[2], -1000.0, 0.01);  // away from A, at the clamp
  // A new tick: joints again.
  race_state.tick++;
  EXPECT_EQ(bike_collide_bikes(a, b, 0), bike_part_front_wheel);
  EXPECT_EQ(dBodyGetNumJoints(wheel), 2);
  dJointGroupEmpty(world.group);
  contacts_mini_bike_free(a);
  contacts_mini_bike_free(b);
}

TEST_F(Collide, OnlineFrontsMeetOnlyFronts) {
  // B's front tyre reaches into A's swingarm from behind.
  bike* a = contacts_mini_bike(&world, 100, 20, 100);
  move_body(a, bike_body_rear_wheel, 100, 60, 100);  // out of the way
  bike* b = contacts_mini_bike(&world, 100, 20.2f, 100 + 2.6f + 2.5f);
  EXPECT_EQ(bike_collide_bikes(a, b, 1), 0);
  EXPECT_EQ(a->last_bike_contact_tick, -1);
  EXPECT_EQ(bike_collide_bikes(a, b, 0), bike_part_front_wheel);
  EXPECT_EQ(b->blame_timer, 0.0f);  // not moving
  dJointGroupEmpty(world.group);
  contacts_bike_velocity(b, 0, 0, -8);
  race_state.tick++;
  EXPECT_EQ(bike_collide_bikes(a, b, 0), bike_part_front_wheel);
  EXPECT_EQ(b->blame_timer, 256.0f);
  dJointGroupEmpty(world.group);
  contacts_mini_bike_free(a);
  contacts_mini_bike_free(b);
}

TEST_F(Collide, TwoBikesDrivenIntoEachOtherPushApart) {
  bike* a = contacts_mini_bike(&world, 100, 20, 100);
  bike* b = contacts_mini_bike(&world, 100, 20, 86, true);
  contacts_bike_velocity(a, 0, 0, -15);
  contacts_bike_velocity(b, 0, 0, 12);
  float closest = 1e9f;
  int contact_ticks = 0;
  for (int k = 0; k < 256; k++) {
    if (bike_collide_bikes(a, b, 0)) contact_ticks++;
    world.step();
    race_state.tick++;
    const dReal* fa = dBodyGetPosition(a->bodies[bike_body_front_wheel]);
    const dReal* fb = dBodyGetPosition(b->bodies[bike_body_front_wheel]);
    closest = fminf(closest, (float)(fa[2] - fb[2]));
  }
  EXPECT_GT(contact_ticks, 0);
  EXPECT_GT(closest, 1.2f);  // the fronts never pass through each other
  EXPECT_GT(dBodyGetLinearVel(a->bodies[bike_body_frame])[2], 0.5);   // A now backs off toward +z
  EXPECT_LT(dBodyGetLinearVel(b->bodies[bike_body_frame])[2], -0.5);  // B toward -z
  EXPECT_EQ(a->blame_timer, 192.0f);
  EXPECT_EQ(b->blame_timer, 192.0f);
  EXPECT_GE(a->last_bike_contact_tick, 1000);
  EXPECT_EQ(a->crash_timer, 0);
  // Momentum is kept: 12.3 slugs each way.
  double p = 0;
  for (bike* k : {a, b})
    for (int i = 0; i < bike_body_count; i++) {
      dMass m;
      dBodyGetMass(k->bodies[i], &m);
      p += m.mass * dBodyGetLinearVel(k->bodies[i])[2];
    }
  EXPECT_NEAR(p, 12.3 * (-15 + 12), 0.05);
  contacts_mini_bike_free(a);
  contacts_mini_bike_free(b);
}

TEST_F(Collide, SoftDistanceLimit) {
  dBodyID b1 = world.body(1, 0.5f, 0, 10, 0), b2 = world.body(1, 0.5f, 3, 10, 0);
  const float origin[3] = {0, 0, 0};
  bike_limit_distance(b1, origin, b2, origin, 4);
  EXPECT_EQ(dBodyGetNumJoints(b1), 0);
  bike_limit_distance(b1, origin, b2, origin, 2);
  ASSERT_EQ(dBodyGetNumJoints(b1), 1);
  EXPECT_EQ(dJointGetBody(dBodyGetJoint(b1, 0), 0), b1);
  dJointGroupEmpty(world.group);
  bike_limit_distance(b1, origin, b2, origin, NAN);
  EXPECT_EQ(dBodyGetNumJoints(b1), 0);
  // Flying apart at 20 ft/s on a 2 ft rope: held near the limit (the rope only pulls,
  // so inside it they drift on and may pass each other).
  dBodySetLinearVel(b1, -10, 0, 0);
  dBodySetLinearVel(b2, 10, 0, 0);
  float widest = 0;
  for (int k = 0; k < 256; k++) {
    bike_limit_distance(b1, origin, b2, origin, 2);
    world.step();
    float d = fabsf((float)(dBodyGetPosition(b2)[0] - dBodyGetPosition(b1)[0]));
    if (k >= 64) widest = fmaxf(widest, d);
  }
  EXPECT_LT(widest, 2.3f);  // free, they would be 40 ft apart by now
  EXPECT_GT(widest, 1.5f);
}

TEST_F(Collide, RiderRunsIntoAStatueOnTheGrid) {
  // The statue stands on the corner of four grid cells (x = z = 160 on a 512 ft field).
  track_test_terrain(&terrain_record, 7, 2.0f, [](int, int) { return -10.0f; });
  track_objects_create();
  std::string name = contacts_shape_file(&world, "grid_post.shp", {{0, 0, 0, 1.0f, 0.8f, 30000, 1000}});
  ASSERT_EQ(add_statue(160, 12, 160, 0, nullptr, nullptr, name.c_str()), 0);
  add_statue(300, 12, 300, 0, nullptr, nullptr, name.c_str());
  statue_grid_rebuild();
  int listed = 0;
  for (const index_list& cell : statue_grid)
    for (int k = 0; k < cell.count; k++) listed += cell.items[k] == 0;
  ASSERT_EQ(listed, 4);

  struct row {
    float speed;
    bool crash;
  } rows[] = {{15, false}, {25, true}};
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "at " << c.speed << " ft/s");
    statues[0].last_hit_tick = 0;
    // The rider's sphere 0.1 ft into the statue's, moving toward it.
    bike* b = contacts_mini_bike(&world, 160, 0.4f, 161.3f);
    contacts_bike_velocity(b, 0, 0, -c.speed);
    track_collide_rider(b);
    EXPECT_EQ(statues[0].last_hit_tick, 1000);
    EXPECT_EQ(statues[1].last_hit_tick, 0);
    EXPECT_EQ(b->crash_timer, c.crash ? 512 : 0);
    // One contact with the statue, although four cells list it.
    int contacts = 0;
    dBodyID rider = b->bodies[bike_body_rider];
    for (int k = 0; k < dBodyGetNumJoints(rider); k++) contacts += dJointGetType(dBodyGetJoint(rider, k)) == dJointTypeContact;
    EXPECT_EQ(contacts, 1);
    dJointGroupEmpty(world.group);
    contacts_mini_bike_free(b);
  }
  // Far from every statue: none is hit.
  bike* b = contacts_mini_bike(&world, 40, 0.4f, 40);
  track_collide_rider(b);
  EXPECT_EQ(statues[1].last_hit_tick, 0);
  contacts_mini_bike_free(b);
  track_objects_free();
}

}  // namespace
