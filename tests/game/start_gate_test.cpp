// The shipped start gate on the shipped track's 40 start gates: raised, it stands
// upright in front of the front wheel of the bike on its spot without touching it, and
// it falls away from that wheel; fallen, its mesh and its collision spheres lie flat on
// the ground across the lane, and the riders roll over it. A human who holds the
// throttle through the countdown (clutch in or out) rides away from every gate.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bike/bike.h"
#include "bike/shape.h"
#include "files/stream.h"
#include "game/controls.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/settings.h"
#include "support/races_world.h"
#include "track/terrain.h"
#include "track/statue_collide.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "track/track_objects.h"

namespace {

// The tyre's outer radius with a little room: the ground contact's torus reaches 1.17 ft.
constexpr float tyre_reach = 1.17f;

struct vec3 {
  float x, y, z;
};

// A sphere of the gate's shape in world space with the statue's current orientation.
vec3 gate_sphere_world(const statue* s, const shape_sphere& sp) {
  const float* o = s->orientation;
  return {s->x + o[0] * sp.x + o[1] * sp.y + o[2] * sp.z, s->y + o[3] * sp.x + o[4] * sp.y + o[5] * sp.z,
          s->z + o[6] * sp.x + o[7] * sp.y + o[8] * sp.z};
}

vec3 front_axle(const bike* b) {
  const dReal* p = dBodyGetPosition(b->bodies[bike_body_front_wheel]);
  return {(float)p[0], (float)p[1], (float)p[2]};
}

float distance(vec3 a, vec3 b) {
  return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

const shape* gate_shape(int g) {
  const statue* s = &statues[start_gates[g].statue];
  return s->shape_instance ? s->shape_instance->template_shape : nullptr;
}

// Forty robots on the shipped track's start gates, before the start.
void start_forty_robots() {
  setting_track.index = track_list_find("duruvuzuri");
  ASSERT_GE(setting_track.index, 0) << "the shipped archive is not built";
  races_gates(40, gate_robot);
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  ASSERT_STREQ(track.folder, "duruvuzuri");
  ASSERT_EQ(start_gate_count, 40);
  for (int g = 0; g < start_gate_count; g++) {
    ASSERT_GE(start_gates[g].statue, 0);
    ASSERT_NE(rider_slots[g], nullptr);
    ASSERT_NE(gate_shape(g), nullptr) << "no startgate.shp in the shipped data";
  }
}

TEST(start_gate, RaisedItHoldsTheFrontWheelAndClearsItAllTheWayDown) {
  races_world world;
  start_forty_robots();
  float previous_gap[max_start_gates] = {0};
  // Before the start the race tick only poses the gates (a gate already flat is left
  // alone): set each fall angle in turn from standing to nearly flat and let one tick
  // pose them.
  for (int k = 16; k >= 1; k--) {
    for (int g = 0; g < start_gate_count; g++) start_gates[g].fall_angle = (float)k / 16.0f;
    race_tick();
    ASSERT_LT(race_state.tick, race_state.start_tick);
    for (int g = 0; g < start_gate_count; g++) {
      const statue* s = &statues[start_gates[g].statue];
      const shape* sh = gate_shape(g);
      vec3 axle = front_axle(rider_slots[g]);
      float nearest = 1e9f;
      vec3 nearest_centre = {0, 0, 0};
      for (int i = 0; i < sh->count; i++) {
        vec3 c = gate_sphere_world(s, sh->spheres[i]);
        float gap = distance(c, axle) - sh->spheres[i].radius - tyre_reach;
        if (gap < nearest) {
          nearest = gap;
          nearest_centre = c;
        }
      }
      EXPECT_GT(nearest, 0.1f) << "gate " << g << " at fall angle " << k << "/16 reaches into the front wheel";
      EXPECT_EQ(s->last_hit_tick, 0) << "gate " << g << " touched at fall angle " << k << "/16";
      if (k == 16) {
        // Standing: a rider rolling forward meets the gate within half a foot, in front
        // of the wheel, and the gate's wall reaches well above the axle.
        EXPECT_LT(nearest, 0.5f) << "gate " << g;
        float along = (nearest_centre.x - axle.x) * sinf(s->angle) + (nearest_centre.z - axle.z) * cosf(s->angle);
        EXPECT_LT(along, 0.0f) << "gate " << g << " is not in front of the wheel";
        float top = -1e9f;
        for (int i = 0; i < sh->count; i++) top = fmaxf(top, gate_sphere_world(s, sh->spheres[i]).y);
        EXPECT_GT(top, axle.y + 0.3f) << "gate " << g << " too low to hold the wheel";
      }
      // Falling, the gate only moves away from the wheel.
      if (k < 16) { EXPECT_GE(nearest, previous_gap[g] - 1e-4f) << "gate " << g << " at " << k << "/16"; }
      previous_gap[g] = nearest;
    }
  }
}

TEST(start_gate, TheMeshLiesFlatAcrossTheLane) {
  races_world world;
  stream* f = stream_open("@startgate.ym", "rb");
  ASSERT_NE(f, nullptr);
  char magic[8] = {0};
  float scale, a, b, c, d;
  int vertices = 0, indices = 0;
  ASSERT_EQ(stream_scanf(f, " %7s %f %f %f %f %f %d %d", magic, &scale, &a, &b, &c, &d, &vertices, &indices), 8);
  ASSERT_GT(vertices, 0);
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f}, reach = 0;
  for (int v = 0; v < vertices; v++) {
    float p[8];
    ASSERT_EQ(stream_scanf(f, " %f %f %f %f %f %f %f %f", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7]), 8);
    for (int k = 0; k < 3; k++) {
      lo[k] = fminf(lo[k], p[k]);
      hi[k] = fmaxf(hi[k], p[k]);
    }
    reach = fmaxf(reach, sqrtf(p[1] * p[1] + p[2] * p[2]));
  }
  stream_close(f);
  EXPECT_GE(lo[1], 0.0f);
  EXPECT_LE(hi[1], 0.2f) << "the gate is not modelled lying down";
  // Across a lane of about 4 ft, not into the next one (gates stand 4 ft apart).
  EXPECT_GE(hi[0] - lo[0], 3.4f);
  EXPECT_LE(hi[0] - lo[0], 4.0f);
  // A plate from the hinge away from the rider (-z), about 2 ft long: it stands that
  // high in front of the wheel and falls away from it.
  EXPECT_LE(hi[2], 0.01f);
  EXPECT_LE(lo[2], -1.8f);
  EXPECT_LE(reach, 2.1f);
}

TEST(start_gate, GatesDropAtTheStartAndTheRidersRollOverThem) {
  races_world world;
  start_forty_robots();
  float start_z[max_start_gates];
  for (int g = 0; g < start_gate_count; g++) start_z[g] = (float)dBodyGetPosition(bike_get_frame_body(rider_slots[g]))[2];
  while (race_state.tick <= race_state.start_tick) race_tick();
  for (int g = 0; g < start_gate_count; g++) EXPECT_EQ(start_gates[g].fall_angle, 1.0f);
  // Nobody leaves the spot before the gate drops.
  for (int g = 0; g < start_gate_count; g++)
    EXPECT_NEAR((float)dBodyGetPosition(bike_get_frame_body(rider_slots[g]))[2], start_z[g], 0.5f) << g;
  for (int t = 0; t < 16; t++) race_tick();
  for (int g = 0; g < start_gate_count; g++) EXPECT_EQ(start_gates[g].fall_angle, 0.0f) << "gate " << g << " held up";
  // Down: every sphere of every gate lies within three inches of the ground.
  for (int g = 0; g < start_gate_count; g++) {
    const statue* s = &statues[start_gates[g].statue];
    const shape* sh = gate_shape(g);
    for (int i = 0; i < sh->count; i++) {
      vec3 c = gate_sphere_world(s, sh->spheres[i]);
      float ground = terrain_height(current_terrain, c.x, c.z);
      EXPECT_LE(c.y + sh->spheres[i].radius - ground, 0.25f) << "gate " << g << " sphere " << i << " stands up";
    }
  }
  // Every rider gets over his fallen gate: six seconds on, each frame is past the top
  // edge, the hinge and then some along the gate's heading.
  for (int t = 0; t < 6 * 128; t++) race_tick();
  for (int g = 0; g < start_gate_count; g++) {
    const statue* s = &statues[start_gates[g].statue];
    const dReal* p = dBodyGetPosition(bike_get_frame_body(rider_slots[g]));
    float behind = ((float)p[0] - s->x) * sinf(s->angle) + ((float)p[2] - s->z) * cosf(s->angle);
    EXPECT_LT(behind, -3.0f) << "rider " << g << " did not get over the gate";
  }
}

// Along the start gate's heading from its hinge, positive towards the riders' spots.
float along_gate(int g, const dReal* p) {
  const statue* s = &statues[start_gates[g].statue];
  return ((float)p[0] - s->x) * sinf(s->angle) + ((float)p[2] - s->z) * cosf(s->angle);
}

struct human_start {
  int past_gate_tick = -1;  // rear axle beyond the fallen plate
  int first_turn_tick = -1;
  int all_down_tick = -1;
};

// A race with the player alone on gate g, the throttle held from tick 0 and, with
// clutch_in, the clutch lever pulled until the drop; the controls go through the main
// loop's control code (clutch ramp included) into the bike each tick, as the game does.
// Runs until 10 s after the start tick.
human_start ride_from_gate(int g, int clutch_in, float first_turn) {
  human_start r;
  for (int i = 0; i < max_riders; i++) gate_assignments[i] = i == g ? gate_human : gate_empty;
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  bike* b = rider_slots[g];
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(slot_kind[g], slot_local);
  if (!b) return r;
  const int start = race_state.start_tick;
  while (race_state.tick <= start + 10 * 128) {
    float sums[channel_count] = {0};
    sums[channel_throttle] = 1.0f;
    sums[channel_clutch] = clutch_in && race_state.tick <= start ? 1.0f : 0.0f;
    control_outputs out = controls_compute(sums, bike_get_clutch(b), 0, 0);
    controls_apply(b, &out);
    race_tick();
    int t = race_state.tick - 1;  // the tick just run
    if (r.all_down_tick < 0 && t > start) {
      int down = 0;
      for (int k = 0; k < start_gate_count; k++) down += start_gates[k].fall_angle <= 0.0f;
      if (down == start_gate_count) r.all_down_tick = t;
    }
    if (r.past_gate_tick < 0 && along_gate(g, dBodyGetPosition(b->bodies[bike_body_rear_wheel])) < -2.5f)
      r.past_gate_tick = t;
    if (r.first_turn_tick < 0 && along_gate(g, dBodyGetPosition(bike_get_frame_body(b))) < first_turn) {
      r.first_turn_tick = t;
      break;
    }
  }
  return r;
}

TEST(start_gate, AHumanHoldingTheThrottleThroughTheCountdownRidesAwayFromEveryGate) {
  races_world world;
  setting_track.index = track_list_find("duruvuzuri");
  ASSERT_GE(setting_track.index, 0) << "the shipped archive is not built";
  races_gates(1, gate_human);
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  ASSERT_EQ(start_gate_count, 40);
  ASSERT_GT(checkpoint_count, 0);
  for (int clutch_in = 0; clutch_in < 2; clutch_in++)
    for (int g = 0; g < start_gate_count; g++) {
      // The start straight runs from the gates past the finish line (checkpoint 0); the
      // first turn begins 50 ft beyond it.
      const dReal finish[3] = {checkpoints[0].x, checkpoints[0].y, checkpoints[0].z};
      float first_turn = along_gate(g, finish) - 50.0f;
      human_start r = ride_from_gate(g, clutch_in, first_turn);
      const int start = race_state.start_tick;
      SCOPED_TRACE(testing::Message() << "gate " << g << (clutch_in ? ", clutch pulled until the drop" : ""));
      ASSERT_GE(r.all_down_tick, 0) << "a start gate stays up";
      EXPECT_LE(r.all_down_tick - start, 16);
      ASSERT_GE(r.past_gate_tick, 0) << "the player never got past the gate";
      EXPECT_LE(r.past_gate_tick - start, 3 * 128);
      ASSERT_GE(r.first_turn_tick, 0) << "the player never reached the first turn";
      EXPECT_LE(r.first_turn_tick - start, 10 * 128);
    }
}

}  // namespace
