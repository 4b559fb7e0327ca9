// Accessors of the bike record: getters, the clamping control and option setters,
// the edge-triggered shift, gate ticks, laps, lap times and the finished test. Called
// by the control mapping, the race tick, results, HUD, sound, demos, the network
// client, the menus and the robots; the physics modules use the fields directly.
#include "bike/bike.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bike/physics_math.h"
#include "game/race.h"
#include "track/timing_gates.h"

namespace {

// Clamps v to lo..hi; NaN becomes nan_value.
float clamp_input(float v, float lo, float hi, float nan_value) {
  // This test must come first: NaN compares false with both bounds, so without it NaN would fall
  // through and be returned as it is.
  if (v != v) return nan_value;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Option ranges: NaN becomes the lower bound.
float clamp_option(float v, float lo, float hi) { return clamp_input(v, lo, hi, lo); }

// While the crash timer runs, throttle, sit/dab, back-up and lean are forced to 0 and shifts are
// ignored; clutch, brakes and steering still take their input.
bool crashed(const bike* b) { return b->crash_timer > 0; }

// Looks only at bit 0 of v, so 1 and 3 set the flag while 0 and 2 clear it.
void set_flag(bike* b, uint8_t bit, int v) {
  if (v & 1) b->flags = (uint8_t)(b->flags | bit);
  else b->flags = (uint8_t)(b->flags & ~bit);
  // Whatever was changed above, the always bit is set again, so no option setter can leave it
  // cleared.
  b->flags |= bike_flag_always;
}

// The robot personalities that a name can select (rows 1..4 of the robots' table).
const char* const personality_names[5] = {"empty", "heron", "plover", "kestrel", "tester"};

// The lap getters ask this before they use the lap lengths, so a track without gates reports no
// laps and a lap time of 0.
bool track_has_gates() { return checkpoint_count > 0 && lap_sequence != nullptr; }

}  // namespace

// ---- Getters ---------------------------------------------------------------------

int bike_is_down(const bike* b) { return b->down_state != 0 && !b->finished ? 1 : 0; }
float bike_get_clutch(const bike* b) { return b->controls.clutch; }
float bike_get_throttle(const bike* b) { return b->controls.throttle; }
dBodyID bike_get_frame_body(const bike* b) { return b->bodies[bike_body_frame]; }
float bike_get_speed(const bike* b) {
  dBodyID frame = b->bodies[bike_body_frame];
  // The frame handle can be null, and then there is no body to ask for a velocity.
  if (!frame) return 0.0f;
  float v[3];
  bike_math::body_velocity(frame, v);
  return bike_math::len3(v);
}
dBodyID bike_get_rider_body(const bike* b) { return b->bodies[bike_body_rider]; }
int bike_get_gear(const bike* b) { return b->gear; }
const char* bike_get_model_name(const bike* b) { return b->model.name; }
const char* bike_get_plate_number(const bike* b) { return b->plate_text; }
const char* bike_get_rider_body_skin(const bike* b) { return texture_name(b->display.rider_body_texture); }
const char* bike_get_rider_head_skin(const bike* b) { return texture_name(b->display.helmet_texture); }
const char* bike_get_bike_skin(const bike* b) { return texture_name(b->display.bike_texture); }
const char* bike_get_wheels_skin(const bike* b) { return texture_name(b->display.wheels_texture); }
int bike_is_two_stroke(const bike* b) { return b->model.two_stroke; }
int bike_get_next_gate(const bike* b) { return b->next_gate; }

// A result of -1 means either that position i was never recorded or that it was recorded as not
// passed; callers treat both alike.
int bike_get_gate_tick(const bike* b, int i) {
  if (i < 0 || i >= b->gate_ticks.count || !b->gate_ticks.items) return -1;
  return ((const int*)b->gate_ticks.items)[i];
}

// ---- Lap arithmetic -----------------------------------------------------------------

int bike_laps_from_gates(int gates_passed, int first_lap_all, int normal_lap_all) {
  // The second test matters when first_lap_all is 0: a bike that has passed nothing has still
  // completed no lap.
  if (gates_passed < first_lap_all || gates_passed <= 0) return 0;
  // A track without a normal lap only has its first lap to complete.
  if (normal_lap_all <= 0) return 1;
  // With a first lap of 10 entries and normal laps of 8, 9 gates give 0 laps, 10 to 17 give 1, and
  // 18 give (18 - 10) / 8 + 1 = 2.
  return (gates_passed - first_lap_all) / normal_lap_all + 1;
}

int bike_lap_end_position(int n, int first_lap_all, int normal_lap_all) {
  if (n < 1 || first_lap_all < 0) return -1;
  if (n > 1 && normal_lap_all <= 0) return -1;
  // Positions count from 0, hence the - 1. With laps of 10 and 8, lap 1 ends at 9 and lap 3 at 9 +
  // 2 * 8 = 25. The 64-bit arithmetic keeps a large n from overflowing before the range test.
  int64_t p = (int64_t)first_lap_all - 1 + (int64_t)(n - 1) * (normal_lap_all > 0 ? normal_lap_all : 0);
  // The upper bound is the one bike_set_gate_tick applies, so a position rejected here could never
  // hold a tick.
  if (p < 0 || p >= bike_max_gate_positions) return -1;
  return (int)p;
}

int bike_get_laps_completed(const bike* b) {
  if (!track_has_gates()) return 0;
  return bike_laps_from_gates(b->next_gate, first_lap_all, normal_lap_all);
}

float bike_get_lap_time(const bike* b, int n) {
  if (!track_has_gates()) return 0.0f;
  int done = bike_get_laps_completed(b);
  // A negative n asks for the latest completed lap. Lap 0 and laps not yet completed give 0 rather
  // than a partial time.
  if (n < 0) n = done;
  if (n <= 0 || n > done) return 0.0f;
  int end_position = bike_lap_end_position(n, first_lap_all, normal_lap_all);
  if (end_position < 0) return 0.0f;
  int end = bike_get_gate_tick(b, end_position);
  int start;
  if (n == 1) {
    // Lap 1 is timed from the start of the race, later laps from the tick at which the previous
    // lap ended.
    start = race_state.start_tick;
  } else {
    int start_position = bike_lap_end_position(n - 1, first_lap_all, normal_lap_all);
    start = start_position < 0 ? -1 : bike_get_gate_tick(b, start_position);
  }
  // Either end may lack a recorded tick. Otherwise ticks are 1/128 s each, so a start of 1280 and
  // an end of 5120 give 30 seconds.
  if (end == -1 || start == -1) return 0.0f;
  return (float)(end - start) * (1.0f / 128.0f);
}

// Decides whether this bike has crossed a lap line at or after the moment the leader completed the
// final lap. The result is latched in finished, so later calls return at once until
// bike_reset_progress moves the bike back or bike_reset clears it.
int bike_check_finished(bike* b) {
  if (b->finished) return 1;
  if (race_state.order_count <= 0) return 0;
  int leader_slot = race_state.order_table[0].slot;
  if (leader_slot < 0 || leader_slot >= max_riders) return 0;
  const bike* leader = rider_slots[leader_slot];
  if (!leader) return 0;
  int f = first_lap_all, n = normal_lap_all;
  int laps = race_state.final_lap;
  // Same formula as bike_lap_end_position: with laps of 10 and 8 and a final lap of 3, the leader
  // finishes at position 10 + 8 * 2 - 1 = 25.
  int64_t finish = laps == 0 ? 0 : (int64_t)f + (int64_t)n * (laps - 1) - 1;
  if (finish < 0) finish = 0;
  if (leader->next_gate <= finish) return 0;  // also covers an undecided final lap
  int leader_tick = bike_get_gate_tick(leader, (int)finish);
  if (leader_tick == -1) return 0;
  int lap_line;
  // Finds the last lap line this bike has passed, or position 0 during its first lap. With laps of
  // 10 and 8 and 20 gates passed, it is 10 + 8 * 1 - 1 = 17.
  if (b->next_gate < f) lap_line = 0;
  else if (n <= 0) lap_line = f - 1;
  else lap_line = f + n * ((b->next_gate - f) / n) - 1;
  int tick = bike_get_gate_tick(b, lap_line);
  // Equal ticks count as finished, which is how the leader itself passes. A lapped bike stays
  // unfinished until it next crosses a lap line, because its previous crossing is older than
  // leader_tick.
  if (tick == -1 || tick < leader_tick) return 0;
  b->finished = 1;
  return 1;
}

// ---- Control setters ------------------------------------------------------------------

void bike_set_throttle(bike* b, float v) {
  b->controls.throttle = crashed(b) ? 0.0f : clamp_input(v, 0.0f, 1.0f, 0.0f);
}
void bike_set_clutch(bike* b, float v) { b->controls.clutch = clamp_input(v, 0.0f, 1.0f, 0.0f); }
void bike_set_front_brake(bike* b, float v) { b->controls.front_brake = clamp_input(v, 0.0f, 1.0f, 0.0f); }
void bike_set_rear_brake(bike* b, float v) { b->controls.rear_brake = clamp_input(v, 0.0f, 1.0f, 0.0f); }
void bike_set_steer(bike* b, float v) { b->controls.steer = clamp_input(v, -1.0f, 1.0f, 0.0f); }
void bike_set_sit_dab(bike* b, float v) {
  b->controls.sit_dab = crashed(b) ? 0.0f : clamp_input(v, 0.0f, 1.0f, 0.0f);
}
void bike_set_back_up(bike* b, float v) {
  b->controls.back_up = crashed(b) ? 0.0f : clamp_input(v, 0.0f, 1.0f, 0.0f);
}
void bike_set_lean(bike* b, float v) {
  b->controls.lean = crashed(b) ? 0.0f : clamp_input(v, -1.0f, 1.0f, 0.0f);
}

void bike_set_shift(bike* b, int s) {
  // Holding the input changes gear once only; it has to change, normally back to 0, before the
  // same shift works again. Input during a crash is not stored, so a shift still held afterwards
  // takes effect then.
  if (crashed(b) || s == b->last_shift || s < -1 || s > 1) return;
  b->last_shift = s;
  int gear = b->gear + s;
  if (gear < 0) gear = 0;
  // The loop below then steps down past gears whose ratio is not above zero, so shifting up into a
  // gear the model lacks ends in the nearest lower usable one, or in gear 0.
  if (gear > bike_max_gear) gear = bike_max_gear;
  while (gear > 0 && !(b->model.gear_ratios[gear] > 0.0f)) gear--;
  b->gear = gear;
}

// ---- Option setters -------------------------------------------------------------------

void bike_set_max_dab_speed_fps(bike* b, float v) { b->max_dab_speed = clamp_option(v, 16.0f, 30.0f); }
void bike_set_direct_steering(bike* b, float v) { b->direct_steering = clamp_option(v, 0.0f, 1.0f); }
void bike_set_slow_damping_speed(bike* b, float v) { b->slow_damping_speed = clamp_option(v, 0.0f, 100.0f); }
void bike_set_slow_damping_factor(bike* b, float v) { b->slow_damping_factor = clamp_option(v, 1.0f, 10.0f); }
void bike_set_landing_damping_falloff(bike* b, float v) { b->land_damping_falloff = clamp_option(v, 0.0f, 1.0f); }
void bike_set_landing_damping_factor(bike* b, float v) { b->land_damping_factor = clamp_option(v, 1.0f, 3.0f); }
void bike_set_auto_clutch_rpms(bike* b, float v) { b->auto_clutch_rpms = clamp_option(v, 0.0f, 5000.0f); }
void bike_set_front_braking_torque(bike* b, float v) { b->brake_torque = clamp_option(v, 0.0f, 500.0f); }
void bike_set_rear_braking_torque(bike* b, float v) { b->rear_brake_torque = clamp_option(v, 0.0f, 500.0f); }
void bike_set_leveling(bike* b, float v) { b->leveling = clamp_option(v, 0.0f, 200.0f); }
void bike_set_max_steering_force(bike* b, float v) { b->max_steering_force = clamp_option(v, 0.0f, 1000.0f); }
void bike_set_roll_damping(bike* b, float v) { b->roll_damping = clamp_option(v, 0.0f, 200.0f); }
void bike_set_roll_limit_angle_rad(bike* b, float v) { b->roll_limit_angle = clamp_option(v, 0.0f, 3.1415927f); }
void bike_set_roll_limit_factor(bike* b, float v) { b->roll_limit_factor = clamp_option(v, 0.0f, 64.0f); }
void bike_set_steering_damping(bike* b, float v) { b->steering_damping = clamp_option(v, 0.0f, 100.0f); }
void bike_set_steering_strength(bike* b, float v) { b->steering_strength = clamp_option(v, 0.0f, 200.0f); }

void bike_set_stop_wheelies(bike* b, int v) {
  // Replaces both wheelie bits together: v = 1 sets only the engine bit, 2 only the brake bit, 3
  // both and 0 neither.
  b->flags = (uint8_t)((b->flags & ~(bike_flag_stop_wheelies_engine | bike_flag_stop_wheelies_brake)) |
                       ((v & 3) << 1) | bike_flag_always);
}
void bike_set_front_brake_antilock(bike* b, int v) { set_flag(b, bike_flag_front_antilock, v); }
void bike_set_rear_brake_antilock(bike* b, int v) { set_flag(b, bike_flag_rear_antilock, v); }
void bike_set_automatic_shifting(bike* b, int v) { set_flag(b, bike_flag_automatic_shifting, v); }
void bike_set_dab_when_stopped(bike* b, int v) { set_flag(b, bike_flag_dab_when_stopped, v); }
void bike_set_arcade_physics(bike* b, int v) { set_flag(b, bike_flag_arcade_physics, v); }

// ---- Progress -------------------------------------------------------------------------

void bike_set_gate_tick(bike* b, int i, int tick) {
  if (i < 0 || i >= bike_max_gate_positions) return;
  growable_array* a = &b->gate_ticks;
  a->element_size = (int)sizeof(int);
  // Fills any skipped positions with -1. Writing position 20 into an empty array of capacity 16
  // doubles the capacity to 32 and marks 0 to 19 as not passed.
  while (a->count < i + 1) {
    if (a->count >= a->capacity) {
      int capacity = a->capacity > 0 ? a->capacity * 2 : bike_array_first_capacity;
      void* items = realloc(a->items, (size_t)capacity * sizeof(int));
      if (!items) break;  // growth stops; the position stays unrecorded
      a->items = items;
      a->capacity = capacity;
    }
    ((int*)a->items)[a->count++] = -1;
  }
  // If growth stopped early, i is still outside the array and the write must be skipped.
  if (i < a->count) ((int*)a->items)[i] = tick;
}

void bike_reset_progress(bike* b, int i) {
  if (i < 0) i = 0;
  // Has to compare with the old next_gate, so it comes before the assignment below.
  if (i < b->next_gate) b->finished = 0;
  // Keeps the ticks of positions 0 to i - 1 and the allocated memory; cut positions read as -1
  // again.
  if (i < b->gate_ticks.count) b->gate_ticks.count = i;
  b->next_gate = i;
  b->down_state = 0;
}

void bike_set_personality(bike* b, const char* name) {
  // Starts at 1, so the name in row 0 cannot be selected and is reported as not found.
  for (int i = 1; i < 5; i++) {
    if (name && strcmp(name, personality_names[i]) == 0) {
      b->personality = i;
      return;
    }
  }
  log_printf("auto pilot personality '%s' not found\n", name ? name : "(null)");
  b->personality = 1;
}

void bike_set_plate_text(bike* b, const char* text) {
  // Clearing the whole field first supplies the terminating zero, since the copy below never
  // reaches the last byte.
  memset(b->plate_text, 0, sizeof b->plate_text);
  if (!text) return;
  size_t n = strnlen(text, sizeof b->plate_text - 1);
  memcpy(b->plate_text, text, n);
}
