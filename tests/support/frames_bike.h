// Bikes with real ODE bodies and joints for the state frame tests, built by hand to the
// creation tables (seven bodies at the model's rest pose, the six joints with their
// anchors, axes and stops) in a world of the tests' own, and a way to put such a bike
// into a chosen pose: frame position and rotation, each joint's value and the rider's
// pose, with every body placed so that the joints read those values.
#pragma once

#include "bike/bike.h"

// Opens ODE and the shared physics_world (once per program).
void frames_world_open();

bike* frames_bike_make(const char* model_name);
void frames_bike_free(bike* b);

struct frames_pose {
  double frame_position[3];
  double frame_axis[3];
  double frame_angle;
  double steer, pivot, slide, front_axle, rear_axle;  // the joints' values
  double rider_offset[3];    // rider centre minus frame centre, world axes
  double rider_axis[3];
  double rider_angle;        // the rider's own rotation (world)
};

// Places all seven bodies for the pose (the rider at frame position + offset with his
// own rotation) and clears their velocities.
void frames_bike_pose(bike* b, const frames_pose& p);
