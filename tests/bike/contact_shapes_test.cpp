// Contacts between collision shapes: sphere pairs (depth, point, the weaker spring,
// the force clamp, disabled bodies, coincident centres), shapes of two bodies pushed
// apart by joints and by penalty forces, shapes resting on the terrain, and shapes
// touching a tyre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/contact_shapes.h"
#include "bike/contact_terrain.h"
#include "bike/shape.h"
#include "support/contacts_world.h"
#include "support/track_builder.h"
#include "track/terrain.h"

namespace {

shape_sphere sphere(float x, float y, float z, float radius, float friction = 1.0f, float spring = 20000.0f,
                    float damping = 1000.0f) {
  return {x, y, z, radius, friction, spring, damping};
}

struct ShapeContact : ::testing::Test {
  contacts_world world{false};
  terrain t{};
  void SetUp() override { memset(&t, 0, sizeof t); }
  void TearDown() override { terrain_free(&t); }
};

TEST_F(ShapeContact, SpherePairsDepthPointAndTheWeakerSurface) {
  dBodyID b1 = world.body(1, 1, 0, 0, 0), b2 = world.body(1, 1, 0, 0, 0);
  shape_sphere s1 = sphere(10, 5, 3, 1), s2 = sphere(12, 5, 3, 1);
  wheel_contact rec;
  memset(&rec, 0, sizeof rec);
  EXPECT_EQ(sphere_sphere_contact(&s1, b1, &s2, b2, 0, &rec), 0);  // touching is not overlapping
  EXPECT_EQ(dBodyGetNumJoints(b2), 0);

  s2.x = 11.9f;
  rec.feedback.f1[0] = 5;
  ASSERT_EQ(sphere_sphere_contact(&s1, b1, &s2, b2, 0, &rec), 1);
  EXPECT_NEAR(rec.depth, 0.1f, 1e-5f);
  EXPECT_NEAR(rec.point[0], 10.95f, 1e-5f);
  EXPECT_NEAR(rec.normal[0], 1.0f, 1e-6f);
  EXPECT_EQ(rec.feedback.f1[0], 0.0);
  EXPECT_EQ(dBodyGetNumJoints(b2), 1);
  EXPECT_EQ(dJointGetBody(dBodyGetJoint(b2, 0), 0), b2);  // body 2 first: pushed along the normal
  EXPECT_EQ(dJointGetBody(dBodyGetJoint(b2, 0), 1), b1);
  dJointGroupEmpty(world.group);

  // Direct force: the weaker spring (5000 of 5000 and 25000) times the depth, equal
  // and opposite, and clamped to 1000 lbf.
  struct row {
    float gap, spring1, spring2, force;
  } rows[] = {{1.9f, 5000, 25000, 500}, {1.9f, 25000, 5000, 500}, {1.0f, 2000, 2000, 1000}, {1.5f, 1500, 9000, 750}};
  for (const row& c : rows) {
    dBodySetForce(b1, 0, 0, 0);
    dBodySetForce(b2, 0, 0, 0);
    shape_sphere a = sphere(0, 0, 0, 1, 1, c.spring1, 0), b = sphere(0, c.gap, 0, 1, 1, c.spring2, 0);
    ASSERT_EQ(sphere_sphere_contact(&a, b1, &b, b2, 1, nullptr), 1);
    EXPECT_NEAR(dBodyGetForce(b2)[1], c.force, 0.01) << "gap " << c.gap;
    EXPECT_NEAR(dBodyGetForce(b1)[1], -c.force, 0.01) << "gap " << c.gap;
    EXPECT_EQ(dBodyGetNumJoints(b2), 0);
  }
  // A disabled body takes no force; the other still does.
  dBodySetForce(b1, 0, 0, 0);
  dBodySetForce(b2, 0, 0, 0);
  dBodyDisable(b1);
  shape_sphere a = sphere(0, 0, 0, 1, 1, 2000, 0), b = sphere(0, 1.5f, 0, 1, 1, 2000, 0);
  ASSERT_EQ(sphere_sphere_contact(&a, b1, &b, b2, 1, nullptr), 1);
  EXPECT_EQ(dBodyGetForce(b1)[1], 0.0);
  EXPECT_NEAR(dBodyGetForce(b2)[1], 1000.0, 0.01);
  dBodyEnable(b1);
  // Without bodies: an overlap, and nothing made.
  EXPECT_EQ(sphere_sphere_contact(&a, nullptr, &b, nullptr, 0, nullptr), 1);
  EXPECT_EQ(sphere_sphere_contact(&a, nullptr, &b, nullptr, 1, nullptr), 1);
  // Not finite: no overlap.
  shape_sphere bad = sphere(NAN, 0, 0, 1);
  EXPECT_EQ(sphere_sphere_contact(&a, b1, &bad, b2, 0, nullptr), 0);
}

TEST_F(ShapeContact, CoincidentCentresStillGetAFiniteContact) {
  dBodyID b1 = world.body(1, 1, 3, 3, 3), b2 = world.body(1, 1, 3, 3, 3);
  shape_sphere a = sphere(3, 3, 3, 0.5f), b = sphere(3, 3, 3, 0.5f);
  wheel_contact rec;
  memset(&rec, 0, sizeof rec);
  ASSERT_EQ(sphere_sphere_contact(&a, b1, &b, b2, 0, &rec), 1);
  EXPECT_NEAR(rec.depth, 1.0f, 1e-6f);
  EXPECT_NEAR(sqrtf(rec.normal[0] * rec.normal[0] + rec.normal[1] * rec.normal[1] + rec.normal[2] * rec.normal[2]),
              1.0f, 1e-6f);
  world.step();
  ASSERT_EQ(sphere_sphere_contact(&a, b1, &b, b2, 1, &rec), 1);
  world.step();
  const dReal* p1 = dBodyGetPosition(b1);
  const dReal* p2 = dBodyGetPosition(b2);
  for (int k = 0; k < 3; k++) {
    EXPECT_TRUE(std::isfinite(p1[k]));
    EXPECT_TRUE(std::isfinite(p2[k]));
  }
  EXPECT_GT(p2[1], p1[1]);  // pushed apart along the fall-back normal
}

// Two bodies whose three-sphere shapes overlap are pushed apart, with equal and
// opposite momentum, by joints or by penalty forces.
TEST_F(ShapeContact, ShapesOfTwoBodiesPushApart) {
  for (int direct = 0; direct < 2; direct++) {
    SCOPED_TRACE(direct ? "penalty forces" : "contact joints");
    shape* s1 = world.make_shape({sphere(0, 0, -0.6f, 0.5f), sphere(0, 0, 0, 0.5f), sphere(0, 0, 0.6f, 0.5f)});
    shape* s2 = world.make_shape({sphere(-0.6f, 0, 0, 0.5f), sphere(0, 0, 0, 0.5f), sphere(0.6f, 0, 0, 0.5f)});
    ASSERT_TRUE(s1 && s2);
    dBodyID b1 = world.body(2, 1, 50, 20, 50), b2 = world.body(3, 1, 50.3f, 20.6f, 50.2f);
    int touching_ticks = 0;
    for (int k = 0; k < 256; k++) {
      float p1[3], r1[9], p2[3], r2[9];
      body_pose(b1, p1, r1);
      body_pose(b2, p2, r2);
      if (shape_collide(s1, b1, p1, r1, s2, b2, p2, r2, direct)) touching_ticks++;
      world.step();
    }
    EXPECT_GT(touching_ticks, 0);
    EXPECT_LT(touching_ticks, 200);  // apart well before the end
    const dReal* v1 = dBodyGetLinearVel(b1);
    const dReal* v2 = dBodyGetLinearVel(b2);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(2 * v1[k] + 3 * v2[k], 0, 1e-6);
    const dReal* q1 = dBodyGetPosition(b1);
    const dReal* q2 = dBodyGetPosition(b2);
    float d[3] = {(float)(q2[0] - q1[0]), (float)(q2[1] - q1[1]), (float)(q2[2] - q1[2])};
    EXPECT_GT(d[1], 0.9f);  // body 2 moved away from body 1
    float p1[3], r1[9], p2[3], r2[9];
    body_pose(b1, p1, r1);
    body_pose(b2, p2, r2);
    EXPECT_EQ(shape_collide(s1, nullptr, p1, r1, s2, nullptr, p2, r2, 0), 0);
    dBodyDestroy(b1);
    dBodyDestroy(b2);
  }
}

TEST_F(ShapeContact, ShapesFarApartAreNotTestedSphereBySphere) {
  shape* s1 = world.make_shape({sphere(0, 0, 0, 1)});
  shape* s2 = world.make_shape({sphere(0, 0, 0, 1)});
  const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float p1[3] = {0, 0, 0}, p2[3] = {2, 0, 0};
  s1->spheres[0].x = 123;  // stale world position from an earlier test
  EXPECT_EQ(shape_collide(s1, nullptr, p1, id, s2, nullptr, p2, id, 0), 0);
  EXPECT_EQ(s1->spheres[0].x, 123);  // not even placed
  p2[0] = 1.5f;
  EXPECT_EQ(shape_collide(s1, nullptr, p1, id, s2, nullptr, p2, id, 0), 1);
  EXPECT_EQ(s1->spheres[0].x, 0);
  // Placing follows the rotation: a sphere at body x = 1 turned a quarter about y.
  shape* s3 = world.make_shape({sphere(1, 0, 0, 0.25f)});
  const float quarter[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  float p3[3] = {5, 6, 7};
  shape_place(s3, p3, quarter);
  EXPECT_NEAR(s3->spheres[0].x, 5, 1e-6f);
  EXPECT_NEAR(s3->spheres[0].z, 6, 1e-6f);
  EXPECT_NEAR(s3->template_shape->spheres[0].x, 1, 1e-6f);  // the template keeps the body frame
}

TEST_F(ShapeContact, ShapeRestsOnTheTerrainOnItsFixedSpring) {
  dWorldSetGravity(world.world, 0, -32, 0);
  track_test_terrain(&t, 7, 2.0f, [](int, int) { return 4.0f; });
  shape* s = world.make_shape({sphere(-0.5f, 0, 0, 0.4f, 0.7f, 99999, 9999), sphere(0.5f, 0, 0, 0.4f, 0.7f, 99999, 9999)});
  const float mass = 10;  // 320 lbf on two springs of 2500 lbf/ft: 0.064 ft deep each
  dBodyID b = world.body(mass, 0.5f, 80, 4.4f, 80);
  for (int k = 0; k < 3 * 128; k++) {
    float p[3], r[9];
    body_pose(b, p, r);
    shape_terrain_collide(s, b, p, r, &t);
    world.step();
  }
  EXPECT_NEAR(dBodyGetPosition(b)[1], 4.4 - mass * 32 / 2 / 2500.0, 0.003);
  float p[3], r[9];
  body_pose(b, p, r);
  EXPECT_EQ(shape_terrain_collide(s, nullptr, p, r, &t), 1);  // without a body: found, nothing made
  EXPECT_EQ(dBodyGetNumJoints(b), 0);
  p[1] += 1;
  EXPECT_EQ(shape_terrain_collide(s, b, p, r, &t), 0);
}

TEST_F(ShapeContact, ShapeTouchingATyre) {
  track_test_terrain(&t, 7, 2.0f, [](int, int) { return 0.0f; });
  const float R = 0.85f, r = 0.15f;
  wheel_contact w;
  memset(&w, 0, sizeof w);
  w.body = world.body(0.5f, 1, 100, 5, 100);  // in the air
  w.axle[0] = 1;
  w.ring_radius = R;
  w.section_radius = r;
  shape* s = world.make_shape({sphere(0, 0, 0, 0.3f, 0.5f, 8000, 400), sphere(0, 0.8f, 0, 0.3f)});
  dBodyID other = world.body(1, 0.5f, 100, 5 + R + r + 0.2f, 100);  // 0.1 ft into the top of the tyre
  float p[3], rot[9];
  body_pose(other, p, rot);
  ASSERT_EQ(shape_wheel_collide(s, other, p, rot, &w, 0), 1);
  EXPECT_NEAR(w.depth, 0.1f, 1e-5f);
  EXPECT_NEAR(w.normal[1], 1.0f, 1e-6f);  // from the tyre toward the shape's sphere
  EXPECT_NEAR(w.point[1], 5 + R + r - 0.05f, 1e-5f);
  EXPECT_EQ(dBodyGetNumJoints(w.body), 1);
  EXPECT_EQ(dJointGetBody(dBodyGetJoint(w.body, 0), 0), other);
  dJointGroupEmpty(world.group);

  // A tyre on the ground keeps its terrain contact in its record.
  dBodySetPosition(w.body, 100, R + r - 0.05f, 100);
  dBodySetPosition(other, 100, R + r - 0.05f + R + r + 0.2f, 100);
  ASSERT_EQ(wheel_ground_contact(&t, &w, 1), 1);
  float ground_depth = w.depth;
  body_pose(other, p, rot);
  ASSERT_EQ(shape_wheel_collide(s, other, p, rot, &w, 0), 1);
  EXPECT_EQ(w.depth, ground_depth);
  EXPECT_NEAR(w.normal[1], 1.0f, 1e-6f);
  EXPECT_NEAR(w.point[1], -0.05f, 1e-4f);
  dJointGroupEmpty(world.group);

  // Out of reach of ring, section and the shape's bounding radius: not tested.
  dBodySetPosition(other, 100, 5 + R + r + 1.2f, 100);
  body_pose(other, p, rot);
  w.depth = 0;
  EXPECT_EQ(shape_wheel_collide(s, other, p, rot, &w, 0), 0);
  EXPECT_EQ(w.depth, 0.0f);
}

}  // namespace
