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

bike* frames_bike_make(const char* model_name) {
  frames_world_open();
  bike* b = bike_fixture_make(model_name);
  const bike_model& m = b->model;
  const float* centres[bike_body_count] = {m.frame_centre,       m.front_wheel_centre, m.rear_wheel_centre,
                                           m.upper_fork_centre,  m.lower_fork_centre,  m.swingarm_centre,
                                           m.rider_centre};
  for (int i = 0; i < bike_body_count; i++) {
    dBodyID body = dBodyCreate(physics_world);
    dMass mass;
    dMassSetSphereTotal(&mass, 1.0, 0.5);
    dBodySetMass(body, &mass);
    dBodySetPosition(body, centres[i][0], centres[i][1], centres[i][2]);
    b->bodies[i] = body;
  }
  dBodySetFiniteRotationMode(b->bodies[bike_body_front_wheel], 1);
  dBodySetFiniteRotationMode(b->bodies[bike_body_rear_wheel], 1);
  dBodyID* bd = b->bodies;
  dReal fork[3], a[3];
  for (int i = 0; i < 3; i++) fork[i] = (dReal)m.upper_fork_centre[i] - m.lower_fork_centre[i];

  dJointID j = dJointCreateHinge(physics_world, nullptr);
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
  dJointSetSliderParam(j, dParamLoStop, -m.fork_travel);
  dJointSetSliderParam(j, dParamHiStop, 0);
  b->joints[bike_joint_fork_slider] = j;

  j = dJointCreateHinge(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_swingarm], bd[bike_body_frame]);
  centre(m.swingarm_pivot, a);
  dJointSetHingeAnchor(j, a[0], a[1], a[2]);
  dJointSetHingeAxis(j, 1, 0, 0);
  dJointSetHingeParam(j, dParamBounce, 0);
  dJointSetHingeParam(j, dParamLoStop, -m.swingarm_travel);
  dJointSetHingeParam(j, dParamHiStop, 0);
  b->joints[bike_joint_swingarm_pivot] = j;

  j = dJointCreateHinge2(physics_world, nullptr);
  dJointAttach(j, bd[bike_body_rider], bd[bike_body_frame]);
  dJointSetHinge2Anchor(j, 0, m.rider_centre[1], -50);
  dVector3 axis1 = {0, 1, 1}, axis2 = {1, 0, 0};
  dJointSetHinge2Axes(j, axis1, axis2);
  dJointSetHinge2Param(j, dParamLoStop, 0);
  dJointSetHinge2Param(j, dParamHiStop, 0);
  b->joints[bike_joint_rider_mount] = j;

  for (int i = 0; i < bike_joint_count; i++) dJointSetFeedback(b->joints[i], &b->joint_feedback[i]);
  for (int i = 0; i < bike_body_count; i++) {
    const dReal* p = dBodyGetPosition(b->bodies[i]);
    for (int k = 0; k < 3; k++) b->cached_positions[i][k] = (float)p[k];
  }
  return b;
}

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
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, axis[0], axis[1], axis[2], angle);
  dMultiply0_333(out, dBodyGetRotation(parent), turn);
}

// Puts body at the world point of parent's body point (v - parent's rest centre),
// v given in rest coordinates, with the rotation R.
void put(dBodyID body, dBodyID parent, const float parent_rest[3], const dReal v[3], const dMatrix3 R) {
  dVector3 at;
  dBodyGetRelPointPos(parent, v[0] - parent_rest[0], v[1] - parent_rest[1], v[2] - parent_rest[2], at);
  dBodySetPosition(body, at[0], at[1], at[2]);
  dBodySetRotation(body, R);
}

}  // namespace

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
  for (int i = 0; i < 3; i++) v[i] = m.lower_fork_centre[i] - p.slide * fork[i] / len;
  put(bd[bike_body_lower_fork], bd[bike_body_upper_fork], m.upper_fork_centre, v, R);

  // The swingarm: its centre turned about the pivot.
  child_rotation(bd[bike_body_frame], x, p.pivot, R);
  dMatrix3 turn;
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

  dRFromAxisAndAngle(R, p.rider_axis[0], p.rider_axis[1], p.rider_axis[2], p.rider_angle);
  dBodySetPosition(bd[bike_body_rider], p.frame_position[0] + p.rider_offset[0],
                   p.frame_position[1] + p.rider_offset[1], p.frame_position[2] + p.rider_offset[2]);
  dBodySetRotation(bd[bike_body_rider], R);
  for (dBodyID body : b->bodies) {
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
  }
}
