// The readback driver: a stereo software mixer without a device, mixed one block per
// audio_readback call so that the game can write its sound to a file
// (--record-audio). Everything runs on the game thread: no thread, no lock.
#include <cstdlib>
#include <new>

#include "platform/audio_driver.h"
#include "platform/sys.h"

namespace {

// Opening carves one allocation into two accumulators and an output block and gives them to the
// mixer. Each block request mixes into that same output and returns a pointer to it, so the caller
// must use the bytes before asking again. The sound operations change the mixer between blocks and
// are heard from the next block on. Opening for a window always declines here, which leaves the
// readback open as the way in.
audio_context* readback_open(window*) { return nullptr; }

audio_context* readback_open_readback(void*, int rate, int block_samples) {
  log_printf("Opening readback audio...\n");
  // The upper bound keeps the allocation at or below 167,772,160 bytes, so the size can't overflow
  // even a 32-bit size_t.
  if (rate <= 0 || block_samples <= 0 || block_samples > (1 << 24)) {
    log_printf("Can't open readback audio at %d Hz with blocks of %d\n", rate, block_samples);
    return nullptr;
  }
  int budget = option_int("sound-channels", 16);
  // Two 32-bit accumulators and the stereo 8-bit output: 10 bytes per block sample.
  unsigned char* memory = (unsigned char*)malloc((size_t)block_samples * 10);
  // The context is created only if the block was allocated, so one null test covers both failures;
  // free accepts a null pointer.
  audio_context* c = memory ? new (std::nothrow) audio_context() : nullptr;
  if (!c) {
    free(memory);
    log_printf("Malloc failed\n");
    return nullptr;
  }
  c->driver = &audio_driver_readback;
  c->memory = memory;
  // The 32-bit accumulators come first so that they are aligned; the bytes of the output need no
  // alignment. For 512 samples, left starts at byte 0, right at 2048 and the output at 4096, and
  // the block ends at 5120.
  int32_t* left = (int32_t*)memory;
  int32_t* right = left + block_samples;
  mixer_init(&c->mixer, memory + (size_t)block_samples * 8, left, right, rate, block_samples, 1,
             budget < 0 ? 0 : budget);
  log_printf("Audio opened!\n");
  return c;
}

void readback_close(audio_context* c) {
  // The mixer goes before the memory its buffers lie in.
  mixer_free_all(&c->mixer);
  free(c->memory);
  delete c;
}

int readback_frame(audio_context*) { return 1; }

const unsigned char* readback_block(audio_context* c) {
  mixer_mix(&c->mixer);
  return c->mixer.output;
}

sound* readback_create(audio_context* c, int n, const unsigned char* samples, int rate) {
  return audio_sound(mixer_sound_create(&c->mixer, n, samples, rate));
}
sound* readback_clone(sound* s) { return audio_sound(mixer_sound_clone(audio_mixer_sound(s))); }
void readback_free(sound* s) { mixer_sound_free(audio_mixer_sound(s)); }
void readback_play(sound* s) { mixer_sound_play(audio_mixer_sound(s)); }
void readback_stop(sound* s) { mixer_sound_stop(audio_mixer_sound(s)); }
void readback_set_rate(sound* s, int hz) { mixer_sound_set_rate(audio_mixer_sound(s), hz); }
void readback_set_volume(sound* s, int v) { mixer_sound_set_volume(audio_mixer_sound(s), v); }
void readback_set_pan(sound* s, int p) { mixer_sound_set_pan(audio_mixer_sound(s), p); }
void readback_set_loop(sound* s, int l) { mixer_sound_set_loop(audio_mixer_sound(s), l); }
int readback_position(sound* s) { return mixer_sound_position(audio_mixer_sound(s)); }
void readback_write(sound* s, int n, const unsigned char* samples, int position) {
  mixer_sound_write(audio_mixer_sound(s), n, samples, position);
}

}  // namespace

const audio_driver audio_driver_readback = {
    "readback",         readback_open,       readback_open_readback, readback_close,
    readback_frame,     readback_block,      readback_create,        readback_clone,
    readback_free,      readback_play,       readback_stop,          readback_set_rate,
    readback_set_volume, readback_set_pan,   readback_set_loop,      readback_position,
    readback_write,
};
