// Bike setup: setters in real units, the default setup, the model unit conversions for
// the setup menu, and bike_apply_setup, which reads the player's settings (the records
// of the settings catalogue, named by their menu labels below) and pushes them into the
// local player's bike. Called by bike_create, race restart and the setup menus.
#include "bike/bike_setup.h"

#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "game/settings.h"

// Set by the network client when the server's rules forbid arcade physics.
extern int client_arcade_not_allowed;

namespace {

float clamp01(float v) {
  if (!(v >= 0.0f)) return 0.0f;  // NaN too
  return v > 1.0f ? 1.0f : v;
}

float clamp02(float v) {
  if (!(v >= 0.0f)) return 0.0f;
  return v > 2.0f ? 2.0f : v;
}

float lerp_range(const float range[2], float v) { return range[0] + clamp01(v) * (range[1] - range[0]); }

float finite_or_zero(float v) { return v == v && v - v == 0.0f ? v : 0.0f; }

float teeth(float stock, float adjustment) {
  float t = stock + finite_or_zero(adjustment);
  return t < 3.0f ? 3.0f : t;
}

float number(const widget_slider& s) { return (float)s.value; }

}  // namespace

// ---- Setup setters ----------------------------------------------------------------------

void bike_set_sprockets(bike* bk, float a, float b) {
  bk->final_drive = teeth(bk->model.rear_sprocket_teeth, b) / teeth(bk->model.countershaft_teeth, a);
}

void bike_set_fork_setup(bike* bk, float compression, float rebound, float spring, float preload,
                         float oil_level) {
  const bike_model& m = bk->model;
  bk->fork_compression_damping = clamp02(compression) * m.fork_compression_damping;
  bk->fork_rebound_damping = clamp02(rebound) * m.fork_rebound_damping;
  bk->fork_spring_rate = lerp_range(m.fork_spring_range, spring);
  bk->fork_preload = lerp_range(m.fork_preload_range, preload);
  bk->fork_air_gap = lerp_range(m.fork_air_gap_range, oil_level);
}

void bike_set_shock_setup(bike* bk, float compression, float rebound, float spring, float preload) {
  const bike_model& m = bk->model;
  bk->shock_compression_damping = clamp02(compression) * m.shock_compression_damping;
  bk->shock_rebound_damping = clamp02(rebound) * m.shock_rebound_damping;
  bk->shock_spring_rate = lerp_range(m.shock_spring_range, spring);
  bk->shock_preload = lerp_range(m.shock_preload_range, preload);
}

void bike_set_rider_springs(bike* bk, float vertical, float fore_aft) {
  bk->rider_yspring = clamp01(vertical);
  bk->rider_zspring = clamp01(fore_aft);
}

void bike_set_rider_damping(bike* bk, float vertical, float fore_aft) {
  bk->rider_ydamping = clamp01(vertical);
  bk->rider_zdamping = clamp01(fore_aft);
}

void bike_set_rider_mass_distribution(bike* bk, float x) {
  dBodyID frame = bk->bodies[bike_body_frame];
  dBodyID rider = bk->bodies[bike_body_rider];
  if (!frame || !rider) return;
  // ODE refuses a body without mass, and NaN must never reach it: keep both shares
  // positive (the setting itself runs 0.33..0.5).
  if (x != x) x = 1.0f / 3.0f;
  if (x < 0.05f) x = 0.05f;
  if (x > 0.95f) x = 0.95f;
  const bike_model& m = bk->model;
  dMass mass;
  dMassSetBoxTotal(&mass, m.frame_mass + (1.0f - x) * m.rider_mass, m.frame_box[0], m.frame_box[1],
                   m.frame_box[2]);
  dBodySetMass(frame, &mass);
  dMassSetSphereTotal(&mass, x * m.rider_mass, 1.0);
  dBodySetMass(rider, &mass);
}

// ---- Model units ------------------------------------------------------------------------

float bike_model_fork_spring_kgmm(const bike_model* m, float v) {
  return (float)(lerp_range(m->fork_spring_range, v) * 0.0007440819724087572);
}
float bike_model_fork_preload_mm(const bike_model* m, float v) {
  return (float)(lerp_range(m->fork_preload_range, v) * 304.8);
}
float bike_model_fork_oil_level_mm(const bike_model* m, float v) {
  return (float)(lerp_range(m->fork_air_gap_range, v) * 304.8);
}
float bike_model_shock_spring_kgmm(const bike_model* m, float v) {
  return (float)(lerp_range(m->shock_spring_range, v) * 0.0014881639448175144);
}
float bike_model_shock_preload_mm(const bike_model* m, float v) {
  return (float)(lerp_range(m->shock_preload_range, v) * 304.8);
}
float bike_model_countershaft_teeth(const bike_model* m) { return m->countershaft_teeth; }
float bike_model_rear_sprocket_teeth(const bike_model* m) { return m->rear_sprocket_teeth; }

// ---- Defaults and the player's settings ------------------------------------------------------

void bike_setup_defaults(bike* bk) {
  const bike_model& m = bk->model;
  bike_set_sprockets(bk, 0.0f, 0.0f);
  bk->fork_compression_damping = m.fork_compression_damping;
  bk->fork_rebound_damping = m.fork_rebound_damping;
  bk->fork_spring_rate = lerp_range(m.fork_spring_range, 0.5f);
  bk->fork_preload = lerp_range(m.fork_preload_range, 0.5f);
  bk->fork_air_gap = m.fork_air_gap_range[0];
  bk->shock_compression_damping = m.shock_compression_damping;
  bk->shock_rebound_damping = m.shock_rebound_damping;
  bk->shock_spring_rate = lerp_range(m.shock_spring_range, 0.5f);
  bk->shock_preload = lerp_range(m.shock_preload_range, 0.5f);
  bk->rider_yspring = bk->rider_ydamping = bk->rider_zspring = bk->rider_zdamping = 0.5f;

  bk->leveling = 20.0f;
  bk->roll_damping = 60.0f;
  bk->roll_limit_angle = 0.785398185f;
  bk->roll_limit_factor = 10.0f;
  bk->steering_damping = 45.0f;
  bk->steering_strength = 75.0f;
  bk->max_steering_force = 400.0f;
  bk->direct_steering = 1.0f;
  bk->slow_damping_speed = 0.0f;
  bk->slow_damping_factor = 1.0f;
  bk->land_damping_falloff = 0.25f;
  bk->land_damping_factor = 2.0f;
  bk->auto_clutch_rpms = 5000.0f;
  bk->brake_torque = 250.0f;
  bk->rear_brake_torque = 250.0f;
  bk->max_dab_speed = 30.0f;
  // Front-brake wheelie release and front antilock; everything else off.
  bk->flags = bike_flag_always | bike_flag_stop_wheelies_brake | bike_flag_front_antilock;
}

void bike_apply_setup(bike* bk) {
  bike_set_leveling(bk, number(setting_leveling));                        // "Leveling"
  bike_set_roll_damping(bk, number(setting_roll_damping));                // "Roll Damping"
  bike_set_roll_limit_angle_rad(                                          // "Roll Limit Angle"
      bk, (float)(setting_roll_limit_angle.value * setup_degrees_to_radians));
  bike_set_roll_limit_factor(bk, number(setting_roll_limit_factor));      // "Roll Limit Factor"
  bike_set_steering_damping(bk, number(setting_steering_damping));        // "Steering Damping"
  bike_set_steering_strength(bk, number(setting_steering_strength));      // "Steering Strength"
  bike_set_max_steering_force(bk, number(setting_max_steering_force));    // "Max Steering Force"
  bike_set_arcade_physics(bk, client_arcade_not_allowed ? 0 : setting_arcade.index);  // "Arcade Physics"
  bike_set_front_brake_antilock(bk, setting_front_brake.index);           // "Front Brake"
  bike_set_rear_brake_antilock(bk, setting_rear_brake.index);             // "Rear Brake"
  static const int stop_wheelies_modes[3] = {0, 3, 2};                    // No, Yes, Front Only
  int sw = setting_stop_wheelies.index;
  bike_set_stop_wheelies(bk, sw >= 0 && sw < 3 ? stop_wheelies_modes[sw] : 0);  // "Stop Wheelies"
  bike_set_automatic_shifting(bk, setting_auto_shift.index);              // "Automatic Shifting"
  bike_set_dab_when_stopped(bk, setting_auto_dab.index);                  // "Dab When Stopped"
  bike_set_direct_steering(bk, number(setting_direct_steering));          // "Direct Steering"
  bike_set_slow_damping_speed(bk, number(setting_slow_damping_speed));    // "Slow Damping Speed"
  bike_set_slow_damping_factor(bk, number(setting_slow_damping_factor));  // "Slow Damping Factor"
  bike_set_landing_damping_falloff(bk, number(setting_land_damping_falloff));  // "Landing Damping Falloff"
  bike_set_landing_damping_factor(bk, number(setting_land_damping_factor));    // "Landing Damping Factor"
  bike_set_auto_clutch_rpms(bk, number(setting_auto_clutch_rpms));        // "Auto Clutch RPMs"
  bike_set_front_braking_torque(bk, number(setting_brake_torque));        // "Braking Torque (Front)"
  bike_set_rear_braking_torque(bk, number(setting_rear_brake_torque));    // "Braking Torque (Rear)"
  bike_set_max_dab_speed_fps(bk, setup_mph_to_fps(setting_max_dab_speed.value));  // "Max Dab Speed (MPH)"
  bike_set_sprockets(bk, number(setting_front_sprocket_adjustment),       // "Countershaft Sprocket"
                     number(setting_rear_sprocket_adjustment));           // "Rear Sprocket"
  bike_set_fork_setup(bk, (float)(0.01 * setting_fork_compression_adjustment.value + 0.5),
                      (float)(0.01 * setting_fork_rebound_adjustment.value + 0.5),
                      (float)(0.01 * setting_fork_spring_rate_adjustment.value),
                      (float)(0.01 * setting_fork_preload_adjustment.value),
                      (float)(0.01 * setting_fork_oil_level_adjustment.value));
  bike_set_shock_setup(bk, (float)(0.01 * setting_shock_compression_adjustment.value + 0.5),
                       (float)(0.01 * setting_shock_rebound_adjustment.value + 0.5),
                       (float)(0.01 * setting_shock_spring_rate_adjustment.value),
                       (float)(0.01 * setting_shock_preload_adjustment.value));
  bike_set_rider_springs(bk, (float)(0.01 * setting_rider_yspring.value),   // "Rider Vertical Spring"
                         (float)(0.01 * setting_rider_zspring.value));      // "Rider Forward Spring"
  bike_set_rider_damping(bk, (float)(0.01 * setting_rider_ydamping.value),  // "Rider Vertical Damping"
                         (float)(0.01 * setting_rider_zdamping.value));     // "Rider Forward Damping"
  bike_set_rider_mass_distribution(bk, number(setting_rider_mass_distribution));  // "Rider Mass Distribution"
}
