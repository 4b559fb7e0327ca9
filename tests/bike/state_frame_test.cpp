// The rider state frame: pack then unpack rebuilds every body and joint to within its
// field's step (riding, airborne and crashed poses of several models); the state byte,
// rpm and edge clamping; a golden frame; version 4 frames; velocities over the ticks
// between frames; crash and re-seat transitions; refused buffers leave the bike alone.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "bike/state_frame.h"
#include "game/race.h"
#include "support/frames_bike.h"
#include "track/terrain.h"

namespace {

constexpr double pi = 3.14159265358979323846;
using frame_bytes = std::vector<uint8_t>;

struct terrain_scope {
  terrain* saved_pointer = current_terrain;
  float saved_size = terrain_record.world_size, saved_min = terrain_record.min_height;
  terrain_scope(float side, float ymin) {
    current_terrain = &terrain_record;
    terrain_record.world_size = side;
    terrain_record.min_height = ymin;
  }
  ~terrain_scope() {
    terrain_record.world_size = saved_size;
    terrain_record.min_height = saved_min;
    current_terrain = saved_pointer;
  }
};

struct bike_holder {
  bike* b;
  explicit bike_holder(const char* name) : b(frames_bike_make(name)) {}
  ~bike_holder() { frames_bike_free(b); }
};

struct frame_test : ::testing::Test {
  void SetUp() override { memset(static_cast<void*>(&race_state), 0, sizeof race_state); }
  void TearDown() override { memset(static_cast<void*>(&race_state), 0, sizeof race_state); }
};

using snapshot = frames_snapshot;
snapshot take(const bike* b) { return frames_take(b); }
double rotation_between(const double a[4], const double b[4]) { return frames_rotation_between(a, b); }
double distance(const double a[3], const double b[3]) { return frames_distance(a, b); }
double wrap_angle(double a) { return frames_wrap_angle(a); }

frame_bytes pack(const bike* b) {
  frame_bytes f(rider_state_frame_size, 0xCD);
  bike_pack_state(b, f.data());
  return f;
}

uint32_t field(const frame_bytes& f, int offset, int n) {
  uint32_t u = 0;
  for (int i = 0; i < n; i++) u |= (uint32_t)f[offset + i] << (8 * i);
  return u;
}

// Two frames agree field by field to within tol units (quaternion components, which
// are normalised on reading, to within 2).
void expect_fields_close(const frame_bytes& a, const frame_bytes& b, int count, int tol) {
  struct layout {
    int offset, n, tol;
  } fields[] = {{0, 3, tol},  {3, 3, tol},  {6, 3, tol},  {9, 2, 2},    {11, 2, 2},   {13, 2, 2},
                {15, 2, 2},   {17, 1, tol}, {18, 1, tol}, {19, 1, tol}, {20, 2, tol}, {22, 2, tol},
                {24, 2, tol}, {26, 2, 2},   {28, 2, 2},   {30, 2, 2},   {32, 2, 2},   {34, 1, tol},
                {35, 1, tol}, {36, 1, 0},   {37, 2, tol}};
  for (const layout& l : fields) {
    if (l.offset + l.n > count) break;
    EXPECT_NEAR((double)field(a, l.offset, l.n), (double)field(b, l.offset, l.n), l.tol) << "byte " << l.offset;
  }
}

const frames_pose riding = {{812.5, 41.25, 1033.75}, {0, 1, 0}, 2.3,  0.21, -0.18, -0.37, 1.2, -2.9,
                            {0.05, 2.4, 0.6},       {0, 1, 0}, 2.25};
const frames_pose airborne = {{300.0, 95.0, 40.0}, {1, 0.2, -0.3}, -0.6, -0.55, 0.0, 0.0, 3.1, 0.4,
                              {-0.3, 2.7, 0.1},    {1, 0.2, -0.3}, -0.62};
const frames_pose crashed = {{1500.0, 12.0, 1800.0}, {0, 0.1, 1}, 1.45, 0.785, -0.5, -0.99, -3.1, 3.0,
                             {6.5, -1.25, -9.0},     {0.3, -1, 0.4}, 2.9};

}  // namespace

TEST_F(frame_test, PackThenUnpackRebuildsEveryBodyAndJointWithinItsStep) {
  terrain_scope ts(2048.0f, -30.0f);
  struct state_case {
    const char* name;
    const frames_pose* pose;
    int crash_timer;
  } states[] = {{"riding", &riding, 0}, {"airborne", &airborne, 0}, {"crashed", &crashed, 300}};
  for (const char* model : {"kx250f(2009)", "cr125", "kx125", "yz250f(2007)"}) {
    for (const state_case& sc : states) {
      SCOPED_TRACE(std::string(model) + " " + sc.name);
      bike_holder source(model), target(model);
      frames_bike_pose(source.b, *sc.pose);
      source.b->crash_timer = sc.crash_timer;
      source.b->gear = 2;
      source.b->controls.throttle = 0.4f;
      source.b->engine_speed = 800.0f;
      snapshot want = take(source.b);
      // The poses really hold the joint values they were made with.
      ASSERT_NEAR(want.steer, sc.pose->steer, 1e-9);
      ASSERT_NEAR(want.pivot, sc.pose->pivot, 1e-9);
      ASSERT_NEAR(want.slide, sc.pose->slide, 1e-9);
      ASSERT_NEAR(wrap_angle(want.front_axle - sc.pose->front_axle), 0.0, 1e-9);

      frame_bytes f = pack(source.b);
      ASSERT_EQ(bike_unpack_state(target.b, f.data(), (int)f.size(), 5, 0), 1);
      snapshot got = take(target.b);
      frames_expect_rebuilt(want, got, target.b->model, 2048.0, nullptr, nullptr);
      // The record follows the state byte and the rpm.
      if (sc.crash_timer > 0) {
        EXPECT_GT(target.b->crash_timer, 0);
        EXPECT_EQ(dJointGetBody(target.b->joints[bike_joint_rider_mount], 0), nullptr);
      } else {
        EXPECT_EQ(target.b->gear, 2);
        EXPECT_NEAR(target.b->controls.throttle, 6.0f / 15.0f, 1e-6);
      }
      EXPECT_NEAR(target.b->engine_speed, 800.0f, 32768.0 / 65535 * 2 * pi / 60 + 1e-3);
      // A second pack of the rebuilt bike gives the same fields, give or take the last
      // unit of a floor.
      expect_fields_close(pack(target.b), f, rider_state_frame_size, 1);
    }
  }
}

TEST_F(frame_test, StateByteAndRpm) {
  terrain_scope ts(1024.0f, 0.0f);
  bike_holder h("kx125");
  bike* b = h.b;
  struct state_case {
    int crash_timer, gear;
    float throttle, dab, engine_speed;
    uint8_t state;
    uint32_t rpm;
  } cases[] = {
      {0, 3, 0.99f, 0.0f, 0.0f, 3 | (14 << 4), 0},        // 0.99 x 15 = 14.85: 14
      {0, 7, 1.0f, 0.5f, 0.0f, 6 | 8 | (15 << 4), 0},     // gear clamped to 6, dab down
      {0, -2, -0.5f, 0.0f, -50.0f, 0, 0},                 // negative gear, throttle, speed
      {0, 1, NAN, 0.0f, NAN, 1, 0},                       // NaN reads as the lower end
      {512, 3, 1.0f, 1.0f, 1000.0f, 0xF7, 0},             // crashed: (15 x 512 - 15) / 127 > 15
      {1, 3, 1.0f, 1.0f, 1000.0f, 0x07, 0},               // the last crashed tick
      {128, 3, 1.0f, 1.0f, 1000.0f, 0xF7, 0},             // (1920 - 15) / 127 = 15
      {0, 0, 0.0f, 0.0f, 5000.0f, 0, 65535},              // 47746 rpm clamps to the top
      {127, 0, 0.0f, 0.0f, 0.0f, 7 | (14 << 4), 0},       // (1905 - 15) / 127 = 14
  };
  for (const state_case& c : cases) {
    b->crash_timer = c.crash_timer;
    b->gear = c.gear;
    b->controls.throttle = c.throttle;
    b->controls.dab_amount = c.dab;
    b->engine_speed = c.engine_speed;
    frame_bytes f = pack(b);
    EXPECT_EQ(f[36], c.state) << "timer " << c.crash_timer << " gear " << c.gear << " throttle " << c.throttle;
    if (c.crash_timer == 0 && c.rpm) {
      EXPECT_EQ(field(f, 37, 2), c.rpm);
    }
    if (c.engine_speed <= 0.0f || std::isnan(c.engine_speed)) {
      EXPECT_EQ(field(f, 37, 2), 0u);
    }
  }
  // 9000 rpm.
  b->crash_timer = 0;
  b->engine_speed = (float)(9000.0 * 2 * pi / 60);
  EXPECT_NEAR((double)field(pack(b), 37, 2), 9000.0 / 32768 * 65535, 1.0);
}

TEST_F(frame_test, ReadingTheStateByte) {
  terrain_scope ts(1024.0f, 0.0f);
  struct read_case {
    const char* model;
    uint8_t state;
    int gear, crash_timer;
    float throttle;
  } cases[] = {
      {"kx125", 3 | (14 << 4), 3, 0, 14.0f / 15},
      {"kx125", 6 | (15 << 4), 5, 0, 1.0f},   // gear 6 reads as 5 at most
      {"cr125", 6, 4, 0, 0.0f},               // its sixth ratio is -1: fifth gear (index 4)
      {"kx125", 0xF7, 0, 128, 0.0f},          // crash count 15: timer 128
      {"kx125", 0x07, 0, 1, 0.0f},
      {"kx125", 0x77, 0, 60, 0.0f},           // 7 x 127 / 15 + 1
  };
  for (const read_case& c : cases) {
    bike_holder h(c.model);
    frame_bytes f = pack(h.b);
    f[36] = c.state;
    ASSERT_EQ(bike_unpack_state(h.b, f.data(), (int)f.size(), 5, 0), 1);
    EXPECT_EQ(h.b->crash_timer, c.crash_timer) << c.model << " " << (int)c.state;
    if (!c.crash_timer) {
      EXPECT_EQ(h.b->gear, c.gear) << c.model << " " << (int)c.state;
    }
    EXPECT_NEAR(h.b->controls.throttle, c.throttle, 1e-6) << (int)c.state;
  }
}

TEST_F(frame_test, PositionsClampOntoTheTerrainSquareWithoutWrapping) {
  terrain_scope ts(1024.0f, -10.0f);
  bike_holder h("kx250f(2009)");
  struct clamp_case {
    double x, y, z;
    uint32_t fx, fy, fz;
  } cases[] = {
      {1024.0, 1014.0, 1024.0, 16777215, 16777215, 16777215},  // the upper edge itself
      {5000.0, 9000.0, 1e9, 16777215, 16777215, 16777215},     // beyond it
      {-3.0, -50.0, -1e9, 0, 0, 0},                            // below the lower edge
      {512.0, 502.0, 256.0, 8388607, 8388607, 4194303},
  };
  for (const clamp_case& c : cases) {
    frames_pose p = riding;
    p.frame_position[0] = c.x;
    p.frame_position[1] = c.y;
    p.frame_position[2] = c.z;
    p.rider_offset[0] = 40.0;  // beyond the offset range: clamps to +16
    p.rider_offset[1] = -40.0;
    frames_bike_pose(h.b, p);
    frame_bytes f = pack(h.b);
    EXPECT_EQ(field(f, 0, 3), c.fx) << c.x;
    EXPECT_EQ(field(f, 3, 3), c.fy) << c.y;
    EXPECT_EQ(field(f, 6, 3), c.fz) << c.z;
    EXPECT_EQ(field(f, 20, 2), 65535u);
    EXPECT_EQ(field(f, 22, 2), 0u);
  }
  // Unpacked, a bike beyond the edge sits on it.
  frames_pose p = riding;
  p.frame_position[0] = 2000.0;
  frames_bike_pose(h.b, p);
  frame_bytes f = pack(h.b);
  ASSERT_EQ(bike_unpack_state(h.b, f.data(), (int)f.size(), 5, 0), 1);
  EXPECT_DOUBLE_EQ(dBodyGetPosition(h.b->bodies[bike_body_frame])[0], 1024.0);
}

TEST_F(frame_test, GoldenFrame) {
  terrain_scope ts(2048.0f, -20.0f);
  bike_holder h("kx250f(2009)");
  const frames_pose p = {{1000.5, 33.25, 700.125}, {0, 1, 0}, pi / 6, 0.1, -0.2, -0.3, 1.0, -2.0,
                         {0.25, 2.5, 0.5},         {0, 1, 0}, pi / 6};
  frames_bike_pose(h.b, p);
  h.b->gear = 3;
  h.b->controls.throttle = 0.5f;
  h.b->controls.dab_amount = 0.25f;
  h.b->engine_speed = (float)(8000.0 * 2 * pi / 60);
  // Worked out by hand from the field rules (W 2048, Ymin -20; 0.1 rad of steering is
  // byte 143, 8000 rpm is 15999 after the float round trip of the engine speed).
  const uint8_t golden[rider_state_frame_size] = {
      0xFF, 0x0F, 0x7D, 0xFF, 0xA7, 0x06, 0xFF, 0x83, 0x57, 0xA2, 0xFB, 0xFF, 0x7F, 0x20, 0xA1, 0xFF,
      0x7F, 0x8F, 0xA2, 0xB2, 0xFF, 0x81, 0xFF, 0x93, 0xFF, 0x83, 0xA2, 0xFB, 0xFF, 0x7F, 0x20, 0xA1,
      0xFF, 0x7F, 0xA8, 0x2E, 0x7B, 0x7F, 0x3E};
  frame_bytes f = pack(h.b);
  EXPECT_EQ(f, frame_bytes(golden, golden + rider_state_frame_size));
}

TEST_F(frame_test, VersionFourFramesUnpackIntoAPlausibleBike) {
  terrain_scope ts(2048.0f, 0.0f);
  bike_holder h("kx250f(2009)");
  const bike_model& m = h.b->model;
  // A version 4 frame: the frame at (1024, 64, 512) turned a quarter turn about y,
  // steering 0.1 rad, swingarm half compressed, fork a quarter compressed, the rider
  // half way along his slide, axles at 0 and pi/2, third gear, dab, throttle 9/15,
  // 6000 rpm.
  const double s = std::sqrt(0.5);
  auto q16 = [](double c) { return (uint32_t)std::floor((c + 1) / 2 * 65535); };
  uint8_t v4[rider_state_frame_v4_size] = {};
  auto put = [&](int offset, int n, uint32_t u) {
    for (int i = 0; i < n; i++) v4[offset + i] = (uint8_t)(u >> (8 * i));
  };
  put(0, 3, 8388607);
  put(3, 3, 524287);
  put(6, 3, 4194303);
  put(9, 2, q16(s));
  put(11, 2, q16(0));
  put(13, 2, q16(s));
  put(15, 2, q16(0));
  put(17, 1, (uint32_t)std::floor((0.1 + pi / 4) * 2 / pi * 255));
  put(18, 1, 127);
  put(19, 1, 191);
  put(20, 1, 128);
  put(21, 1, 127);
  put(22, 1, 191);
  put(23, 1, 2 | 8 | (9 << 4));
  put(24, 2, (uint32_t)std::floor(6000.0 / 32768 * 65535));
  ASSERT_EQ(bike_unpack_state(h.b, v4, (int)sizeof v4, 4, 0), 1);

  snapshot got = take(h.b);
  const double* fp = got.position[bike_body_frame];
  EXPECT_NEAR(fp[0], 1024.0, 1e-3);
  EXPECT_NEAR(fp[1], 64.0, 1e-2);
  EXPECT_NEAR(fp[2], 512.0, 1e-3);
  EXPECT_NEAR(got.steer, 0.1, (pi / 2) / 255);
  EXPECT_NEAR(got.pivot, -m.swingarm_travel / 2, m.swingarm_travel / 255);
  EXPECT_NEAR(got.slide, -m.fork_travel / 4, m.fork_travel / 255);
  EXPECT_NEAR(got.front_axle, 0.0, 2 * pi / 255);
  EXPECT_NEAR(got.rear_axle, pi / 2, 2 * pi / 255);
  // The rider is turned like the frame, at his rest point moved along the slide.
  EXPECT_LT(rotation_between(got.quaternion[bike_body_rider], got.quaternion[bike_body_frame]), 1e-9);
  double dir[3] = {m.rider_slide_direction[0], m.rider_slide_direction[1], m.rider_slide_direction[2]};
  double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  double offset = m.rider_slide_range[0] + 128.0 / 255 * (m.rider_slide_range[1] - m.rider_slide_range[0]);
  dVector3 expect;
  dBodyGetRelPointPos(h.b->bodies[bike_body_frame], m.rider_centre[0] - m.frame_centre[0] + offset * dir[0] / len,
                      m.rider_centre[1] - m.frame_centre[1] + offset * dir[1] / len,
                      m.rider_centre[2] - m.frame_centre[2] + offset * dir[2] / len, expect);
  EXPECT_LT(distance(got.position[bike_body_rider], expect), 1e-6);
  // Every body sits where a bike has it: wheels below the frame, within a few feet,
  // and the frame's forward direction (-z) now along -x.
  for (int i = 1; i < bike_body_count; i++) EXPECT_LT(distance(got.position[i], fp), 6.0) << i;
  EXPECT_LT(got.position[bike_body_front_wheel][1], fp[1]);
  EXPECT_LT(got.position[bike_body_rear_wheel][1], fp[1]);
  EXPECT_LT(got.position[bike_body_front_wheel][0], got.position[bike_body_rear_wheel][0]);
  EXPECT_EQ(h.b->gear, 2);
  EXPECT_NEAR(h.b->controls.throttle, 9.0f / 15, 1e-6);
  EXPECT_GT(h.b->controls.dab_amount, 0.0f);
  EXPECT_NEAR(h.b->engine_speed * 60 / (2 * pi), 6000.0, 1.0);
  EXPECT_EQ(h.b->crash_timer, 0);
  // Version 5 packs the same first twenty bytes again.
  expect_fields_close(pack(h.b), frame_bytes(v4, v4 + 20), 20, 1);
}

TEST_F(frame_test, RefusedBuffersLeaveTheBikeUntouched) {
  terrain_scope ts(2048.0f, 0.0f);
  bike_holder h("kx250f(2009)");
  frames_bike_pose(h.b, riding);
  dBodySetLinearVel(h.b->bodies[bike_body_frame], 3, 4, 5);
  h.b->gear = 4;
  h.b->controls.throttle = 0.75f;
  h.b->engine_speed = 321.0f;
  race_state.tick = 50;
  frame_bytes good(rider_state_frame_size);
  {
    bike_holder other("kx250f(2009)");
    frames_bike_pose(other.b, crashed);
    other.b->crash_timer = 400;
    good = pack(other.b);
  }
  std::vector<uint8_t> before_record(sizeof(bike));
  memcpy(before_record.data(), h.b, sizeof(bike));
  snapshot before = take(h.b);
  struct refusal {
    int length, version;
  } cases[] = {{0, 5}, {25, 5}, {26, 5}, {38, 5}, {40, 5}, {39, 4}, {25, 4}, {27, 4},
               {39, 6}, {39, 3}, {26, 3}, {39, 0}, {39, -5}, {-39, 5}};
  for (const refusal& c : cases) {
    EXPECT_EQ(bike_unpack_state(h.b, good.data(), c.length, c.version, 1), 0) << c.length << " v" << c.version;
  }
  EXPECT_EQ(bike_unpack_state(h.b, nullptr, 39, 5, 1), 0);
  EXPECT_EQ(bike_unpack_state(nullptr, good.data(), 39, 5, 1), 0);
  EXPECT_EQ(memcmp(before_record.data(), h.b, sizeof(bike)), 0);
  snapshot after = take(h.b);
  EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
  const dReal* v = dBodyGetLinearVel(h.b->bodies[bike_body_frame]);
  EXPECT_EQ(v[0], 3.0);
  EXPECT_EQ(v[2], 5.0);
  EXPECT_NE(dJointGetBody(h.b->joints[bike_joint_rider_mount], 0), nullptr);
}

TEST_F(frame_test, VelocitiesComeFromTheTicksBetweenFrames) {
  terrain_scope ts(2048.0f, 0.0f);
  bike_holder src("cr125"), dst("cr125");
  frames_pose p = riding;
  frames_bike_pose(src.b, p);
  frame_bytes first = pack(src.b);
  p.frame_position[0] += 2.0;   // 2 ft in 4 ticks: 64 ft/s
  p.frame_angle += 0.05;        // 0.05 rad about y in 4 ticks: 1.6 rad/s
  p.rider_angle += 0.05;
  frames_bike_pose(src.b, p);
  frame_bytes second = pack(src.b);

  race_state.tick = 100;
  ASSERT_EQ(bike_unpack_state(dst.b, first.data(), 39, 5, 0), 1);
  dBodySetLinearVel(dst.b->bodies[bike_body_frame], 7, 7, 7);
  ASSERT_EQ(bike_unpack_state(dst.b, second.data(), 39, 5, 4), 1);
  const dReal* v = dBodyGetLinearVel(dst.b->bodies[bike_body_frame]);
  const dReal* w = dBodyGetAngularVel(dst.b->bodies[bike_body_frame]);
  EXPECT_NEAR(v[0], 64.0, 0.01);
  EXPECT_NEAR(v[1], 0.0, 0.01);
  EXPECT_NEAR(v[2], 0.0, 0.01);
  EXPECT_NEAR(w[0], 0.0, 0.01);
  EXPECT_NEAR(w[1], 1.6, 0.01);
  EXPECT_NEAR(w[2], 0.0, 0.01);
  // The cached positions are the new ones.
  const dReal* fp = dBodyGetPosition(dst.b->bodies[bike_body_frame]);
  EXPECT_FLOAT_EQ(dst.b->cached_positions[bike_body_frame][0], (float)fp[0]);
  // steps 0, or race tick 0, set no velocities.
  dBodySetLinearVel(dst.b->bodies[bike_body_frame], 7, 7, 7);
  ASSERT_EQ(bike_unpack_state(dst.b, first.data(), 39, 5, 0), 1);
  EXPECT_EQ(dBodyGetLinearVel(dst.b->bodies[bike_body_frame])[0], 7.0);
  race_state.tick = 0;
  ASSERT_EQ(bike_unpack_state(dst.b, second.data(), 39, 5, 4), 1);
  EXPECT_EQ(dBodyGetLinearVel(dst.b->bodies[bike_body_frame])[0], 7.0);
}

TEST_F(frame_test, CrashMarkThrowsTheRiderOffAndTheNextFrameReseatsHim) {
  terrain_scope ts(2048.0f, 0.0f);
  bike_holder src("kx250f(2009)"), dst("kx250f(2009)");
  frames_bike_pose(src.b, riding);
  src.b->gear = 1;
  src.b->controls.throttle = 1.0f;
  frame_bytes ride = pack(src.b);
  frames_bike_pose(src.b, crashed);
  src.b->crash_timer = 512;
  frame_bytes crash = pack(src.b);
  EXPECT_EQ(crash[36], 0xF7);

  ASSERT_EQ(bike_unpack_state(dst.b, ride.data(), 39, 5, 0), 1);
  EXPECT_EQ(dJointGetBody(dst.b->joints[bike_joint_rider_mount], 0), dst.b->bodies[bike_body_rider]);
  EXPECT_NEAR(dst.b->controls.throttle, 1.0f, 1e-6);
  ASSERT_EQ(bike_unpack_state(dst.b, crash.data(), 39, 5, 0), 1);
  EXPECT_EQ(dst.b->crash_timer, 128);
  EXPECT_EQ(dst.b->controls.throttle, 0.0f);
  EXPECT_EQ(dJointGetBody(dst.b->joints[bike_joint_rider_mount], 0), nullptr);
  EXPECT_EQ(dJointGetBody(dst.b->joints[bike_joint_rider_mount], 1), nullptr);
  EXPECT_GT(dst.b->controls.dab_amount, 0.0f);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isfinite(dst.b->loose_feet[0].position[i]));

  // Back to riding: the rider is mounted again and keeps the frame's pose for him.
  ASSERT_EQ(bike_unpack_state(dst.b, ride.data(), 39, 5, 0), 1);
  EXPECT_EQ(dst.b->crash_timer, 0);
  EXPECT_EQ(dJointGetBody(dst.b->joints[bike_joint_rider_mount], 0), dst.b->bodies[bike_body_rider]);
  EXPECT_EQ(dJointGetBody(dst.b->joints[bike_joint_rider_mount], 1), dst.b->bodies[bike_body_frame]);
  snapshot want = take(src.b);
  frames_bike_pose(src.b, riding);
  want = take(src.b);
  snapshot got = take(dst.b);
  EXPECT_LT(distance(got.position[bike_body_rider], want.position[bike_body_rider]), 0.001);
  EXPECT_EQ(dst.b->gear, 1);
  EXPECT_NEAR(dst.b->controls.throttle, 1.0f, 1e-6);
}
