// Engine sound: each rider's engine synthesised from firing pulses into a ring of past
// output, with a 16-tap exhaust-pipe model adding delayed copies back in, written
// 0.1 s ahead of playback into a looping platform sound; the playback rate carries the
// Doppler shift to the listener (the camera), the volume falls off with distance and
// the pan follows the camera's right axis. Race restarts call engine_sound_init for
// every new bike, the main loop calls engine_sound_update once per frame per occupied
// slot, the console's "pipe" command calls pipe_set_taps.
#pragma once

struct bike;
struct sound;
struct stream;

constexpr int engine_ring_size = 32768;
constexpr int engine_pipe_taps = 16;
constexpr int engine_waveform_size = 1024;

struct pipe_model {
  float waveform[engine_waveform_size];  // one firing cycle
  float firings_per_revolution;          // 0.5 four-stroke, 1 two-stroke
  float misfire_low, misfire_high;       // torque range, ft·lbf
  float pulse_closed, pulse_open;        // pulse amplitude, throttle closed / open
  int tap_offsets[engine_pipe_taps];     // 32768 minus the tap's delay in samples
  float tap_gains[engine_pipe_taps];
};

struct engine_sound {
  sound* snd;  // null without audio output
  pipe_model pipe;
  float ring[engine_ring_size];  // past output, index = sample number mod 32768
  float pulse_amplitude;
  float frequency;               // firing frequency, Hz
  float volume_factor;
  int write_position;            // ring index of the next sample to synthesise
  int phase;                     // 24-bit fixed point, one firing cycle = 1 << 24
  int firing_count;
  int misfire;
};

// The default pipe of each engine kind (the "pipe" command's values left out).
struct pipe_defaults {
  float length, second_length, gain;
  int first_tap, last_tap;
};
constexpr pipe_defaults pipe_defaults_four_stroke = {5.0f, 0.9182072f, -0.85f, 0, 15};
constexpr pipe_defaults pipe_defaults_two_stroke = {1.75f, 0.3f, -0.75f, 0, 15};

// Sets a rider's sound up for a new bike (bike may be null: four-stroke defaults);
// skin is the bike skin's file name or null (then the bike's own skin).
void engine_sound_init(engine_sound* record, bike* b, const char* skin);
// Synthesises up to 0.1 s ahead of playback and sets rate, volume and pan; volume is
// the caller's factor, 0..1.
void engine_sound_update(bike* b, engine_sound* record, int slot, float volume);
// Sets taps first..last (clamped to 0..15) of a pipe from its acoustic lengths.
void pipe_set_taps(pipe_model* pipe, float length, float second_length, float gain,
                   int first_tap, int last_tap);

// The steps of engine_sound_init and engine_sound_update on their own, for callers
// that have no bike (tests, the data generator's tuning):
// the built-in pipe model of an engine kind (built on first use);
const pipe_model* engine_pipe_default(int two_stroke);
// applies a .pipeinfo file to a pipe (every tap cleared first); 0 without a stream;
int engine_pipe_load(pipe_model* pipe, stream* s);
// sets a record up for an engine kind and a skin file name (or null);
void engine_sound_setup(engine_sound* record, int two_stroke, const char* skin);
// synthesises up to 0.1 s ahead of playback; returns the samples written;
int engine_sound_synthesise(engine_sound* record, float rpm, float throttle, float torque);
// sets rate, volume and pan for a source position and velocity relative to the
// listener (the camera, or the viewed rider until a view has set the camera up).
void engine_sound_place(engine_sound* record, const float source[3], const float source_velocity[3],
                        float volume);
