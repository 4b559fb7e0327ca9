// The timing gates of the loaded track: start gates, checkpoints and the lap sequence,
// read by load_track from the track's "timing_gates" file and written back by the
// editor. The race, the robots, the scene, the HUD and the editor read the tables.
#pragma once

constexpr int max_start_gates = 40;
constexpr int max_checkpoints = 256;
constexpr int max_lap_entries = 256;
constexpr int gate_no_section_flag = 100000;
constexpr int line_slots_per_section = 45;

struct start_gate {
  float x, y, z;
  float angle;  // radians, -pi..pi
  int statue;   // index of its start-gate statue
  float fall_angle;
};

struct checkpoint {
  float x, y, z;     // centre
  float dx, dy, dz;  // direction of travel
  float radius;
  int rider_down;
};

extern start_gate start_gates[max_start_gates];
extern int start_gate_count;
extern checkpoint* checkpoints;
extern int checkpoint_count;
// First-lap entries followed by the normal-lap entries.
extern int* lap_sequence;
extern int first_lap_all, normal_lap_all;  // F_all, N_all
extern int first_lap_sections, normal_lap_sections;  // F, N: entries without the flag

// The robots' line store (its records belong to the robot line module): created for
// the track's F + N line sections with every slot empty, freed by free_track.
void line_store_create(int sections);
void line_store_free();

// Reads the timing gates file at path (a full name); tables stay empty when it is
// missing or unusable. Start-gate statues are added through add_statue.
void load_timing_gates(const char* path);
// Writes "@" + track folder + "/timing_gates". 1, or 0 when it can't be opened.
int save_timing_gates();
// The same to any path (data generator, tests).
int write_timing_gates(const char* path);
// Frees the checkpoints and the lap sequence and clears every count.
void free_timing_gates();
