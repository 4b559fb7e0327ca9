// The robots' line store: for each of the F first-lap and N normal-lap line sections of
// the current track, 45 slots of recorded lines (points every 32 ticks with the
// recording rider's section times and the robots' run statistics), the per-track
// "ct03" lines files that keep them between runs, the slot score and eviction choice,
// and the ground-plane side test. The timing-gate reader creates the store, the race
// restart saves, clears and reloads it, the gate progress fills it and the robot driver
// and the fallen-bike steering read it.
#pragma once

#include "robots/lines.h"

struct stream;

constexpr int line_slot_count = 45;          // slots per section
constexpr int line_empty_time = 1000000;     // time_a, time_b, best_a, best_b of an empty slot
constexpr int line_failure_penalty = 640;    // P: 5 s in ticks
// Caps on what a lines file may claim (outside input).
constexpr int line_max_points = 65536;       // points of one line (a section of over 4.5 h)
constexpr int line_max_file_lines = 1000000; // lines listed for one section
constexpr int line_max_sections = 1024;      // F + N of any track (256 lap entries)

// One sample of a recorded line. speed has its sign bit set when neither wheel touched
// the ground (the magnitude is still the speed).
struct line_point {
  float x, y, z;  // ft, frame position
  float speed;    // ft/s, negative = airborne
  float lean;     // radians, 0 upright
};

struct line_slot {
  line_point* points;  // owned, point_count entries
  int point_count;     // 0: the slot is free
  int time_a;          // ticks of the recording rider over the section
  int time_b;          // ticks over the section and the next
  int runs;            // robot runs that completed the line and the next section
  int best_a, best_b;
  int sum_a, sum_b;
  int failures;
  int picked_tick;     // race tick a robot last picked this line (kept by clears)
  int line_id;         // unique while the program runs, never 0 for a line
};

// The store: line_store_section_count * 45 slots, section by section; null when the
// track has no store (F or N is 0).
extern line_slot* line_store;
extern int line_store_section_count;  // F + N while the store exists, else 0
extern int line_id_counter;           // last id given; reset when a store is made
// line_routes[type][k]: the id of the slot the cheapest route of skill type 0..2 uses
// in stored section k, 0 for none. Null without a store.
extern int* line_routes[3];

// Made by the timing-gate reader for F + N sections (first_lap_sections and
// normal_lap_sections of the timing gates), every slot empty; freed with the track.
void line_store_create(int sections);
void line_store_free();

// Stored index of section number s: s when s < F, else F + ((s - F) mod N). -1 when
// there is no store or s is negative.
int line_section_wrap(int s);
// The 45 slots of stored section k (0..F+N-1), or null.
line_slot* line_store_slots(int k);
// The 45 slots of section number s, wrapped; null without a store.
line_slot* line_section_slots(int s);

// Releases the points and sets every field but picked_tick to its empty value.
void line_slot_clear(line_slot* slot);
// Replacement score in ticks (lower is better); a free slot scores 1250000.
int lines_slot_score(const line_slot* slot);
// Slot 0..44 of stored section k to replace, or -1 when no slot holds a line.
int lines_pick_eviction_slot(int k);
// 1 when c and d (x, z used) lie on opposite sides of the line through a and b; a
// point on the line counts with the non-negative side.
int straddles_line_xz(const float* a, const float* b, const float* c, const float* d);
// The same for two line points.
int straddles_points_xz(const line_point* a, const line_point* b, const line_point* c,
                        const line_point* d);

// Reads one line record at the stream's position into the slot, or reads past it when
// slot is null. 1 when a whole line was read (and stored), 0 when the record did not
// scan (the slot is left empty) or was rejected.
int lines_read_slot(stream* s, line_slot* slot);
// Reads a ct03 file into the (cleared) store; 1 when the header matched the store.
int lines_read_stream(stream* s);
// Writes the store in ct03 text; 1 when every write succeeded.
int lines_write_stream(stream* s);
// Writes the store to a full file name through a temporary file renamed over it;
// 1 on success, else 0 with a log line. Ignores learn_flag (the data generator and
// tests use it; lines_save is the game's gated entry).
int lines_write_file(const char* name);

// Skill file names, "lines_novice", "lines_amateur", "lines_expert"; null outside 0..2.
const char* lines_file_name(int skill);
