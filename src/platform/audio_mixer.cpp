// The mixer driver (the "waveout" option): the software mixer fed to the desktop's
// sound device. An audio thread mixes one fragment of rate / 64 samples at a time
// under the mixer mutex and queues it on an SDL audio device (8-bit unsigned, queue
// mode); it keeps "sound-mixahead" milliseconds of fragments queued and watches the
// device's queue to know when a fragment has been played. Every sound operation from
// the game thread takes the same mutex, so a sound never changes in mid-fragment.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/audio_driver.h"
#include "platform/sys.h"

namespace {

// Opening builds the context in stages (device, fragment memory, accumulators, mixer, mutex,
// thread), and release undoes whatever stages were reached. The audio thread then walks the ring
// of fragments: it waits for room in the queue, mixes into the next slot and hands the bytes to
// SDL. The two threads share the mixer state, guarded by the mutex, and the atomic control bits,
// which carry the stop request and its acknowledgement. Closing has to see that acknowledgement
// before it releases anything the thread uses.
constexpr int wait_step_ms = 15;
constexpr int wait_timeout_ms = 985;

// Slot i starts i whole fragments into the one block of memory; i must stay below
// audio_fragment_count. At 22050 Hz in stereo a fragment is 344 * 2 = 688 bytes, so slot 3 starts
// at byte 2064.
unsigned char* fragment(audio_context* c, int i) {
  return c->memory + (size_t)i * (size_t)c->fragment_bytes;
}

int audio_thread(void* data) {
  audio_context* c = (audio_context*)data;
  log_printf("Audio thread begin\n");
  // The queue has room for one more fragment once it holds a fragment less than the target. With 8
  // fragments of 688 bytes the limit is 4816 bytes; with a target of 1 it is 0, so the queue must
  // run empty first.
  const unsigned queued_limit = (unsigned)(c->fragments_queued - 1) * (unsigned)c->fragment_bytes;
  int next = 0;
  while (!(c->control.load() & audio_control_stop)) {
    // The first fragments_queued fragments go out without waiting, which fills the queue to its
    // target.
    if (c->fragments_submitted >= c->fragments_queued) {
      // Wait until the fragment submitted fragments_queued ago has been played.
      int waited = 0;
      while (SDL_GetQueuedAudioSize(c->device) > queued_limit &&
             !(c->control.load() & audio_control_stop)) {
        SDL_Delay(wait_step_ms);
        waited += wait_step_ms;
        // Waits add up in steps of 15 ms, so the timeout strikes after 66 of them (990 ms).
        // Clearing the queue brings its size to 0, which ends the wait and lets mixing resume on a
        // device that has stalled.
        if (waited >= wait_timeout_ms) {
          SDL_ClearQueuedAudio(c->device);
          log_printf("Audio thread: Timeout on fragment %d\n", c->fragments_submitted);
          waited = 0;
        }
      }
      // A stop request also ends the wait, and then no further fragment may be mixed.
      if (c->control.load() & audio_control_stop) break;
    }
    c->fragments_submitted++;
    unsigned char* out = fragment(c, next);
    // The output pointer moves to the new slot under the lock, together with the mix that fills
    // it. Queueing comes after the unlock, so sound calls from the game wait for the mixing alone.
    mutex_lock(c->mutex);
    c->mixer.output = out;
    mixer_mix(&c->mixer);
    mutex_unlock(c->mutex);
    if (SDL_QueueAudio(c->device, out, (Uint32)c->fragment_bytes) != 0) {
      log_printf("Audio thread: Write error\n");
      // A failed write is recorded in the control bits but does not end the thread; the fragment
      // still counts as submitted.
      c->control.fetch_or(audio_control_error);
    }
    next = (next + 1) % audio_fragment_count;
  }
  log_printf("Audio thread end\n");
  // Clearing the stop bit is the acknowledgement waveout_close waits for. It must stay the last
  // access to the context here, and it leaves the error bit as it was.
  c->control.fetch_and(~audio_control_stop);
  return 0;
}

// Releases whatever open got to; the thread is not running.
void release(audio_context* c, int subsystem) {
  if (c->mutex) mutex_close(c->mutex);
  if (c->device) {
    SDL_ClearQueuedAudio(c->device);
    SDL_CloseAudioDevice(c->device);
  }
  // This also runs when open failed before mixer_init, so it has to cope with a mixer still in the
  // state audio_context() gave it.
  mixer_free_all(&c->mixer);
  free(c->memory);
  free(c->accumulators);
  if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  delete c;
}

audio_context* waveout_open(window*) {
  log_printf("Opening waveOut audio...\n");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_printf("No audio device\n");
    return nullptr;
  }
  // The default device: its name and whether it has two channels.
  char* default_name = nullptr;
  SDL_AudioSpec info;
  SDL_zero(info);
  // Stereo is assumed when the default device can't be queried but SDL still doesn't report zero
  // devices.
  int stereo = 1;
  if (SDL_GetDefaultAudioInfo(&default_name, &info, 0) == 0) {
    stereo = info.channels >= 2;
  } else if (SDL_GetNumAudioDevices(0) == 0) {
    log_printf("No audio device\n");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  const char* name = default_name ? default_name : SDL_GetAudioDeviceName(0, 0);
  log_printf("Found a %s\n", name ? name : SDL_GetCurrentAudioDriver());
  // Freed only after the log line, because name may point to this string.
  SDL_free(default_name);

  int budget = option_int("sound-channels", 16);
  int rate = option_int("sound-rate", 22050);
  if (rate / 64 < 1) {
    // No whole sample per fragment: the thread could never make progress.
    log_printf("unrecognized setting for %s\n", "sound-rate");
    rate = 22050;
  }
  int mixahead = option_int("sound-mixahead", 125);
  // Milliseconds become whole fragments of 1/64 second, rounded down: 125 ms gives 8, and 10 ms
  // gives 0, raised to 1. The product is taken in 64 bits so that a large option value can't
  // overflow before the clamp.
  long long queued = (long long)mixahead * 64 / 1000;
  if (queued < 1) queued = 1;
  if (queued > 32) queued = 32;

  audio_context* c = new (std::nothrow) audio_context();
  if (!c) {
    log_printf("malloc() failed\n");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  c->driver = &audio_driver_waveout;
  c->fragment_samples = rate / 64;
  c->fragments_queued = (int)queued;
  // Samples are 8-bit, so a fragment takes one byte per sample and channel.
  c->fragment_bytes = c->fragment_samples * (stereo ? 2 : 1);
  log_printf("Waveout rate: %d\n", rate);
  log_printf("Waveout channels: %d\n", budget);
  // Logs the value after rounding and clamping: a setting of 100 ms gives 6 fragments and is
  // logged as 93.
  log_printf("Waveout mixahead: %d\n", c->fragments_queued * 1000 / 64);

  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = rate;
  want.format = AUDIO_U8;
  want.channels = (Uint8)(stereo ? 2 : 1);
  // Picks the largest power of two that fits in a fragment, between 64 and 4096: a fragment of 344
  // samples gives 256.
  int device_samples = 64;
  while (device_samples * 2 <= c->fragment_samples && device_samples < 4096) device_samples *= 2;
  want.samples = (Uint16)device_samples;
  want.callback = nullptr;  // queue mode
  c->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!c->device) {
    log_printf("Can't open waveOut\n");
    release(c, 1);
    return nullptr;
  }
  c->memory = (unsigned char*)malloc((size_t)audio_fragment_count * (size_t)c->fragment_bytes);
  if (!c->memory) {
    log_printf("GlobalAlloc() failed\n");
    release(c, 1);
    return nullptr;
  }
  // 128 is the midpoint of unsigned 8-bit samples, that is, silence.
  memset(c->memory, 128, (size_t)audio_fragment_count * (size_t)c->fragment_bytes);
  // One allocation holds both accumulators: the left one first, the right one fragment_samples
  // entries later.
  c->accumulators = (int32_t*)malloc(sizeof(int32_t) * 2 * (size_t)c->fragment_samples);
  if (!c->accumulators) {
    log_printf("malloc() failed\n");
    release(c, 1);
    return nullptr;
  }
  mixer_init(&c->mixer, c->memory, c->accumulators, c->accumulators + c->fragment_samples, rate,
             c->fragment_samples, stereo, budget < 0 ? 0 : budget);
  c->mutex = mutex_create();
  if (!c->mutex) {
    log_printf("Can't create mutex\n");
    release(c, 1);
    return nullptr;
  }
  SDL_PauseAudioDevice(c->device, 0);
  // The thread starts last because it uses the device, the memory, the mixer and the mutex at
  // once.
  c->thread = SDL_CreateThread(audio_thread, "audio", c);
  if (!c->thread) {
    log_printf("Can't create thread\n");
    release(c, 1);
    return nullptr;
  }
  log_printf("Audio opened!\n");
  return c;
}

audio_context* waveout_open_readback(void*, int, int) { return nullptr; }

void waveout_close(audio_context* c) {
  log_printf("Closing audio\n");
  c->control.fetch_or(audio_control_stop);
  while (c->control.load() & audio_control_stop) SDL_Delay(1);
  // The cleared stop bit shows that the loop is over, but the thread may still be returning;
  // joining it makes sure it has ended before release frees the context.
  SDL_WaitThread((SDL_Thread*)c->thread, nullptr);
  c->thread = nullptr;
  release(c, 1);
}

int waveout_frame(audio_context*) { return 1; }
const unsigned char* waveout_readback(audio_context*) { return nullptr; }

// The sound operations: the mixer's, under the mixer mutex of the open context.
struct locked {
  // Null when no context is open or it has no mutex; the operation then runs without a lock. The
  // pointer is kept so that the destructor unlocks the same mutex.
  platform_mutex* m;
  locked() : m(audio_current() ? audio_current()->mutex : nullptr) { if (m) mutex_lock(m); }
  ~locked() { if (m) mutex_unlock(m); }
};

// Locks the context it is given, while the operations below receive only a sound and find their
// mutex through audio_current().
sound* waveout_create(audio_context* c, int n, const unsigned char* samples, int rate) {
  mutex_lock(c->mutex);
  mixer_sound* s = mixer_sound_create(&c->mixer, n, samples, rate);
  mutex_unlock(c->mutex);
  return audio_sound(s);
}
// In these one-line operations the lock lasts until the closing brace, so the return value is
// computed while it is held.
sound* waveout_clone(sound* s) { locked l; return audio_sound(mixer_sound_clone(audio_mixer_sound(s))); }
void waveout_free(sound* s) { locked l; mixer_sound_free(audio_mixer_sound(s)); }
void waveout_play(sound* s) { locked l; mixer_sound_play(audio_mixer_sound(s)); }
void waveout_stop(sound* s) { locked l; mixer_sound_stop(audio_mixer_sound(s)); }
void waveout_set_rate(sound* s, int hz) { locked l; mixer_sound_set_rate(audio_mixer_sound(s), hz); }
void waveout_set_volume(sound* s, int v) { locked l; mixer_sound_set_volume(audio_mixer_sound(s), v); }
void waveout_set_pan(sound* s, int p) { locked l; mixer_sound_set_pan(audio_mixer_sound(s), p); }
void waveout_set_loop(sound* s, int f) { locked l; mixer_sound_set_loop(audio_mixer_sound(s), f); }
int waveout_position(sound* s) { locked l; return mixer_sound_position(audio_mixer_sound(s)); }
void waveout_write(sound* s, int n, const unsigned char* samples, int position) {
  locked l;
  mixer_sound_write(audio_mixer_sound(s), n, samples, position);
}

}  // namespace

const audio_driver audio_driver_waveout = {
    "waveout",          waveout_open,       waveout_open_readback, waveout_close,
    waveout_frame,      waveout_readback,   waveout_create,        waveout_clone,
    waveout_free,       waveout_play,       waveout_stop,          waveout_set_rate,
    waveout_set_volume, waveout_set_pan,    waveout_set_loop,      waveout_position,
    waveout_write,
};
