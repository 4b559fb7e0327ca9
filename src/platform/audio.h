// The audio context and the game's sound operations. One context is open at a time;
// it comes from one of three drivers: the mixer driver (the software mixer fed to the
// desktop's sound device by an audio thread), the readback driver (the same mixer
// without a device, mixed one block per call for --record-audio) and the per-sound
// buffer driver (every sound a buffer of its own, mixed at its own rate by the audio
// device's callback). Start-up opens audio, the main loop calls audio_frame and
// audio_readback, shutdown and the fatal paths call audio_close; the engine sound
// uses the sound operations.
#pragma once

struct window;         // the platform window (window.h); only passed through
struct audio_context;  // what a driver's open returns
struct sound;          // a driver's sound handle

// Opens the desktop's audio: the per-sound buffer driver when the option "dsnd" is on,
// then, if that is off or fails, the mixer driver when "waveout" is on. Null when audio is
// already open or no driver opened (the game then runs silent).
audio_context* audio_open(window* w);
// Opens the readback driver: stereo 8-bit output at rate Hz, block_samples frames per
// audio_readback call. The first argument is ignored.
audio_context* audio_open_readback(void* unused, int rate, int block_samples);
// Closes the open driver; afterwards no driver is open. Sounds must be freed before.
void audio_close(audio_context* ctx);
// The open context, or null while audio is closed.
audio_context* audio_current();
// Per-frame hook: returns 1 and does nothing.
int audio_frame(audio_context* ctx);
// Readback driver: mixes one block and returns block_samples × 2 bytes (left, right,
// 8-bit unsigned). Null from the other drivers.
const unsigned char* audio_readback(audio_context* ctx);

// n 8-bit unsigned mono samples (128 = silence) recorded at rate Hz (0 = the output
// rate). Null when audio is closed, the stored length would be 0 or memory ran out.
sound* sound_create(audio_context* ctx, int n, const unsigned char* samples, int rate);
sound* sound_clone(sound* s);                   // shares the samples, not playing
void sound_free(sound* s);                      // null is ignored
void sound_play(sound* s);                      // from the first sample
void sound_stop(sound* s);
void sound_set_rate(sound* s, int hz);          // playback rate
void sound_set_volume(sound* s, int volume);    // 0..32767
void sound_set_pan(sound* s, int pan);          // -32768..32767, negative = left
void sound_set_loop(sound* s, int loop);
int sound_position(sound* s);                   // the stored sample playing now, 0 when not playing
// Overwrites n samples starting at position (taken modulo the length), wrapping at the
// end; when n exceeds the length only the last length samples are written.
void sound_write(sound* s, int n, const unsigned char* samples, int position);
