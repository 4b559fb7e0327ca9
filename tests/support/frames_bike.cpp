/*
 * Builds a bike as ODE bodies and joints, moves it into a chosen pose and measures how closely a
 * rebuilt bike matches it. Creation sets the bodies at the model's rest centres without rotation,
 * so the joints attached there take that pose as their zero. Posing then works from the frame
 * outwards, reading each parent's new placement back from ODE before placing its child. A snapshot
 * copies poses and joint readings out of ODE, and the comparison works on two snapshots alone. The
 * bodies and joints live in the global physics_world, which is opened on first use and stays open.
 */
#include "support/frames_bike.h"

#include <ode/ode.h>

#include <cmath>

#include "game/physics.h"
#include "support/bike_fixture.h"

void frames_world_open() {
  if (physics_world) return;
  dInitODE2(0);
  physics_world = dWorldCreate();
  dWorldSetGravity(physics_world, 0, -32, 0);
}

namespace {

void centre(const float c[3], dReal out[3]) {
  for (int i = 0; i < 3; i++) out[i] = c[i];
}

}  // namespace

// The bodies must be in their rest positions before any joint is attached, because ODE measures
// hinge angles and slider positions from the placement at the time the anchor and axis are set.
bike* frames_bike_make(const char* model_name) {
  frames_world_open();
  bike* b = bike_fixture_make(model_name);
  const bike_model& m = b->model;
  // The order must follow the bike_body_ indices, since entry i places body i.
  const float* centres[bike_body_count] = {m.frame_centre,       m.front_wheel_centre, m.rear_wheel_centre,
                                           m.upper_fork_centre,  m.lower_fork_centre,  m.swingarm_centre,
                                           m.rider_centre};
  for (int i = 0; i < bike_body_count; i++) {
    dBodyID body = dBodyCreate(physics_world);
    dMass mass;
    // Every body gets the same mass, 1 in a sphere of radius 0.5; nothing here is taken from the
    // model's own masses.
    dMassSetSphereTotal(&mass, 1.0, 0.5);
    dBodySetMass(body, &mass);
    dBodySetPosition(body, centres[i][0], centres[i][1], centres[i][2]);
    b->bodies[i] = body;
  }
  // Finite rotation mode makes ODE integrate the wheels' turning more accurately, which matters
  // for bodies that spin fast.
  dBodySetFiniteRotationMode(b->bodies[bike_body_front_wheel], 1);
  dBodySetFiniteRotationMode(b->bodies[bike_body_rear_wheel], 1);
  dBodyID* bd = b->bodies;
  dReal fork[3], a[3];
  // The axis points from the lower fork to the upper one. Steering and slider share it, and its
  // direction fixes the sign of both readings.
  for (int i = 0; i < 3; i++) fork[i] = (dReal)m.upper_fork_centre[i] - m.lower_fork_centre[i];

  dJointID j = dJointCreateHinge(physics_world, nullptr);
  // The order of the two bodies sets the sign: a hinge reads the first body's turn against the
  // second. The wheel comes second, so its own turn about +x reads as negative, and
  // frames_bike_pose turns wheels about -x to match.
  dJointAttach(j, bd[bike_body_lower_fork], bd[bike_body_front_wheel]);
  centre(m.front_wheel_centre, a);
  dJointSetHingeAnchor(j, a[0], a[1], a[2]);
  dJointSetHingeAxis(j, 1, 0, 0);
  b->joints[bike_joint_front_axle] = j;

  j = dJointCreateHinge(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_swingarm], bd[bike_body_rear_wheel]);
  centre(m.rear_wheel_centre, a);
  dJointSetHingeAnchor(j, a[0], a[1], a[2]);
  dJointSetHingeAxis(j, 1, 0, 0);
  b->joints[bike_joint_rear_axle] = j;

  j = dJointCreateHinge(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_upper_fork], bd[bike_body_frame]);
  centre(m.upper_fork_centre, a);
  dJointSetHingeAnchor(j, a[0], a[1], a[2]);
  dJointSetHingeAxis(j, fork[0], fork[1], fork[2]);
  dJointSetHingeParam(j, dParamLoStop, -M_PI / 4);
  dJointSetHingeParam(j, dParamHiStop, M_PI / 4);
  b->joints[bike_joint_steering] = j;

  j = dJointCreateSlider(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_upper_fork], bd[bike_body_lower_fork]);
  dJointSetSliderAxis(j, fork[0], fork[1], fork[2]);
  dJointSetSliderParam(j, dParamBounce, 0);
  // Zero is the fork at its rest length and also the upper stop. Compression brings the upper fork
  // nearer the lower one, against the axis, so it reads from 0 down to -fork_travel.
  dJointSetSliderParam(j, dParamLoStop, -m.fork_travel);
  dJointSetSliderParam(j, dParamHiStop, 0);
  b->joints[bike_joint_fork_slider] = j;

  j = dJointCreateHinge(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_swingarm], bd[bike_body_frame]);
  centre(m.swingarm_pivot, a);
  dJointSetHingeAnchor(j, a[0], a[1], a[2]);
  dJointSetHingeAxis(j, 1, 0, 0);
  dJointSetHingeParam(j, dParamBounce, 0);
  // This is a hinge, so swingarm_travel is an angle in radians. As with the fork, rest is the
  // upper stop and travel reads negative.
  dJointSetHingeParam(j, dParamLoStop, -m.swingarm_travel);
  dJointSetHingeParam(j, dParamHiStop, 0);
  b->joints[bike_joint_swingarm_pivot] = j;

  j = dJointCreateHinge2(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_rider], bd[bike_body_frame]);
  dJointSetHinge2Anchor(j, 0, m.rider_centre[1], -50);
  dVector3 axis1 = {0, 1, 1}, axis2 = {1, 0, 0};
  dJointSetHinge2Axes(j, axis1, axis2);
  // Equal stops lock the first axis, so the rider can only turn about the x axis through the
  // distant anchor.
  dJointSetHinge2Param(j, dParamLoStop, 0);
  dJointSetHinge2Param(j, dParamHiStop, 0);
  b->joints[bike_joint_rider_mount] = j;

  // ODE writes joint forces straight into these records inside the bike, so the bike's memory must
  // outlive its joints.
  for (int i = 0; i < bike_joint_count; i++) dJointSetFeedback(b->joints[i], &b->joint_feedback[i]);
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* p = dBodyGetPosition(b->bodies[i]);
    for (int k = 0; k < 3; k++) b->cached_positions[i][k] = (float)p[k];
  }
  return b;
}

// Joints go first: destroying a body only detaches its joints and would leave them in the world.
// The bike itself goes last because the joints point at its feedback records. Empty slots are
// skipped.
void frames_bike_free(bike* b) {
  if (!b) return;
  for (dJointID j : b->joints)
    if (j) dJointDestroy(j);
  for (dBodyID body : b->bodies)
    if (body) dBodyDestroy(body);
  bike_fixture_free(b);
}

namespace {

// Rotation of a child body: parent rotation times the turn about a body-frame axis.
void child_rotation(dBodyID parent, const dReal axis[3], double angle, dMatrix3 out) {
  // The turn stands on the right, so it acts in the parent's own axes before the parent's rotation
  // carries it into the world.
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, axis[0], axis[1], axis[2], angle);
  dMultiply0_333(out, dBodyGetRotation(parent), turn);
}

// Puts body at the world point of parent's body point (v - parent's rest centre),
// v given in rest coordinates, with the rotation R.
void put(dBodyID body, dBodyID parent, const float parent_rest[3], const dReal v[3], const dMatrix3 R) {
  dVector3 at;
  // Bodies have no rotation at rest, so a difference of rest coordinates is also an offset in the
  // parent's body frame. With the parent's rest centre (0, 1, 0) and v = (0, 1, 2) the offset is
  // (0, 0, 2); a parent now at (5, 1, 0) and turned 90 degrees about y puts the body at (7, 1, 0).
  dBodyGetRelPointPos(parent, v[0] - parent_rest[0], v[1] - parent_rest[1], v[2] - parent_rest[2], at);
  dBodySetPosition(body, at[0], at[1], at[2]);
  dBodySetRotation(body, R);
}

}  // namespace

// The order matters, because child_rotation and put read the parent's current placement: frame,
// upper fork, lower fork, front wheel, then swingarm before rear wheel. Joint stops are not
// checked, so values outside them are placed as given.
void frames_bike_pose(bike* b, const frames_pose& p) {
  const bike_model& m = b->model;
  dBodyID* bd = b->bodies;
  dMatrix3 R;
  dRFromAxisAndAngle(R, p.frame_axis[0], p.frame_axis[1], p.frame_axis[2], p.frame_angle);
  dBodySetPosition(bd[bike_body_frame], p.frame_position[0], p.frame_position[1], p.frame_position[2]);
  dBodySetRotation(bd[bike_body_frame], R);

  dReal fork[3], v[3];
  for (int i = 0; i < 3; i++) fork[i] = (dReal)m.upper_fork_centre[i] - m.lower_fork_centre[i];
  const dReal x[3] = {1, 0, 0}, minus_x[3] = {-1, 0, 0};

  child_rotation(bd[bike_body_frame], fork, p.steer, R);
  for (int i = 0; i < 3; i++) v[i] = m.upper_fork_centre[i];
  put(bd[bike_body_upper_fork], bd[bike_body_frame], m.frame_centre, v, R);

  // The lower fork: same rotation, its centre slid so that upper minus lower along
  // the axis changes by the slider value.
  double len = std::sqrt(fork[0] * fork[0] + fork[1] * fork[1] + fork[2] * fork[2]);
  // A slide of -0.1 moves the lower fork 0.1 towards the upper one. Dividing by len is needed
  // because fork is not a unit vector.
  for (int i = 0; i < 3; i++) v[i] = m.lower_fork_centre[i] - p.slide * fork[i] / len;
  put(bd[bike_body_lower_fork], bd[bike_body_upper_fork], m.upper_fork_centre, v, R);

  // The swingarm: its centre turned about the pivot.
  child_rotation(bd[bike_body_frame], x, p.pivot, R);
  dMatrix3 turn;
  // The turn is built again without the frame's rotation, as put applies that itself; using R
  // would count it twice. An arm of (0, 0, 1) with a pivot of -0.1 becomes about (0, 0.1, 0.995).
  dRFromAxisAndAngle(turn, 1, 0, 0, p.pivot);
  dReal arm[3], turned[3];
  for (int i = 0; i < 3; i++) arm[i] = (dReal)m.swingarm_centre[i] - m.swingarm_pivot[i];
  dMultiply0_331(turned, turn, arm);
  for (int i = 0; i < 3; i++) v[i] = m.swingarm_pivot[i] + turned[i];
  put(bd[bike_body_swingarm], bd[bike_body_frame], m.frame_centre, v, R);

  child_rotation(bd[bike_body_lower_fork], minus_x, p.front_axle, R);
  for (int i = 0; i < 3; i++) v[i] = m.front_wheel_centre[i];
  put(bd[bike_body_front_wheel], bd[bike_body_lower_fork], m.lower_fork_centre, v, R);

  child_rotation(bd[bike_body_swingarm], minus_x, p.rear_axle, R);
  for (int i = 0; i < 3; i++) v[i] = m.rear_wheel_centre[i];
  put(bd[bike_body_rear_wheel], bd[bike_body_swingarm], m.swingarm_centre, v, R);

  // The rider is placed in world axes and does not follow the frame's rotation, so his mount may
  // be left strained.
  dRFromAxisAndAngle(R, p.rider_axis[0], p.rider_axis[1], p.rider_axis[2], p.rider_angle);
  dBodySetPosition(bd[bike_body_rider], p.frame_position[0] + p.rider_offset[0],
                   p.frame_position[1] + p.rider_offset[1], p.frame_position[2] + p.rider_offset[2]);
  dBodySetRotation(bd[bike_body_rider], R);
  for (dBodyID body : b->bodies) {
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
  }
}

#include <gtest/gtest.h>

frames_snapshot frames_take(const bike* b) {
  frames_snapshot s;
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* p = dBodyGetPosition(b->bodies[i]);
    const dReal* q = dBodyGetQuaternion(b->bodies[i]);
    for (int k = 0; k < 3; k++) s.position[i][k] = p[k];
    for (int k = 0; k < 4; k++) s.quaternion[i][k] = q[k];
  }
  s.steer = dJointGetHingeAngle(b->joints[bike_joint_steering]);
  s.pivot = dJointGetHingeAngle(b->joints[bike_joint_swingarm_pivot]);
  s.slide = dJointGetSliderPosition(b->joints[bike_joint_fork_slider]);
  s.front_axle = dJointGetHingeAngle(b->joints[bike_joint_front_axle]);
  s.rear_axle = dJointGetHingeAngle(b->joints[bike_joint_rear_axle]);
  return s;
}

double frames_rotation_between(const double a[4], const double b[4]) {
  double dot = 0;
  for (int k = 0; k < 4; k++) dot += a[k] * b[k];
  // q and -q are the same rotation, so the sign is dropped. The dot product is the cosine of half
  // the angle: 0.5 gives 2.09 radians. Rounding can lift it above 1, where acos would return NaN.
  dot = std::fabs(dot);
  return dot >= 1.0 ? 0.0 : 2.0 * std::acos(dot);
}

double frames_distance(const double a[3], const double b[3]) {
  double s = 0;
  for (int k = 0; k < 3; k++) s += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(s);
}

// For example 3.5 becomes about -2.783; pi and -pi both stay as they are.
double frames_wrap_angle(double a) {
  while (a > M_PI) a -= 2 * M_PI;
  while (a < -M_PI) a += 2 * M_PI;
  return a;
}

void frames_expect_rebuilt(const frames_snapshot& want, const frames_snapshot& got, const bike_model& m,
                           double terrain_side, const double* slack_position, const double* slack_angle) {
  const double pi = M_PI;
  // Each step is a field's range divided by its largest integer. Steering spans pi/2 between its
  // stops, so one step is about 0.00616 radians; an axle spans a full turn, about 0.0246.
  const double pos_step = terrain_side / 16777215.0;
  const double quat_angle = 1.3e-4;  // rotation error of a quantised unit quaternion
  const double steer_step = (pi / 2) / 255, pivot_step = m.swingarm_travel / 255.0;
  const double slide_step = m.fork_travel / 255.0, axle_step = 2 * pi / 255;
  auto sp = [&](int body) { return slack_position ? slack_position[body] : 0.0; };
  auto sa = [&](int body) { return slack_angle ? slack_angle[body] : 0.0; };

  // Joints read back the packed values, never above them (the fields are floors).
  EXPECT_LE(std::fabs(got.steer - want.steer), steer_step);
  EXPECT_LE(std::fabs(got.pivot - want.pivot), pivot_step * 1.0001);
  EXPECT_LE(std::fabs(got.slide - want.slide), slide_step * 1.0001);
  // Axle readings can fall on either side of the half turn: 3.14 against -3.14 differs by 6.28,
  // which wraps to about -0.003.
  EXPECT_LE(std::fabs(frames_wrap_angle(got.front_axle - want.front_axle)), axle_step);
  EXPECT_LE(std::fabs(frames_wrap_angle(got.rear_axle - want.rear_axle)), axle_step);
  // The frame and the rider.
  for (int k = 0; k < 3; k++)
    EXPECT_LE(std::fabs(got.position[bike_body_frame][k] - want.position[bike_body_frame][k]), pos_step);
  EXPECT_LE(frames_rotation_between(got.quaternion[bike_body_frame], want.quaternion[bike_body_frame]), quat_angle);
  for (int k = 0; k < 3; k++)
    EXPECT_LE(std::fabs(got.position[bike_body_rider][k] - want.position[bike_body_rider][k]),
              pos_step + 32.0 / 65535);
  EXPECT_LE(frames_rotation_between(got.quaternion[bike_body_rider], want.quaternion[bike_body_rider]), quat_angle);
  // The other bodies: within the frame's and their joints' steps, as far from the
  // joints as they sit.
  const double* fp = want.position[bike_body_frame];
  // The frame may be off by one step on each axis at once, hence the diagonal of a cube.
  const double frame_part = std::sqrt(3.0) * pos_step;
  // A small angle error moves a body by about angle times distance, so 0.006 at a lever of 2
  // allows 0.012. The added 1 is a margin that also keeps the bound above zero near the frame's
  // centre.
  auto lever = [&](int body) { return frames_distance(want.position[body], fp) + 1.0; };
  struct body_case {
    int body;
    double position_tol, angle_tol;
  } bodies[] = {
      // The upper fork's centre is the steering anchor: only the frame moves it.
      {bike_body_upper_fork, frame_part + quat_angle * lever(bike_body_upper_fork), quat_angle + steer_step},
      {bike_body_lower_fork, frame_part + (quat_angle + steer_step) * lever(bike_body_lower_fork) + slide_step,
       quat_angle + steer_step},
      {bike_body_front_wheel, frame_part + (quat_angle + steer_step) * lever(bike_body_front_wheel) + slide_step,
       quat_angle + steer_step + axle_step},
      {bike_body_swingarm, frame_part + (quat_angle + pivot_step) * lever(bike_body_swingarm),
       quat_angle + pivot_step},
      {bike_body_rear_wheel, frame_part + (quat_angle + pivot_step) * lever(bike_body_rear_wheel),
       quat_angle + pivot_step + axle_step}};
  for (const body_case& bc : bodies) {
    EXPECT_LE(frames_distance(got.position[bc.body], want.position[bc.body]), bc.position_tol + sp(bc.body))
        << "body " << bc.body;
    EXPECT_LE(frames_rotation_between(got.quaternion[bc.body], want.quaternion[bc.body]), bc.angle_tol + sa(bc.body))
        << "body " << bc.body;
  }
}
