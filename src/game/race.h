// The race globals and the race control entry points: rider slots, gate assignments,
// the race clock and order, restart and the race tick. The main loop and start-up
// drive them; menus, HUD and results read them.
#pragma once

struct bike;
struct engine_sound;

constexpr int max_riders = 40;

extern bike* rider_slots[max_riders];
extern int slot_kind[max_riders];          // 0 local player, 1 driven from outside, 2 robot
extern int gate_assignments[max_riders];
extern engine_sound* slot_engine_sounds[max_riders];

struct order_entry {
  int slot;
  int gates;  // gate positions passed
  int tick;   // tick of the last gate passed
};

struct race_state_t {
  int tick;
  int start_mark;
  int start_tick;
  int time_limit;
  int laps;
  int halfway_lap;
  int final_lap;
  order_entry order_table[max_riders];
  int order_count;
  int finished;
  int time_trial;
};
extern race_state_t race_state;

// Starts a race (assignments: gate_assignments, the online copy, or none for a time trial).
void restart_race(const int* assignments, int from_demo, int record_demo, int time_limit,
                  int laps, int robot_skill);
void race_tick();
void reset_time_trial();
