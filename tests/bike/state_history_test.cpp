// The rider state history: appending (new ticks only, a tick going back empties the
// slot), the lookup at a stored tick, between two ticks, before the oldest and after the
// newest entry, across the ring's wrap, and the interpolation of every kind of field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "bike/state_frame.h"
#include "bike/state_history.h"
#include "game/race.h"
#include "support/bike_fixture.h"

namespace {

using frame_bytes = std::vector<uint8_t>;

// A frame whose bytes all differ from seed to seed, with valid quaternions.
frame_bytes make_frame(int seed) {
  frame_bytes f(rider_state_frame_size);
  for (int i = 0; i < rider_state_frame_size; i++) f[i] = (uint8_t)(seed * 7 + i * 13);
  return f;
}

frame_bytes lookup(int slot, int tick) {
  frame_bytes out(rider_state_frame_size, 0xAA);
  rider_state_at(slot, tick, out.data());
  return out;
}

frame_bytes interpolate(const frame_bytes& p, const frame_bytes& q, float f) {
  frame_bytes out(rider_state_frame_size, 0xAA);
  interpolate_rider_state(out.data(), p.data(), q.data(), f);
  return out;
}

uint32_t field(const frame_bytes& f, int offset, int n) {
  uint32_t u = 0;
  for (int i = 0; i < n; i++) u |= (uint32_t)f[offset + i] << (8 * i);
  return u;
}

void set_field(frame_bytes& f, int offset, int n, uint32_t u) {
  for (int i = 0; i < n; i++) f[offset + i] = (uint8_t)(u >> (8 * i));
}

// A quaternion written into a frame at offset as the packer writes it.
void set_quaternion(frame_bytes& f, int offset, const double q[4]) {
  for (int i = 0; i < 4; i++)
    set_field(f, offset + 2 * i, 2, (uint32_t)std::floor((q[i] + 1.0) / 2.0 * 65535.0));
}

void get_quaternion(const frame_bytes& f, int offset, double q[4]) {
  for (int i = 0; i < 4; i++) q[i] = 2.0 * field(f, offset + 2 * i, 2) / 65535.0 - 1.0;
}

struct history_test : ::testing::Test {
  void SetUp() override {
    rider_state_history_reset();
    memset(static_cast<void*>(&race_state), 0, sizeof race_state);
    for (bike*& s : rider_slots) s = nullptr;
  }
  void TearDown() override {
    for (bike*& s : rider_slots) s = nullptr;
    rider_state_history_reset();
  }
};

}  // namespace

TEST_F(history_test, EmptyRingGivesTheLiveBikeOrZeros) {
  EXPECT_EQ(lookup(3, 500), frame_bytes(rider_state_frame_size, 0));
  bike* b = bike_fixture_make("kx250f(2009)");
  b->engine_speed = 900.0f;
  b->gear = 2;
  b->controls.throttle = 0.5f;
  rider_slots[3] = b;
  frame_bytes live(rider_state_frame_size);
  bike_pack_state(b, live.data());
  EXPECT_EQ(lookup(3, 500), live);
  EXPECT_EQ(live[36], 2 | (7 << 4));
  rider_slots[3] = nullptr;
  bike_fixture_free(b);
}

TEST_F(history_test, SlotsOutsideTheRaceAreRefused) {
  frame_bytes f = make_frame(1);
  for (int slot : {-1, 40, 1000}) {
    EXPECT_EQ(rider_state_history_append(slot, 10, f.data()), 0) << slot;
    EXPECT_EQ(lookup(slot, 10), frame_bytes(rider_state_frame_size, 0)) << slot;
  }
  EXPECT_EQ(rider_state_history_append(0, -1, f.data()), 0);
  EXPECT_EQ(rider_state_history_append(0, 5, nullptr), 0);
  EXPECT_EQ(rider_state_history[0].ticks[1], -1);
}

TEST_F(history_test, AppendKeepsNewTicksDropsRepeatsAndRestartsOnATickGoingBack) {
  frame_bytes a = make_frame(1), b = make_frame(2), c = make_frame(3), d = make_frame(4);
  EXPECT_EQ(rider_state_history_append(5, 10, a.data()), 1);
  EXPECT_EQ(rider_state_history_append(5, 10, b.data()), 0);  // the same tick again
  EXPECT_EQ(lookup(5, 10), a);
  EXPECT_EQ(rider_state_history_append(5, 14, c.data()), 1);
  EXPECT_EQ(rider_state_history[5].newest, 2);
  // A tick going back (a restart or a resync) starts the slot's ring again.
  EXPECT_EQ(rider_state_history_append(5, 3, d.data()), 1);
  const rider_state_ring& r = rider_state_history[5];
  EXPECT_EQ(r.newest, 1);
  EXPECT_EQ(r.ticks[1], 3);
  for (int i = 0; i < rider_history_length; i++)
    if (i != 1) {
      EXPECT_EQ(r.ticks[i], -1) << i;
    }
  EXPECT_EQ(lookup(5, 3), d);
  EXPECT_EQ(lookup(5, 12), d);  // after the newest: the newest frame
  // Other slots are not touched.
  EXPECT_EQ(rider_state_history_append(6, 10, a.data()), 1);
  EXPECT_EQ(rider_state_history_append(5, 2, b.data()), 1);
  EXPECT_EQ(lookup(6, 10), a);
}

TEST_F(history_test, ResetEmptiesEverySlotAndKeepsTheBytes) {
  frame_bytes a = make_frame(9);
  for (int s = 0; s < rider_history_slots; s++) rider_state_history_append(s, 100 + s, a.data());
  rider_state_history_reset();
  for (int s = 0; s < rider_history_slots; s++) {
    EXPECT_EQ(rider_state_history[s].newest, 0);
    for (int t : rider_state_history[s].ticks) ASSERT_EQ(t, -1);
    EXPECT_EQ(lookup(s, 100 + s), frame_bytes(rider_state_frame_size, 0));
  }
  EXPECT_EQ(memcmp(rider_state_history[7].frames[1], a.data(), rider_state_frame_size), 0);
}

TEST_F(history_test, ExactTicksComeBackUnchangedAndTicksBetweenInterpolate) {
  frame_bytes p = make_frame(0), q = make_frame(0);
  // Linear fields at known values: frame position, steering, swingarm, fork, rider
  // offset and rpm.
  const uint32_t pos_p[3] = {1000000, 8000000, 16777215}, pos_q[3] = {1000200, 7000000, 16000001};
  for (int k = 0; k < 3; k++) {
    set_field(p, 3 * k, 3, pos_p[k]);
    set_field(q, 3 * k, 3, pos_q[k]);
  }
  const uint8_t bytes_p[3] = {100, 0, 255}, bytes_q[3] = {140, 255, 0};
  for (int k = 0; k < 3; k++) {
    p[17 + k] = bytes_p[k];
    q[17 + k] = bytes_q[k];
  }
  const uint32_t off_p[3] = {30000, 65535, 0}, off_q[3] = {40000, 65000, 1001};
  for (int k = 0; k < 3; k++) {
    set_field(p, 20 + 2 * k, 2, off_p[k]);
    set_field(q, 20 + 2 * k, 2, off_q[k]);
  }
  set_field(p, 37, 2, 20000);
  set_field(q, 37, 2, 30000);
  const double ident[4] = {1, 0, 0, 0};
  for (frame_bytes* f : {&p, &q}) {
    set_quaternion(*f, 9, ident);
    set_quaternion(*f, 26, ident);
  }
  rider_state_history_append(2, 10, p.data());
  rider_state_history_append(2, 14, q.data());
  EXPECT_EQ(lookup(2, 10), p);
  EXPECT_EQ(lookup(2, 14), q);

  frame_bytes mid = lookup(2, 12);
  EXPECT_EQ(mid, interpolate(p, q, 0.5f));
  struct linear_field {
    int offset, n;
  } fields[] = {{0, 3}, {3, 3}, {6, 3}, {17, 1}, {18, 1}, {19, 1}, {20, 2}, {22, 2}, {24, 2}, {37, 2}};
  for (const linear_field& lf : fields) {
    double expect = (field(p, lf.offset, lf.n) + (double)field(q, lf.offset, lf.n)) / 2.0;
    EXPECT_NEAR((double)field(mid, lf.offset, lf.n), expect, 1.0) << "byte " << lf.offset;
  }
  // A quarter of the way at tick 11.
  frame_bytes quarter = lookup(2, 11);
  EXPECT_NEAR((double)field(quarter, 37, 2), 22500.0, 1.0);
  EXPECT_NEAR((double)quarter[17], 110.0, 1.0);
}

TEST_F(history_test, QuaternionsTakeTheShorterWayAndStayUnit) {
  frame_bytes p = make_frame(0), q = make_frame(0);
  const double s = std::sqrt(0.5);
  const double turned[4] = {s, 0.0, s, 0.0};        // 90 degrees about y
  const double negated[4] = {-s, 0.0, -s, 0.0};     // the same rotation
  set_quaternion(p, 9, turned);
  set_quaternion(q, 9, negated);
  const double a[4] = {1, 0, 0, 0}, b[4] = {0.5, 0, std::sqrt(0.75), 0};  // 0 and 120 degrees about y
  set_quaternion(p, 26, a);
  set_quaternion(q, 26, b);
  frame_bytes r = interpolate(p, q, 0.5f);
  double c[4], d[4];
  get_quaternion(r, 9, c);
  double dot = 0;
  for (int i = 0; i < 4; i++) dot += c[i] * turned[i];
  EXPECT_GT(std::fabs(dot), 0.9999) << "the rotation is kept, not collapsed to zero";
  get_quaternion(r, 26, d);
  // Half way from 0 to 120 degrees about y is 60 degrees about y.
  EXPECT_NEAR(d[0], std::sqrt(0.75), 1e-4);
  EXPECT_NEAR(d[2], 0.5, 1e-4);
  EXPECT_NEAR(d[1], 0.0, 1e-4);
  EXPECT_NEAR(d[3], 0.0, 1e-4);
}

TEST_F(history_test, AxleAnglesInterpolateForwardsAcrossTheWrap) {
  struct axle_case {
    uint8_t earlier, later;
    float f;
    uint8_t expect;
  } cases[] = {
      {250, 10, 0.5f, 2},    // rolling forwards over the wrap
      {41, 30, 0.5f, 35},    // turned back by less than 1/8 turn
      {10, 250, 0.5f, 2},    // 15/255 of a turn backwards, over the wrap
      {100, 120, 0.5f, 110},
      {0, 200, 0.5f, 100},   // 200/255 forwards is less than 7/8 turn
      {200, 200, 0.3f, 200},
  };
  for (const axle_case& c : cases) {
    frame_bytes p = make_frame(1), q = make_frame(2);
    p[34] = p[35] = c.earlier;
    q[34] = q[35] = c.later;
    frame_bytes r = interpolate(p, q, c.f);
    EXPECT_EQ(r[34], c.expect) << (int)c.earlier << " -> " << (int)c.later;
    EXPECT_EQ(r[35], c.expect) << (int)c.earlier << " -> " << (int)c.later;
  }
}

TEST_F(history_test, StateByteIsTheEarlierFramesAndTheFractionIsClamped) {
  frame_bytes p = make_frame(3), q = make_frame(8);
  p[36] = 0xF7;  // crashed, timer count 15
  q[36] = 0x52;  // riding in third gear
  EXPECT_EQ(interpolate(p, q, 0.9f)[36], 0xF7);
  EXPECT_EQ(interpolate(q, p, 0.9f)[36], 0x52);
  // Out-of-range and NaN fractions act as the nearer end (NaN as 0).
  frame_bytes at_p = interpolate(p, q, 0.0f), at_q = interpolate(p, q, 1.0f);
  EXPECT_EQ(interpolate(p, q, -3.0f), at_p);
  EXPECT_EQ(interpolate(p, q, NAN), at_p);
  EXPECT_EQ(interpolate(p, q, 7.0f), at_q);
  // At f = 0 every linear field is p's own.
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 17, 18, 19, 20, 21, 22, 23, 24, 25, 34, 35, 37, 38})
    EXPECT_EQ(at_p[i], p[i]) << i;
  // The result may be written over either input.
  frame_bytes in_place = p;
  interpolate_rider_state(in_place.data(), in_place.data(), q.data(), 0.5f);
  EXPECT_EQ(in_place, interpolate(p, q, 0.5f));
}

TEST_F(history_test, BeforeTheOldestAndAfterTheNewestEntry) {
  frame_bytes a = make_frame(1), b = make_frame(2);
  rider_state_history_append(4, 100, a.data());
  rider_state_history_append(4, 104, b.data());
  // Not full and every entry after the tick: the oldest frame.
  EXPECT_EQ(lookup(4, 20), a);
  EXPECT_EQ(lookup(4, 99), a);
  // After the newest: the newest frame, the rider's last known state, whether or not
  // the slot holds a bike.
  EXPECT_EQ(lookup(4, 105), b);
  bike* live = bike_fixture_make("cr125");
  live->engine_speed = 1500.0f;
  rider_slots[4] = live;
  EXPECT_EQ(lookup(4, 5000), b);
  EXPECT_EQ(lookup(4, 20), a);
  rider_slots[4] = nullptr;
  bike_fixture_free(live);
}

TEST_F(history_test, TheRingWrapsAfter128Entries) {
  // 200 entries at ticks 0, 2, 4, ... 398: the ring keeps the last 128 (144..398).
  for (int i = 0; i < 200; i++) {
    frame_bytes f = make_frame(i);
    set_field(f, 37, 2, (uint32_t)(i * 100));  // rpm field tells the entries apart
    ASSERT_EQ(rider_state_history_append(9, 2 * i, f.data()), 1);
  }
  const rider_state_ring& r = rider_state_history[9];
  EXPECT_EQ(r.newest, 200 % rider_history_length);
  EXPECT_EQ(r.ticks[r.newest], 398);
  EXPECT_EQ(r.ticks[(r.newest + 1) % rider_history_length], 144);  // oldest

  // Exact ticks, the oldest one included, and on both sides of the ring's end (index
  // 127 then 0).
  for (int i : {72, 73, 126, 127, 128, 199}) {
    frame_bytes f = make_frame(i);
    set_field(f, 37, 2, (uint32_t)(i * 100));
    EXPECT_EQ(lookup(9, 2 * i), f) << i;
  }
  // Between entries 127 (index 127, tick 254) and 128 (index 0, tick 256).
  frame_bytes mid = lookup(9, 255);
  EXPECT_NEAR((double)field(mid, 37, 2), 12750.0, 1.0);
  // Before the oldest entry of a full ring: nothing stored covers the tick, so the
  // slot's live bike, or zeros without one.
  EXPECT_EQ(lookup(9, 143), frame_bytes(rider_state_frame_size, 0));
  EXPECT_EQ(lookup(9, 0), frame_bytes(rider_state_frame_size, 0));
  bike* live = bike_fixture_make("yz250");
  live->engine_speed = 700.0f;
  rider_slots[9] = live;
  frame_bytes packed(rider_state_frame_size);
  bike_pack_state(live, packed.data());
  EXPECT_EQ(lookup(9, 143), packed);
  EXPECT_NEAR((double)field(lookup(9, 144), 37, 2), 7200.0, 0.0);  // stored, not live
  rider_slots[9] = nullptr;
  bike_fixture_free(live);
}
