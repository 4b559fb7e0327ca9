// Steering, balance and dab: the steering torque that leans the bike toward a target
// lean (normal and arcade models), the damping of the front wheel's wobble, the
// cancelling of the bike's own joint forces, the dab (the rider's foot on the ground)
// with its low-speed upright push and the turn that points a fallen bike back along
// the race line. The force step calls these (steps 10 and 12); the robot driver calls
// bike_front_slip_angle and bike_steer_controller.
#pragma once

struct bike;

// Torque t about the fork axis: +t on the front wheel, -t on the frame.
void bike_apply_steer_torque(bike* b, float t);
// Slip angle of the front wheel in the upper fork's frame; 0 at 1 ft/s or less.
float bike_front_slip_angle(const bike* b);
// The steering controller's output (at most 2/3 either way) toward a steering angle.
float bike_steer_controller(const bike* b, float target_angle);
// The lean range A(V) of the normal steering model (exponent 4) and of the dab push
// (exponent 32), radians.
float bike_lean_range(const bike* b, float speed, int exponent);
// Force step, step 10: the arcade model when arcade physics is on, else the normal
// model while no crash timer runs.
void bike_steer_torque_step(bike* b);
// Force step, step 12: steering damping, rider force cancelling and the dab.
void bike_steering_damping(bike* b);
void bike_cancel_rider_forces(bike* b);
void bike_dab_step(bike* b);
// The point a fallen bike is turned toward (world, feet).
void bike_race_line_target(const bike* b, int depth, float out[3]);
