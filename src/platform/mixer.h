// The software mixer behind the mixer and readback audio drivers (audio.cpp): sounds
// stored at the output rate, 32 levels per side from volume and pan, the loudest voices
// within the "sound-channels" budget mixed into 32-bit accumulators, level changes at
// zero crossings only, 8-bit unsigned output. It takes no lock: the mixer driver calls
// every operation under its mixer mutex, the readback driver from the game thread.
#pragma once

#include <cstdint>

struct mixer_sound;

struct mixer_voice {
  mixer_sound* owner;
  mixer_voice* next;
  mixer_voice* prev;
  int64_t position;    // the next stored sample
  uint32_t fraction;   // 31-bit fraction of a sample
  int level;           // 0..31
  int previous_level;  // the level used in the last block
  int ended;           // reached the end of non-looping data in this block
};

// Reference-counted samples, shared by a sound and its clones.
struct sample_buffer {
  int references;
  int64_t length;
  unsigned char* samples;
};

enum {
  mixer_flag_loop = 1,
  mixer_flag_playing = 2,
  mixer_flag_stereo = 4,
  mixer_flag_restart = 8,
  mixer_flag_ended = 16,
};

struct mixer_output;

struct mixer_sound {
  mixer_voice voices[2];  // left (or mono), right
  mixer_output* mixer;
  int output_rate;
  int rate;               // playback rate, Hz
  int volume;             // 0..32767
  int pan;                // -32768..32767
  int flags;
  sample_buffer* buffer;
  mixer_sound* all_next;  // every sound of the mixer, playing or not
  mixer_sound* all_prev;
};

constexpr int mixer_levels = 32;

struct mixer_output {
  unsigned char* output;  // block_length bytes, or 2 × block_length interleaved when stereo
  int32_t* left;          // accumulators, block_length each
  int32_t* right;         // null when mono
  int voice_budget;
  int stereo;
  int rate;
  int block_length;
  mixer_voice* lists[2][mixer_levels];  // per side, per level, newest first
  mixer_sound* sounds;                  // every sound created and not yet freed
};

// Sets up a mixer over caller-owned memory (output, accumulators); empties the lists.
void mixer_init(mixer_output* m, unsigned char* output, int32_t* left, int32_t* right,
                int rate, int block_length, int stereo, int voice_budget);

mixer_sound* mixer_sound_create(mixer_output* m, int n, const unsigned char* samples, int rate);
mixer_sound* mixer_sound_clone(mixer_sound* s);
void mixer_sound_free(mixer_sound* s);
void mixer_sound_play(mixer_sound* s);
void mixer_sound_stop(mixer_sound* s);
void mixer_sound_set_rate(mixer_sound* s, int hz);
void mixer_sound_set_volume(mixer_sound* s, int volume);
void mixer_sound_set_pan(mixer_sound* s, int pan);
void mixer_sound_set_loop(mixer_sound* s, int loop);
int mixer_sound_position(const mixer_sound* s);
void mixer_sound_write(mixer_sound* s, int n, const unsigned char* samples, int position);

// Frees every sound still alive (closing the driver).
void mixer_free_all(mixer_output* m);

// Mixes one block into m->output.
void mixer_mix(mixer_output* m);

// Level table value for a sample byte at a level (0..31); level 0 gives 0.
int mixer_level_value(int level, int sample);
