// Headless physics scenarios: bikes of a chosen model on a flat, sloped or generated
// terrain built in memory (or on a loaded track), driven by a scripted control
// sequence, stepped through the same contacts, world step and force step as the race
// tick, and measured tick by tick. The bike_scenario tool and the physics tests run
// through this module; the game itself never calls it.
#pragma once

#include <string>
#include <vector>

struct bike;

// The controls a script holds from a tick on (shift is an input level: the bike
// shifts once when it changes to -1 or +1).
struct scenario_controls {
  float throttle = 0, clutch = 1, front_brake = 0, rear_brake = 0;
  float steer = 0, lean = 0, sit_dab = 0, back_up = 0;
  int shift = 0;
};

// One line of figures of one bike after one tick.
struct scenario_sample {
  int tick, bike;
  float speed;          // ft/s of the frame
  float forward_speed;  // ft/s along the frame's forward axis
  float rpm;
  int gear;
  float lean;           // radians, 0 upright
  float fork;           // fork compression, ft (0 fully extended)
  float shock;          // swingarm compression, radians
  float steer_angle;    // steering hinge angle, radians (positive turns left)
  int front, rear;      // 1 while that tyre touches
  float front_depth, rear_depth;
  int crash_timer;
  int rider_attached;   // 0 while the rider is thrown off
  float x, y, z;        // frame position
};

enum scenario_ground { scenario_flat, scenario_slope, scenario_bumps };

// Starts a scenario: the physics world (made here when start-up has not), an empty
// race clock and bikes without display data. 1 on success.
int scenario_begin();
// ODE solver messages (LCP failures) since scenario_begin; each is also logged.
int scenario_solver_messages();
// Frees the bikes and the terrain, and the world when scenario_begin made it.
void scenario_end();
// An in-memory terrain of 2^(n+1)+1 samples per side at the given spacing: flat at
// height 0, a slope rising `grade` ft per ft along -z, or rolling bumps of amplitude
// `grade` ft (alternating diagonals make every case a mesh of real triangles).
void scenario_terrain(scenario_ground kind, float grade, int n = 7, float spacing = 2.0f);
// The first collision shape file of the bike model that the search roots cannot open
// (without the game data a bike would have no wheels to stand on); null when all open.
const char* scenario_missing_data(const char* model);
// Loads an installed track from the search roots (its statues too). 1 on success.
int scenario_load_track(const char* folder);
// Where the race puts the rider of start gate `gate` (0-based) of the loaded track, in
// the first row behind it, facing the way the gate faces. 0 when there is no such gate.
int scenario_gate_spot(int gate, float* x, float* z, float* heading);
// The centre of the scenario terrain (x, z) where bikes are put by default.
void scenario_centre(float* x, float* z);

// A new bike of the model standing at (x, z) facing heading (radians about y, 0 faces
// -z), lifted by drop ft above its resting height; upside_down turns it over first
// (then drop is the height of its lowest point).
bike* scenario_add_bike(const char* model, float x, float z, float heading, float drop, int upside_down = 0);
// Moves a bike up in steps of 0.25 ft until nothing of it touches the ground.
void scenario_settle_clear(bike* b);
const std::vector<bike*>& scenario_bikes();
// Gives a bike a forward speed (ft/s) along its heading: every body moves with it and
// the wheels roll.
void scenario_set_speed(bike* b, float speed);

// Writes the controls into the bike through its setters.
void scenario_apply(bike* b, const scenario_controls& c);
// One race tick of physics for every bike: contacts, world step, force steps.
// 0 when the world step failed.
int scenario_tick();
scenario_sample scenario_measure(const bike* b, int index);

// CSV of the samples.
std::string scenario_csv_header();
std::string scenario_csv_row(const scenario_sample& s);

// The full state of every body of every bike (positions, rotations, velocities) as
// bytes, to show that two runs are identical.
std::string scenario_state_bytes();

// A control script: controls from a tick on, in tick order.
struct scenario_script_entry {
  int tick;
  scenario_controls controls;
};
// Parses "TICK:key=value,key=value" onto the controls in force at that tick; keys
// throttle, clutch, front, rear, brakes, steer, lean, sit, backup, shift. 0 on a bad
// entry.
int scenario_script_add(std::vector<scenario_script_entry>& script, const char* text);
// The controls in force at tick.
scenario_controls scenario_script_at(const std::vector<scenario_script_entry>& script, int tick);

// Microseconds per bike-tick of `ticks` ticks with `count` bikes riding on the loaded
// track (riders at the start gates, from gate 0, at full throttle with automatic
// shifting).
double scenario_benchmark(const char* model, int count, int ticks);
