// Engine, clutch, gearbox and brakes of a bike, one tick at a time (the force step,
// step 11), and the engine speed and torque that the HUD and the engine sound read.
// The clutch torque acts equally and oppositely on the rear wheel and the frame, so a
// wheelie comes out of the same physics as traction.
#include "bike/drivetrain.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/physics_math.h"
#include "game/race.h"

using namespace bike_math;

namespace {

constexpr float two_pi = 6.28318530717958648f;
constexpr float pi = 3.14159265358979324f;
constexpr float rad_to_rpm = 9.5492965855137211f;
constexpr float tick = 1.0f / 128.0f;

bool touching(const wheel_contact& w) { return w.depth > 0.0f; }

bool sliding(const wheel_contact& w) {
  const float* v = w.point_velocity;
  return touching(w) && v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 4.0f;
}

float ratio_of(const bike* b, int gear) {
  return b->model.gear_ratios[gear] * b->model.primary_ratio * b->final_drive;
}

}  // namespace

float bike_get_rpm(const bike* b) { return b->engine_speed * rad_to_rpm; }

float bike_overall_ratio(const bike* b) {
  int gear = b->gear < 0 ? 0 : (b->gear > bike_max_gear ? bike_max_gear : b->gear);
  float r = ratio_of(b, gear);
  // A gear without a ratio is never selected; should one be, first gear drives.
  if (!(r > 0.0f)) r = ratio_of(b, 0);
  return r > 0.0f ? r : 1.0f;
}

float bike_engine_torque(const bike* b) {
  float t = bike_model_torque(&b->model, bike_get_rpm(b), b->controls.throttle);
  if ((b->flags & bike_flag_stop_wheelies_engine) && !touching(b->front_contact) && touching(b->rear_contact) &&
      t > 0.0f) {
    dBodyID frame = b->bodies[bike_body_frame];
    if (frame) {
      float w[3], x[3];
      body_angular_velocity(frame, w);
      body_vector(frame, 1.0f, 0.0f, 0.0f, x);
      if (dot3(w, x) > -1.0f / 32.0f) t = 0.0f;  // the nose is not dropping yet
    }
  }
  return t;
}

void bike_drivetrain_step(bike* b) {
  dJointID rear_axle = b->joints[bike_joint_rear_axle];
  dJointID front_axle = b->joints[bike_joint_front_axle];

  // 1. Automatic shifting, every 32 ticks while the rear suspension carries load and
  // the rear tyre is not spinning.
  if ((b->flags & bike_flag_automatic_shifting) && race_state.tick % 32 == 0 &&
      dJointGetHingeAngle(b->joints[bike_joint_swingarm_pivot]) < -0.01 &&
      (!touching(b->rear_contact) || !sliding(b->rear_contact))) {
    float rpm_w = (float)dJointGetHingeAngleRate(rear_axle) * bike_overall_ratio(b) * rad_to_rpm;
    int gear = b->gear;
    if (rpm_w < b->model.downshift_rpm) gear--;
    else if (rpm_w > b->model.upshift_rpm) gear++;
    if (gear < 0) gear = 0;
    if (gear > bike_max_gear) gear = bike_max_gear;
    while (gear > 0 && !(b->model.gear_ratios[gear] > 0.0f)) gear--;
    b->gear = gear;
  }

  float R = bike_overall_ratio(b);
  float rpm = bike_get_rpm(b);
  // 2. Engine torque.
  float T = bike_engine_torque(b);

  // 3. Clutch wind-up angle.
  float a = (float)dJointGetHingeAngle(rear_axle);
  float d = b->drive_angle - a;
  if (d > pi) d -= two_pi;
  else if (d < -pi) d += two_pi;

  // 4. The automatic clutch opens below its speed.
  float clutch = b->controls.clutch;
  float e = clutch;
  if (rpm <= b->auto_clutch_rpms + 2000.0f) {
    float open = clampf((rpm - b->auto_clutch_rpms) / 2000.0f, 0.0f, 1.0f);
    e = clutch < open ? clutch : open;
  }

  // 5. Clutch torque between engine and rear wheel.
  float w = (float)dJointGetHingeAngleRate(rear_axle);
  float ts = 7500.0f * d + 0.75f * (b->engine_speed - w * R);
  float c = ts < 0.0f ? clutch : e;
  float limit = c * (pi / 4.0f);
  if (d > limit) b->drive_angle = a + limit;
  else if (d < -limit) b->drive_angle = a - limit;
  float tau = ts * c * c;
  if (std::isfinite(tau) && tau != 0.0f) {
    dBodyAddRelTorque(b->bodies[bike_body_rear_wheel], -tau, 0, 0);
    dBodyAddRelTorque(b->bodies[bike_body_frame], tau, 0, 0);
  } else if (!std::isfinite(tau)) {
    tau = 0.0f;
  }

  // 6. Engine.
  float alpha = (T - tau / R) / b->engine_inertia;
  float speed = b->engine_speed + alpha * tick;
  if (std::isfinite(speed)) b->engine_speed = speed;
  float angle = b->drive_angle + b->engine_speed * tick / R;
  if (!std::isfinite(angle)) angle = a;
  // Into -pi..pi in one step, however large (a loop of 2 pi steps never ends once
  // the angle is so large that subtracting 2 pi leaves it unchanged).
  angle = std::remainder(angle, two_pi);
  b->drive_angle = angle;

  // 7. Brakes: velocity motors holding the axles still, up to the braking torque.
  float tf = b->brake_torque * b->controls.front_brake;
  if ((b->flags & bike_flag_front_antilock) && sliding(b->front_contact)) tf = 0.0f;
  if ((b->flags & bike_flag_stop_wheelies_brake) && touching(b->front_contact) && !touching(b->rear_contact))
    tf = 0.0f;
  dJointSetHingeParam(front_axle, dParamVel, 0);
  dJointSetHingeParam(front_axle, dParamFMax, tf);
  float tr = b->rear_brake_torque * b->controls.rear_brake;
  if ((b->flags & bike_flag_rear_antilock) && sliding(b->rear_contact)) tr = 0.0f;
  dJointSetHingeParam(rear_axle, dParamVel, 0);
  dJointSetHingeParam(rear_axle, dParamFMax, tr);
}
