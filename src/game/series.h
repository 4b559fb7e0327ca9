// Points series: the list of series read from ".series" files at start-up, their
// standings kept in "<file>_standings", and the recording of a finished event.
// Start-up calls load_series; the race restart, the results and shutdown call
// series_update_standings; the Points Series screens read series_list and set the
// current series and event when they start an event; the HUD shows the event name.
#pragma once

struct stream;

constexpr int series_max_robots = 39;
constexpr int series_table_size = 40;   // points tables and per-rider tables
constexpr int series_max_events = 1000;  // longer files are refused
constexpr int series_max_plate = 999;    // robot numbers are plates of at most 3 digits
constexpr int series_max_minutes = 1000;  // an event's time limit stays far from overflowing ticks
constexpr int series_max_laps = 1000;

struct series_event {
  const char* name;  // interned
  int track;         // index into track_list
  int minutes;
  int laps;
  int moto_points[series_table_size];   // points for finishing positions 1..40
  int round_points[series_table_size];  // points for round ranks 1..40; all 0: no round end
  int results[series_table_size];       // per rider, 0-based position; robot_count = unclassified
  int round_ranks[series_table_size];   // per rider, 0-based rank in the round it ends
};

struct points_series {
  const char* name;            // interned
  char* standings_file;        // "@" + file name + "_standings", owned
  int event_count;
  series_event* events;        // event_count records, owned
  int events_done;
  int robot_skill;             // 0 Novice, 1 Amateur, 2 Expert
  int robot_count;             // R, 0..39; the player is rider R
  int robot_numbers[series_max_robots];
};

struct series_list_t {
  points_series* items;  // owned
  int count;
  int capacity;
  int current_series;  // -1 when no series event is being raced
  int current_event;   // -1 likewise
};
extern series_list_t series_list;

// Builds series_list from every ".series" file; returns 1.
int load_series();
// Records the current event when one is being raced (and clears it); else nothing.
void series_update_standings();
// The name of the series event being raced, null outside a series.
const char* series_current_event_name();

// The pieces of load_series on their own (tests, tools):
// reads a series definition; 1 with *out filled (the caller frees it with
// series_free), 0 when the file is malformed, names a track that is not installed,
// or has a count out of range (nothing to free then).
int series_read(stream* s, const char* file_name, points_series* out);
// reads the standings file of a series (missing file: no events done) and computes
// the round ranks.
void series_read_standings(points_series* p);
// rewrites the standings file through a temporary file; 1 when written whole.
int series_write_standings(const points_series* p);
// the round ranks of the events done.
void series_compute_round_ranks(points_series* p);
// records an event's results from a race order (count entries of slot, gates, tick);
// race_finished selects the rules for the player (see series_update_standings).
struct order_entry;
void series_record_results(points_series* p, int event, const order_entry* order, int count,
                           int race_finished);
void series_free(points_series* p);
// Frees every series and empties the list (tests, reloading).
void series_clear();
