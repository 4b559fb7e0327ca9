// Demo files: a text header naming the race, its track and its riders, then one packed
// rider state frame per recorded rider per tick. Recording runs from a race restart
// (or each time-trial lap) to demo_record_stop; playback is opened by the restart and
// read by the race tick; the main loop seeks. Start-up, the restart, the race tick,
// the console and the Playback Race screen call these.
#pragma once

#include <cstdint>

struct stream;

constexpr int demo_max_riders = 40;
constexpr int demo_line_size = 1024;  // the longest header line read
constexpr int demo_default_start_tick = 1792;

struct demo_rider {
  const char* model;   // interned
  char plate[4];       // at most 3 characters
  const char* body;    // interned skins, null when absent
  const char* helmet;
  const char* bike;
  const char* wheels;
};

struct demo_state_t {
  stream* recording;      // null when not recording
  stream* playback;       // null when not playing
  int riders;             // demo riders of the playback header
  int version;            // 4 or 5
  const char* track;      // interned track folder of the playback header, null for none
  unsigned first_frame;   // byte offset of the first frame
};
extern demo_state_t demo_state;
extern demo_rider demo_riders[demo_max_riders];
// The name the next finished recording is renamed to ("" for none); set it with
// demo_set_name.
extern char demo_name[1024];

// Frame bytes by version: 26 for 4, 39 for 5, 0 for anything else.
int demo_frame_size(int version);

// Opens the recording for the current race and writes the header.
void demo_record_start();
// Appends this tick's frames and flushes.
void demo_record_frame();
// Closes the recording and applies demo_name.
void demo_record_stop();

// 1 when a demo was opened and its header read; the race clock gets its start tick,
// time limit and laps.
int demo_playback_open();
// Closes the playback stream and forgets the demo riders.
void demo_playback_close();
// The track folder named in the header of the demo opened last ("" for none).
const char* demo_playback_track();
// Reads one tick of frames: each kind-1 slot with a bike takes the next demo rider's
// frame, demo riders left without a slot are read past.
void demo_read_frames();
// Moves playback by whole seconds (only pure playback).
void demo_seek(int seconds);

// The name the console sets: 1 when accepted; a name with "/" or "\" or one that
// starts with "." is refused with a console message. An empty name clears it.
int demo_set_name(const char* name);

// Header parsing and writing on their own (tests, tools): reads a header from s into
// the rider table; 1 on success with *riders, *version and the race values.
struct demo_header {
  int version, riders, time_limit, laps, start_tick, fields;
  char track[256];
};
int demo_read_header(stream* s, demo_header* h, demo_rider* riders);
// One header text field with "|", CR and LF removed (the riders' names and skins may
// come from other machines).
void demo_clean_field(char* out, int size, const char* text);
