// The shipped start gate on the shipped track's 40 start gates: raised, it stands in
// front of the front wheel of the bike on its spot without touching it, and it never
// sweeps into that wheel on its way down; fallen, its mesh and its collision spheres
// lie flat on the ground across the lane, and the riders roll over it.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bike/bike.h"
#include "bike/shape.h"
#include "files/stream.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/settings.h"
#include "support/races_world.h"
#include "track/terrain.h"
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
        // Standing: a rider rolling forward meets the gate within a foot, above the axle.
        EXPECT_LT(nearest, 1.0f) << "gate " << g;
        EXPECT_GT(nearest_centre.y, axle.y) << "gate " << g;
        float along = (nearest_centre.x - axle.x) * sinf(s->angle) + (nearest_centre.z - axle.z) * cosf(s->angle);
        EXPECT_LT(along, 0.0f) << "gate " << g << " is not in front of the wheel";
      }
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
  // A plate from the hinge towards the rider, short enough to clear the wheel on the spot.
  EXPECT_GE(hi[2], 2.5f);
  EXPECT_LE(reach, 3.5f);
  EXPECT_GE(lo[2], -0.3f);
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

}  // namespace
