// Roost dirt: the fixed pool, emission counts by density and roost type, the order of
// the random draws, flight and landing, fading, and erosion that moves dirt without
// creating or losing any.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "files/random.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "support/bike_fixture.h"
#include "support/track_builder.h"
#include "track/roost.h"
#include "track/terrain.h"
#include "track/track_objects.h"

namespace {

struct roost_test : ::testing::Test {
  dWorldID world = nullptr;
  std::vector<billboard> sprites;
  float saved_erode = 0;
  int saved_frequency = 0;

  void SetUp() override {
    dInitODE2(0);
    world = dWorldCreate();
    // Gentle hills so that landings hit different samples.
    track_test_terrain(&terrain_record, 7, 2.0f, [](int i, int j) { return 2.0f * sinf(i * 0.1f) + cosf(j * 0.07f); });
    current_terrain = &terrain_record;
    sprites.assign(roost_pool_size, billboard{});
    billboards = sprites.data();
    billboard_count = roost_pool_size;
    for (int i = 0; i < roost_pool_size; i++) roost_particles[i].billboard = i;
    saved_erode = erode;
    saved_frequency = roost_frequency;
    roost_reset();
    race_state.tick = 0;
  }
  void TearDown() override {
    roost_reset();
    billboards = nullptr;
    billboard_count = 0;
    erode = saved_erode;
    roost_frequency = saved_frequency;
    terrain_free(&terrain_record);
    current_terrain = nullptr;
    dWorldDestroy(world);
    dCloseODE();
  }

  // A wheel touching the ground at (x, z), moving forwards and spinning backwards
  // (wheelspin), its contact filled in as the collision pass would.
  wheel_contact wheel(float x, float z, dBodyID body) {
    wheel_contact w{};
    w.body = body;
    float y = terrain_height(current_terrain, x, z);
    dBodySetPosition(body, x, y + 1.0f, z);
    dBodySetLinearVel(body, 0, 0, -10);
    dBodySetAngularVel(body, 60, 0, 0);
    w.point[0] = x;
    w.point[1] = y;
    w.point[2] = z;
    w.normal[1] = 1;
    w.depth = 0.05f;
    dVector3 v;
    dBodyGetPointVel(body, x, y, z, v);
    for (int k = 0; k < 3; k++) w.point_velocity[k] = (float)v[k];
    return w;
  }

  void set_roost(int k, int kind, float count) {
    roost_type* r = &terrain_record.tiles[0].roost[k];
    roost_type_defaults(r);
    r->kind = kind;
    r->count = count;
    r->texture = 7;
  }

  double height_sum() {
    double sum = 0;
    for (int i = 0; i < terrain_record.S * terrain_record.S; i++) sum += terrain_record.heights[i];
    return sum;
  }

  void land_everything() {
    for (int t = 0; t < 20000 && roost_flying_count() > 0; t++) roost_update();
  }
};

TEST_F(roost_test, PoolNeverExceedsTwoThousand) {
  roost_type type;
  roost_type_defaults(&type);
  type.kind = 1;
  float p[3] = {100, 500, 100}, v[3] = {0, 0, 0};
  int spawned = 0;
  for (int i = 0; i < 2500; i++) spawned += roost_spawn(p, v, 0.1f, &type);
  EXPECT_EQ(spawned, roost_pool_size);
  EXPECT_EQ(roost_flying_count(), roost_pool_size);
  // Heavy roost from a wheel adds nothing more.
  set_roost(0, 1, 10);
  roost_frequency = 1000;
  dBodyID body = dBodyCreate(world);
  wheel_contact w = wheel(60, 60, body);
  wheel_roost(&w, 1, 10, 6.2831855f);
  EXPECT_EQ(roost_flying_count(), roost_pool_size);
  roost_reset();
  EXPECT_EQ(roost_flying_count(), 0);
  // After a reset the free list hands out particles in index order.
  roost_spawn(p, v, 0.1f, &type);
  roost_spawn(p, v, 0.1f, &type);
  EXPECT_EQ(roost_flying_head(), &roost_particles[1]);
  EXPECT_EQ(roost_flying_head()->next, &roost_particles[0]);
}

TEST_F(roost_test, DensityAndCountDecideHowManyFly) {
  set_roost(0, 1, 10);
  set_roost(1, 2, 10);
  bike* b = bike_fixture_make("kx125");
  dBodyID front = dBodyCreate(world), rear = dBodyCreate(world);
  b->front_contact = wheel(60, 60, front);
  b->rear_contact = wheel(64, 60, rear);
  struct density_case {
    int density;
    int min, max;  // particles per tick over both wheels and both types
  } cases[] = {{0, 0, 0}, {100, 4, 4}, {150, 4, 8}, {250, 8, 12}};
  for (const density_case& c : cases) {
    SCOPED_TRACE(c.density);
    roost_frequency = c.density;
    random_seed(99);
    int low = 1 << 30, high = 0;
    for (int tick = 0; tick < 64; tick++) {
      roost_reset();
      bike_roost(b, 1);
      int n = roost_flying_count();
      low = n < low ? n : low;
      high = n > high ? n : high;
    }
    EXPECT_EQ(low, c.min);
    EXPECT_EQ(high, c.max);
  }
  // A tile whose first roost type is unused throws nothing.
  roost_reset();
  terrain_record.tiles[0].roost[0].kind = 0;
  roost_frequency = 1000;
  bike_roost(b, 1);
  EXPECT_EQ(roost_flying_count(), 0);
  bike_fixture_free(b);
}

TEST_F(roost_test, SplashDrawsInTheStatedOrder) {
  set_roost(0, 2, 1);
  roost_type* r = &terrain_record.tiles[0].roost[0];
  dBodyID body = dBodyCreate(world);
  wheel_contact w = wheel(60, 60, body);
  random_seed(1234);
  wheel_roost(&w, 1, 5, 6.2831855f);
  ASSERT_EQ(roost_flying_count(), 1);
  const roost_particle* p = roost_flying_head();

  // The same draws by hand: the count, then x, y, z jitter, then the speed factor.
  random_seed(1234);
  random_next();
  float jx = (float)(random_next() & 0xffffff) / 16777216.0f;
  float jy = (float)(random_next() & 0xffffff) / 16777216.0f;
  float jz = (float)(random_next() & 0xffffff) / 16777216.0f;
  float k = (float)((double)(random_next() & 0x7fffffff) / 2147483648.0);
  // Moving along -z on flat ground: T = (0, 0, -10), s' = 10 / sqrt 2, side = N x u.
  float s2 = 10.0f * 0.70710677f;
  float E[3] = {-s2, s2, 0.0f};  // tick 0, i 0: N + side, side = (0, 1, 0) x (0, 0, -1)
  float expected[3] = {(E[0] + r->randomize * (jx - 0.5f)) * r->vscale * k,
                       (E[1] + r->randomize * (jy - 0.5f)) * r->vscale * k,
                       (E[2] + r->randomize * (jz - 0.5f)) * r->vscale * k};
  for (int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(p->velocity[c], expected[c]) << c;
  EXPECT_FLOAT_EQ(p->position[0], 60.0f);
  EXPECT_EQ(p->amount, (unsigned char)(0.05f * 1020.0f));
}

TEST_F(roost_test, FlightLandingAndFade) {
  roost_type type;
  roost_type_defaults(&type);
  type.kind = 1;
  type.texture = 5;
  float ground = terrain_height(current_terrain, 100, 100);
  // Thrown upwards from below the ground: not tested until it falls.
  float p[3] = {100, ground - 0.5f, 100}, up[3] = {0, 8, 0};
  ASSERT_EQ(roost_spawn(p, up, 0.1f, &type), 1);
  roost_update();
  EXPECT_EQ(roost_flying_count(), 1);
  EXPECT_EQ(sprites[0].texture, 5u);
  land_everything();
  EXPECT_EQ(roost_flying_count(), 0);
  EXPECT_EQ(sprites[0].texture, 0u);

  // From high up it flies more than a second: alpha 255 at -2 a tick is 0 after 128.
  float high[3] = {100, ground + 100, 100}, still[3] = {0, 0, 0};
  roost_spawn(high, still, 0.1f, &type);
  const roost_particle* q = roost_flying_head();
  int b = q->billboard;
  for (int t = 0; t < 127; t++) roost_update();
  EXPECT_EQ(sprites[(size_t)b].colour[3], 1);
  roost_update();
  EXPECT_EQ(sprites[(size_t)b].colour[3], 0);
  EXPECT_GT(sprites[(size_t)b].height, 0.25f + 3.9f);
}

TEST_F(roost_test, ErosionMovesDirtWithoutMakingAny) {
  set_roost(0, 1, 10);
  set_roost(1, 2, 3);
  dBodyID body = dBodyCreate(world);
  std::vector<float> before(terrain_record.heights, terrain_record.heights + terrain_record.S * terrain_record.S);

  erode = 0;
  random_seed(5);
  for (int tick = 0; tick < 40; tick++) {
    wheel_contact w = wheel(100 + tick, 120, body);
    wheel_roost(&w, 1, 3, 6.2831855f);
    roost_update();
  }
  land_everything();
  EXPECT_EQ(memcmp(before.data(), terrain_record.heights, before.size() * sizeof(float)), 0);

  erode = 1;
  double sum = height_sum();
  random_seed(5);
  for (int tick = 0; tick < 40; tick++) {
    wheel_contact w = wheel(100 + tick, 120, body);
    wheel_roost(&w, 1, 3, 6.2831855f);
    roost_update();
  }
  EXPECT_GT(roost_flying_count(), 0);
  land_everything();
  EXPECT_EQ(roost_flying_count(), 0);
  EXPECT_NE(memcmp(before.data(), terrain_record.heights, before.size() * sizeof(float)), 0);
  EXPECT_NEAR(height_sum(), sum, 1e-3);
}

}  // namespace
