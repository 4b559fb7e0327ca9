// Test helpers of the robot driver and riding tests: a flat field (the bike scenarios'
// physics world and terrain) on which robots stand in their rider slots with a chosen
// heading and speed, the race clock set to a given second, and a robot's working line
// written point by point.
#pragma once

#include <vector>

#include "game/race.h"
#include "robots/line_store.h"
#include "support/physics_scenario.h"

class RobotField : public PhysicsScenario {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A robot of personality p in the next rider slot, its frame at (x, z) of the field,
  // facing heading (radians about y, 0 faces -z) and rolling forward at speed ft/s.
  // Its wheels stand on the flat ground and the clock is the fixture's.
  bike* robot(float x, float z, float heading = 0.0f, float speed = 0.0f, int personality = 1);
  float cx = 0, cz = 0;  // centre of the field
  race_state_t saved_race{};
};

// The race clock at second t after the restart (tick = t * 128, rounded).
void robots_at_time(float t);
// Replaces the robot's working line with the points and sets robot_point.
void robots_set_line(bike* b, const std::vector<line_point>& points, int robot_point);
// A line point at (x, y, z) with speed and lean.
line_point robots_world_point(float x, float y, float z, float speed, float lean = 0.0f);
// Points every `step` ft from (x, z) along heading (0 = -z), count of them, at speed.
std::vector<line_point> robots_heading_line(float x, float z, float heading, float step, int count, float speed);
// Moves only the frame body (position and velocity); the functions of the riding law
// that read nothing but the frame see the bike there.
void robots_place_frame(bike* b, float x, float y, float z, const float velocity[3]);
