// Robot riding control: the control law of normal riding (target speed and aim point
// from the robot's line, a lean the ground can hold, steering toward it, jump
// preparation, keeping distance from riders ahead, throttle, brakes and clutch), and
// the speed control that careful riding shares. Used by the robot driver.
#pragma once

struct bike;
struct line_point;

// Lean (rad) beyond which a bike at walking pace is lying over rather than riding.
constexpr float robot_lying_lean = 0.7f;
// A bike at this lean (rad) and speed (ft/s) is lying over at walking pace: it is stood
// up by careful riding, not driven, and counts as down.
inline bool robot_lying_over(float lean, float speed) {
  return (lean < 0 ? -lean : lean) > robot_lying_lean && speed < 5.0f;
}
// Lean (rad) beyond which a bike has fallen on its side.
constexpr float robot_fallen_lean = 1.0f;
// A rider is down when thrown off (crashed), fallen on its side or lying over at
// walking pace; a rider leaning hard through a turn at speed is not.
inline bool robot_down(bool crashed, float lean, float speed) {
  return crashed || (lean < 0 ? -lean : lean) > robot_fallen_lean || robot_lying_over(lean, speed);
}

// The travel basis of a bike: backward axis b (along -velocity) and side axis s.
struct robot_basis {
  float b[3];
  float s[3];
};

// One tick of normal riding.
void robot_ride(bike* b);

// Once a tick for every robot: whether it is in flight (8 ticks or more with neither
// wheel down), until both wheels have been down for 32 ticks again.
void robot_track_flight(bike* b);
// Throttle, brakes and clutch toward target speed V at speed v (ft/s).
void robot_speed_control(bike* b, float v, float V);
// Signed radius (ft) of the circle through the bike, tangent to its travel, through
// the aim point pushed beyond the current turning circle of radius rho.
float robot_steer_radius(const bike* b, const float aim[3], float rho, const robot_basis& basis);
// Four ground-plane corners (x, 0, z) of a box about centre.
void robot_probe_box(float corners[4][3], const float centre[3], const robot_basis& basis, float side_min,
                     float ahead_min, float side_max, float ahead_max);
// The nearest rider ahead whose probe box crosses the robot's (robot at P with travel
// basis and speed v), or none.
const bike* robot_rider_ahead(const bike* b, const float P[3], const robot_basis& basis, float v);
// Target speed behind another rider.
float robot_avoid_speed(bike* b, float rho, const robot_basis& basis, float v, float V, const bike* other);
// The travel basis from a velocity.
void robot_travel_basis(const float velocity[3], robot_basis* out);

// The robot's working line as points, and making the array hold line points.
line_point* robot_points(const bike* b);
void robot_line_ready(bike* b);

// Development aid for tuning: when robot_ride_probe_slot names a rider slot,
// robot_ride leaves the quantities of that robot's last normal-riding tick here.
struct robot_ride_probe {
  int tick;
  float v, V_line, V, rho, R, theta, theta_ground, lean, G, U, r, omega, sigma, steer, t_jump, k;
};
extern int robot_ride_probe_slot;  // -1: off
extern robot_ride_probe robot_ride_probe_last;
