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

// What a bike shows: every body's pose and the five joint readings.
struct frames_snapshot {
  double position[bike_body_count][3];
  double quaternion[bike_body_count][4];
  double steer, pivot, slide, front_axle, rear_axle;
};
frames_snapshot frames_take(const bike* b);

double frames_rotation_between(const double a[4], const double b[4]);  // radians
double frames_distance(const double a[3], const double b[3]);
double frames_wrap_angle(double a);  // into -pi..pi

// Expects a bike rebuilt from a version 5 frame (got) to match the bike that was packed
// (want): every joint within its field's step, the frame within its position and
// quaternion steps, the rider within his offset and quaternion steps, and the other
// bodies within the steps of the frame and of the joints between, times their levers.
// slack (may be null) adds to each body's position and rotation bound: the packed
// bike's own joint error when its bodies came from the solver rather than a pose.
void frames_expect_rebuilt(const frames_snapshot& want, const frames_snapshot& got, const bike_model& m,
                           double terrain_side, const double* slack_position, const double* slack_angle);
