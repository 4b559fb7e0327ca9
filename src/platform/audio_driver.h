// The audio driver table and the audio context record, shared by the dispatch in
// audio.cpp and the drivers: audio_dsnd.cpp (one buffer per sound, mixed in the SDL
// device callback), audio_mixer.cpp (the software mixer fed to an SDL audio device by
// an audio thread) and audio_readback.cpp (the software mixer mixed on request). Only the platform layer and its tests see it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio.h"
#include "platform/mixer.h"

struct platform_mutex;

struct dsnd_buffer;

// The sixteen operations of a driver, in this order.
struct audio_driver {
  const char* name;
  audio_context* (*open)(window* w);
  audio_context* (*open_readback)(void* unused, int rate, int block_samples);
  void (*close)(audio_context* ctx);
  int (*frame)(audio_context* ctx);
  const unsigned char* (*readback)(audio_context* ctx);
  sound* (*create)(audio_context* ctx, int n, const unsigned char* samples, int rate);
  sound* (*clone)(sound* s);
  void (*free)(sound* s);
  void (*play)(sound* s);
  void (*stop)(sound* s);
  void (*set_rate)(sound* s, int hz);
  void (*set_volume)(sound* s, int volume);
  void (*set_pan)(sound* s, int pan);
  void (*set_loop)(sound* s, int loop);
  int (*position)(sound* s);
  void (*write)(sound* s, int n, const unsigned char* samples, int position);
};

extern const audio_driver audio_driver_dsnd;
extern const audio_driver audio_driver_waveout;
extern const audio_driver audio_driver_readback;

constexpr int audio_fragment_count = 64;
constexpr int audio_control_error = 1;  // a device call failed
constexpr int audio_control_stop = 2;   // close asked the thread to end

// The mixer drivers' sounds are the mixer's: a sound handle is a mixer_sound.
inline mixer_sound* audio_mixer_sound(sound* s) { return reinterpret_cast<mixer_sound*>(s); }
inline sound* audio_sound(mixer_sound* s) { return reinterpret_cast<sound*>(s); }

struct audio_context {
  const audio_driver* driver;
  mixer_output mixer;
  unsigned char* memory;  // readback: accumulators and output; mixer driver: fragments
  int32_t* accumulators;  // mixer driver: left then right
  // Mixer driver device state.
  uint32_t device;          // SDL audio device id
  int fragment_samples;     // rate / 64
  int fragment_bytes;       // fragment_samples × channels
  int fragments_queued;     // kept in the device queue, 1..32
  int fragments_submitted;
  platform_mutex* mutex;    // guards the mixer against the audio thread
  void* thread;
  std::atomic<int> control;  // audio_control_* bits
  // Per-sound buffer driver: every buffer alive, mixed at device_rate by the device's
  // callback (device is the callback-mode SDL device; 0 in contexts made for dsnd_mix).
  dsnd_buffer* buffers;
  int device_rate;
};

// The per-sound buffer driver's volume and pan law, in millibels: an amplitude
// 0..32767 through the 1025-entry table with interpolation (negative: -10000); the
// buffer pan of a game pan; the buffer volume of a game volume at a game pan.
int dsnd_millibels(int amplitude);
int dsnd_buffer_pan(int pan);
int dsnd_buffer_volume(int volume, int pan);
// Mixes frames stereo frames of every playing buffer of c into out (16-bit, left then
// right). The device callback calls it under the device lock.
void dsnd_mix(audio_context* c, int16_t* out, int frames);
