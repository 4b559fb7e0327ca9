// The timing gates of the loaded track: start gates, checkpoints and the lap sequence,
// read by load_track from the track's "timing_gates" file and written back by the
// editor. The race, the robots, the scene, the HUD and the editor read the tables.
#pragma once

constexpr int max_start_gates = 40;
constexpr int max_checkpoints = 256;
constexpr int max_lap_entries = 256;
constexpr int gate_no_section_flag = 100000;
constexpr int line_slots_per_section = 45;

// A start gate is a plate hinged at its foot on the gate point, just in front of the
// front wheel of the bike on its spot. Raised (fall angle 1) it stands upright across
// the lane; at the start it falls forwards, away from the riders, and lies flat on the
// ground in front of them (fall angle 0), so they ride over it. Only a bike on the far
// side, where the plate falls to, holds it up: a rider pushing against it from his
// spot is pushed back by the contact and never keeps it standing.
struct start_gate {
  float x, y, z;
  float angle;  // radians, -pi..pi; the riders stand on the (sin, cos) side of the hinge
  int statue;   // index of its start-gate statue (the hinge)
  float fall_angle;
  int far_hit_tick;  // race tick of the last hit by a bike beyond the hinge, -1 none
};

// Raised, the plate stands this far past flat (radians, about the hinge).
constexpr float start_gate_raised_angle = 1.57079632679f;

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
// The start gate whose statue is statue_index, or -1.
int start_gate_of_statue(int statue_index);
// A rider hit start gate g's statue in this tick with its frame at frame_pos: notes the
// hit in far_hit_tick when the frame is beyond the hinge (the side the gate falls to).
void start_gate_note_hit(int g, const float frame_pos[3], int tick);
// Where a race puts the rider of start gate g in row `row` (0 the first, just behind
// the gate; each further row 10 ft back), facing the way the gate faces.
void start_gate_spot(const start_gate* g, float row, float* x, float* z, float* heading);
// Frees the checkpoints and the lap sequence and clears every count.
void free_timing_gates();
