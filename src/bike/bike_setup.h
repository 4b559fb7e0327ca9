// Bike setup: the player-tunable part of a bike (final drive, fork and shock, the
// rider's springs and damping, the rider's mass split, handling options and riding
// assists), the default setup every new bike gets, the push of the player's settings
// into the local bike, and the unit conversions the "Suspension and Gearing" menu shows.
#pragma once

struct bike;
struct bike_model;

// Setup setters (values as the menus pass them, see each comment).
// final_drive = max(rear + b, 3) / max(countershaft + a, 3) over the stock sprockets.
void bike_set_sprockets(bike* bk, float a, float b);
// Damping factors 0..2 of the model's values; spring, preload and oil level 0..1 over
// the model's ranges.
void bike_set_fork_setup(bike* bk, float compression, float rebound, float spring, float preload,
                         float oil_level);
void bike_set_shock_setup(bike* bk, float compression, float rebound, float spring, float preload);
void bike_set_rider_springs(bike* bk, float vertical, float fore_aft);   // 0..1 each
void bike_set_rider_damping(bike* bk, float vertical, float fore_aft);   // 0..1 each
// Share x of the rider's mass in the rider body, the rest in the frame box. Needs the
// bodies; without them it does nothing.
void bike_set_rider_mass_distribution(bike* bk, float x);

// Model unit functions: value 0..1 (clamped) to the unit the menu shows.
float bike_model_fork_spring_kgmm(const bike_model* m, float v);    // "%.3f kg/mm"
float bike_model_fork_preload_mm(const bike_model* m, float v);     // "%.2f mm"
float bike_model_fork_oil_level_mm(const bike_model* m, float v);   // "%.2f mm"
float bike_model_shock_spring_kgmm(const bike_model* m, float v);   // "%.2f kg/mm"
float bike_model_shock_preload_mm(const bike_model* m, float v);    // "%.2f mm"
float bike_model_countershaft_teeth(const bike_model* m);           // "%.2f teeth" + setting
float bike_model_rear_sprocket_teeth(const bike_model* m);          // "%.2f teeth" + setting

// The fixed default setup of every new bike (bike_create, after the bodies exist).
void bike_setup_defaults(bike* bk);
// Pushes the player's settings into the bike (race restart, setup menus).
void bike_apply_setup(bike* bk);

// Unit conversions of the settings, shared with the menus.
constexpr double setup_degrees_to_radians = 0.017453292519943295;
inline float setup_mph_to_fps(double mph) { return (float)(mph * 22.0 / 15.0); }
