// The race globals and the race control entry points: rider slots, gate assignments,
// the race clock and order, restart and the race tick. The main loop and start-up
// drive them; menus, HUD, results, demos and the robots read them.
#pragma once

struct bike;
struct engine_sound;

constexpr int max_riders = 40;

// Gate assignment values.
enum gate_value {
  gate_empty = 0,          // or the next rider of a demo being played
  gate_human = 1,
  gate_robot = 2,
  gate_robot_125 = 3,      // robot on a two-stroke bike
  gate_robot_250 = 4,      // robot on a four-stroke bike
  gate_network = 5,
  gate_series_robot = 1000 // + plate number
};

// Slot kinds.
enum slot_kinds { slot_local = 0, slot_outside = 1, slot_robot = 2 };

extern bike* rider_slots[max_riders];
extern int slot_kind[max_riders];          // 0 local player, 1 driven from outside, 2 robot
extern int gate_assignments[max_riders];
extern int online_gate_assignments[max_riders];  // the server's copy; marks an online race
extern engine_sound* slot_engine_sounds[max_riders];
// 1 when this tick's demo frame of the slot was read, else 0.
extern float playback_present[max_riders];

struct order_entry {
  int slot;
  int gates;  // gate positions passed
  int tick;   // tick of the last gate passed
};

constexpr int race_undecided_lap = 1000000;
constexpr int race_start_mark = 640;            // 5 s
constexpr int time_trial_start_tick = 38400;    // 300 s

struct race_state_t {
  int tick;
  int start_mark = race_start_mark;
  int start_tick = 1792;
  int time_limit;  // ticks, 0 = laps only
  int laps;
  int halfway_lap = race_undecided_lap;  // race_undecided_lap until decided
  int final_lap = race_undecided_lap;
  order_entry order_table[max_riders];
  int order_count;
  int finished;
  int time_trial;
  order_entry final_order[max_riders];  // the classification with penalties
  int final_count;
  int best_lap;  // time trial, ticks, 0 = none
  int last_lap;  // time trial, ticks
};
extern race_state_t race_state;

// The local rider's false-start hold and the start position it is measured from.
struct false_start_hold_t {
  int ticks;
  float start[3];
};
extern false_start_hold_t false_start_hold;

// Starts a race (assignments: gate_assignments, the online copy, or none for a time trial).
void restart_race(const int* assignments, int from_demo, int record_demo, int time_limit,
                  int laps, int robot_skill);
void race_tick();
void reset_time_trial();


// The time-trial steps of one race tick (after the demo frames): the ghost's and the
// player's laps completed before this tick are given.
void time_trial_tick(int player_laps_before, int ghost_laps_before);
// Puts a bike in its rest pose at (x, z) facing heading and raises it from the
// terrain sample under it in steps of 0.25 ft until it touches nothing; gives up
// above the terrain's highest point plus a margin. 1 when it stands clear.
int race_place_bike(bike* b, float x, float z, float heading);
// Frees a slot's engine sound output and its bike; the slot becomes kind 1.
void race_free_slot(int slot);
// Sets up the slot's engine sound for its new bike (the record is made on first use).
void race_start_engine_sound(int slot, bike* b, const char* skin);
// The roster order of the last restart (80 roster rows).
extern int roster_order[80];
