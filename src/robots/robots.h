// The robot riders: the built-in roster of 80 robots that race restarts shuffle and
// hand out, the per-tick robot driver, and the per-tick gate progress and line
// learning of every bike. The race restart and the race tick call them.
#pragma once

struct bike;

constexpr int robot_roster_count = 80;

struct robot_rider {
  const char* plate;
  const char* personality;
  const char* model;
  const char* body_skin;    // null: the model's default
  const char* helmet_skin;
  const char* bike_skin;
  const char* wheels_skin;
};
extern const robot_rider robot_roster[robot_roster_count];

// Writes the controls of a robot's bike for this tick (nothing for personality 0).
void auto_pilot(bike* b);
// Gate progress (at most one gate per call, then update_results) and line learning.
void gates_and_lines_update(bike* b);

// The five personalities (index stored in bike::personality, 0 = not a robot).
constexpr int personality_count = 5;
struct personality_row {
  const char* name;
  int skill_type;          // cost variant of the route choice
  int leading_skill_type;  // used while leading by more than lead_threshold
  float lead_threshold;    // s
  float start_delay_min;   // s after the start tick
  float start_delay_max;
};
extern const personality_row personality_table[personality_count];
// Row 1..4 of a personality name, 0 when unknown.
int personality_find(const char* name);

// The robot's position along its robot_line as a fractional point index.
float robot_line_progress(const bike* b);
// Launch controls s seconds after the robot's start time.
void robot_launch(bike* b, float s);
// The checkpoint index of gate-order position e, -1 without timing gates.
int gate_position_checkpoint(int e);
// Charges a failure to the line the robot noted for section number s (and forgets it).
void lines_charge_failure(bike* b, int s);
