// Robot field helpers for the driver and riding tests (see robots_driver_fixture.h).
#include "support/robots_driver_fixture.h"

#include <ode/ode.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/scenario.h"
#include "robots/riding.h"

// Puts robots on flat terrain and steers the global race state and rider slots that the tests
// share. SetUp saves race_state and winds the clock to tick 0, robot() adds a bike and enters it
// in the slot tables, and TearDown clears those slots and restores race_state before the base
// scenario goes. The free functions write straight into the race tick, a robot's working line or
// its frame body.
void RobotField::SetUp() {
  PhysicsScenario::SetUp();
  saved_race = race_state;
  scenario_terrain(scenario_flat, 0.0f);
  scenario_centre(&cx, &cz);
  race_state.tick = 0;
  race_state.start_mark = race_start_mark;
  // 1664 ticks, which is 13 s at 128 ticks a second, so the start lies ahead of tick 0.
  race_state.start_tick = 13 * 128;
  race_state.order_count = 0;
  race_state.finished = 0;
  robot_ride_probe_slot = -1;
}

void RobotField::TearDown() {
  // A slot is cleared only while it still points at this bike, so another rider's entry survives.
  for (bike* b : scenario_bikes())
    if (b->slot >= 0 && b->slot < max_riders && rider_slots[b->slot] == b) {
      rider_slots[b->slot] = nullptr;
      slot_kind[b->slot] = slot_outside;
    }
  robot_ride_probe_slot = -1;
  race_state = saved_race;
  PhysicsScenario::TearDown();
}

bike* RobotField::robot(float x, float z, float heading, float speed, int personality) {
  bike* b = scenario_add_bike("crf250(2009)", x, z, heading, 0.0f);
  if (speed != 0.0f) scenario_set_speed(b, speed);
  b->personality = personality;
  rider_slots[b->slot] = b;
  slot_kind[b->slot] = slot_robot;
  return b;
}

// Rounding matters: 0.1 s is 12.8 ticks and gives 13, where a plain cast would give 12.
void robots_at_time(float t) { race_state.tick = (int)std::lround(t * 128.0f); }

void robots_set_line(bike* b, const std::vector<line_point>& points, int robot_point) {
  b->robot_line.count = 0;
  b->robot_line.element_size = (int)sizeof(line_point);
  for (const line_point& p : points) array_append(&b->robot_line, &p);
  b->robot_point = robot_point;
}

line_point robots_world_point(float x, float y, float z, float speed, float lean) {
  return line_point{x, y, z, speed, lean};
}

std::vector<line_point> robots_heading_line(float x, float z, float heading, float step, int count, float speed) {
  std::vector<line_point> out;
  // Heading 0 gives (0, -1) and a quarter turn, pi / 2, gives (-1, 0).
  float dx = -std::sin(heading), dz = -std::cos(heading);
  for (int i = 0; i < count; i++) out.push_back(line_point{x + dx * step * i, 0.0f, z + dz * step * i, speed, 0.0f});
  return out;
}

void robots_place_frame(bike* b, float x, float y, float z, const float velocity[3]) {
  dBodySetPosition(b->bodies[bike_body_frame], x, y, z);
  dBodySetLinearVel(b->bodies[bike_body_frame], velocity[0], velocity[1], velocity[2]);
}
