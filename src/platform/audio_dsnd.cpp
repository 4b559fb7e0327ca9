// The per-sound buffer driver (the "dsnd" option, tried before the mixer driver): every
// sound is a buffer of its own with its own rate, volume, pan and loop flag, and the SDL
// audio device's callback mixes the playing buffers into 16-bit stereo output. Volume
// and pan are turned into attenuations in millibels through a 1025-entry table, the way
// a hardware buffer is controlled: a centred sound plays at half amplitude (-603 mB) and
// a fully panned one at full amplitude on its side. The operations run on the game
// thread under the device lock; the callback runs on SDL's audio thread.
#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/audio_driver.h"
#include "platform/sys.h"

// Reference-counted samples, shared by a buffer and its clones.
struct dsnd_store {
  int references;
  int length;
  unsigned char* samples;
};

struct dsnd_buffer {
  audio_context* context;
  dsnd_store* store;
  int rate;          // Hz
  int rate_control;  // created with rate 0: the rate can be changed
  int volume;        // 0..32767, as the game set it
  int pan;           // -32767..32767
  int loop;
  int playing;
  uint64_t cursor;   // 32.32 fixed-point sample position
  float left_gain;   // from the millibel law
  float right_gain;
  dsnd_buffer* next;
  dsnd_buffer* prev;
};

namespace {

constexpr int dsnd_default_rate = 22050;
constexpr int dsnd_device_rate = 44100;
constexpr int dsnd_device_frames = 512;

// m[k] for k = 0..1024: -10000, 2000 × log10(k / 1024) truncated toward zero, 0.
struct millibel_table {
  int m[1025];
  millibel_table() {
    m[0] = -10000;
    for (int k = 1; k < 1024; k++) m[k] = (int)(2000.0 * std::log10((double)k / 1024.0));
    m[1024] = 0;
  }
};

const millibel_table& table() {
  static const millibel_table t;
  return t;
}

float gain_of(int millibels) {
  if (millibels <= -10000) return 0.0f;
  return (float)std::pow(10.0, (double)millibels / 2000.0);
}

// The gains of both sides from the buffer's volume and pan, as a buffer with volume
// and pan control attenuates them: the volume applies to both sides, a pan towards one
// side attenuates the other.
void update_gains(dsnd_buffer* b) {
  int volume = dsnd_buffer_volume(b->volume, b->pan);
  int pan = dsnd_buffer_pan(b->pan);
  float g = gain_of(volume);
  b->left_gain = pan > 0 ? g * gain_of(-pan) : g;
  b->right_gain = pan < 0 ? g * gain_of(pan) : g;
}

int sample_at(const dsnd_store* st, int64_t i) { return (int)st->samples[i] - 128; }

// Adds one buffer's share of frames output frames to the accumulators.
void mix_buffer(dsnd_buffer* b, int device_rate, float* left, float* right, int frames) {
  const dsnd_store* st = b->store;
  const int64_t length = st->length;
  const uint64_t end = (uint64_t)length << 32;
  const uint64_t step = ((uint64_t)(unsigned)b->rate << 32) / (uint64_t)(unsigned)device_rate;
  for (int i = 0; i < frames; i++) {
    if (b->cursor >= end) {
      if (!b->loop) {
        b->playing = 0;
        b->cursor = 0;
        return;
      }
      b->cursor %= end;
    }
    int64_t at = (int64_t)(b->cursor >> 32);
    int64_t after = at + 1 < length ? at + 1 : (b->loop ? 0 : at);
    float f = (float)(b->cursor & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
    float s = (float)sample_at(st, at) * (1.0f - f) + (float)sample_at(st, after) * f;
    left[i] += s * b->left_gain;
    right[i] += s * b->right_gain;
    b->cursor += step;
  }
}

void device_callback(void* data, Uint8* stream, int bytes) {
  audio_context* c = (audio_context*)data;
  int frames = bytes / 4;
  dsnd_mix(c, (int16_t*)stream, frames);
}

// The operations lock the device of the buffer's context; without a device (a context
// made by the tests for dsnd_mix) there is nothing to lock.
struct device_lock {
  uint32_t device;
  explicit device_lock(const audio_context* c) : device(c ? c->device : 0) {
    if (device) SDL_LockAudioDevice(device);
  }
  ~device_lock() {
    if (device) SDL_UnlockAudioDevice(device);
  }
};

dsnd_buffer* buffer_of(sound* s) { return reinterpret_cast<dsnd_buffer*>(s); }

void link(audio_context* c, dsnd_buffer* b) {
  b->prev = nullptr;
  b->next = c->buffers;
  if (c->buffers) c->buffers->prev = b;
  c->buffers = b;
}

void unlink(dsnd_buffer* b) {
  audio_context* c = b->context;
  if (b->prev) b->prev->next = b->next;
  else c->buffers = b->next;
  if (b->next) b->next->prev = b->prev;
}

void store_release(dsnd_store* st) {
  if (--st->references > 0) return;
  free(st->samples);
  delete st;
}

audio_context* dsnd_open(window*) {
  log_printf("Opening dsnd audio...\n");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_printf("No audio device\n");
    return nullptr;
  }
  audio_context* c = new (std::nothrow) audio_context();
  if (!c) {
    log_printf("malloc() failed\n");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  c->driver = &audio_driver_dsnd;
  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = dsnd_device_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = dsnd_device_frames;
  want.callback = device_callback;
  want.userdata = c;
  // SDL converts to whatever the device really takes.
  c->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!c->device) {
    log_printf("Can't open dsnd audio device: %s\n", SDL_GetError());
    delete c;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  c->device_rate = dsnd_device_rate;
  SDL_PauseAudioDevice(c->device, 0);
  log_printf("Audio opened!\n");
  return c;
}

audio_context* dsnd_open_readback(void*, int, int) { return nullptr; }

void dsnd_close(audio_context* c) {
  log_printf("Closing audio\n");
  if (c->device) SDL_CloseAudioDevice(c->device);  // the callback has stopped after this
  while (c->buffers) {
    dsnd_buffer* b = c->buffers;
    unlink(b);
    store_release(b->store);
    delete b;
  }
  if (c->device) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  delete c;
}

int dsnd_frame(audio_context*) { return 1; }
const unsigned char* dsnd_readback(audio_context*) { return nullptr; }

dsnd_buffer* new_buffer(audio_context* c, dsnd_store* st, int rate, int rate_control) {
  dsnd_buffer* b = new (std::nothrow) dsnd_buffer();
  if (!b) return nullptr;
  b->context = c;
  b->store = st;
  b->rate = rate;
  b->rate_control = rate_control;
  b->volume = 32767;
  update_gains(b);
  device_lock l(c);
  link(c, b);
  return b;
}

sound* dsnd_create(audio_context* c, int n, const unsigned char* samples, int rate) {
  if (n <= 0 || !samples || rate < 0) return nullptr;
  dsnd_store* st = new (std::nothrow) dsnd_store();
  if (!st) return nullptr;
  st->samples = (unsigned char*)malloc((size_t)n);
  if (!st->samples) {
    delete st;
    return nullptr;
  }
  memcpy(st->samples, samples, (size_t)n);
  st->length = n;
  st->references = 1;
  dsnd_buffer* b = new_buffer(c, st, rate ? rate : dsnd_default_rate, rate == 0);
  if (!b) store_release(st);
  return reinterpret_cast<sound*>(b);
}

sound* dsnd_clone(sound* s) {
  dsnd_buffer* src = buffer_of(s);
  device_lock l(src->context);
  src->store->references++;
  dsnd_buffer* b = new_buffer(src->context, src->store, src->rate, src->rate_control);
  if (!b) {
    store_release(src->store);
    return nullptr;
  }
  b->volume = src->volume;
  b->pan = src->pan;
  b->loop = src->loop;
  update_gains(b);
  return reinterpret_cast<sound*>(b);
}

void dsnd_free(sound* s) {
  dsnd_buffer* b = buffer_of(s);
  {
    device_lock l(b->context);
    unlink(b);
    store_release(b->store);
  }
  delete b;
}

void dsnd_play(sound* s) {
  dsnd_buffer* b = buffer_of(s);
  device_lock l(b->context);
  b->cursor = 0;
  b->playing = 1;
}

void dsnd_stop(sound* s) {
  dsnd_buffer* b = buffer_of(s);
  device_lock l(b->context);
  b->playing = 0;
}

void dsnd_set_rate(sound* s, int hz) {
  dsnd_buffer* b = buffer_of(s);
  if (!b->rate_control || hz <= 0) return;
  if (hz > 200000) hz = 200000;
  device_lock l(b->context);
  b->rate = hz;
}

void dsnd_set_volume(sound* s, int volume) {
  dsnd_buffer* b = buffer_of(s);
  device_lock l(b->context);
  b->volume = volume < 0 ? 0 : volume > 32767 ? 32767 : volume;
  update_gains(b);
}

void dsnd_set_pan(sound* s, int pan) {
  dsnd_buffer* b = buffer_of(s);
  device_lock l(b->context);
  b->pan = pan < -32767 ? -32767 : pan > 32767 ? 32767 : pan;
  update_gains(b);
}

void dsnd_set_loop(sound* s, int loop) {
  dsnd_buffer* b = buffer_of(s);
  device_lock l(b->context);
  b->loop = loop != 0;
}

int dsnd_position(sound* s) {
  dsnd_buffer* b = buffer_of(s);
  device_lock l(b->context);
  if (!b->playing) return 0;
  int64_t at = (int64_t)(b->cursor >> 32);
  return at < b->store->length ? (int)at : 0;
}

void dsnd_write(sound* s, int n, const unsigned char* samples, int position) {
  dsnd_buffer* b = buffer_of(s);
  if (n <= 0 || !samples) return;
  device_lock l(b->context);
  dsnd_store* st = b->store;
  const int64_t length = st->length;
  int64_t start = position;
  if (n > length) {
    samples += n - length;
    start += n - length;
    n = (int)length;
  }
  start %= length;
  if (start < 0) start += length;
  int64_t first = length - start < n ? length - start : n;
  memcpy(st->samples + start, samples, (size_t)first);
  if (first < n) memcpy(st->samples, samples + first, (size_t)(n - first));
}

}  // namespace

int dsnd_millibels(int amplitude) {
  if (amplitude < 0) return -10000;
  if (amplitude > 32767) amplitude = 32767;
  const int* m = table().m;
  int k = amplitude / 32;
  return m[k] + ((m[k + 1] - m[k]) * (amplitude % 32) >> 5);
}

int dsnd_buffer_pan(int pan) {
  if (pan < -32767) pan = -32767;
  if (pan > 32767) pan = 32767;
  return pan < 0 ? dsnd_millibels(32767 + pan) : -dsnd_millibels(32767 - pan);
}

int dsnd_buffer_volume(int volume, int pan) {
  if (pan < -32767) pan = -32767;
  if (pan > 32767) pan = 32767;
  int a = std::abs(pan);
  return dsnd_millibels((int)((int64_t)(a / 2 + 16384) * volume / 32768));
}

void dsnd_mix(audio_context* c, int16_t* out, int frames) {
  float left[1024], right[1024];
  while (frames > 0) {
    int k = frames < 1024 ? frames : 1024;
    for (int i = 0; i < k; i++) left[i] = right[i] = 0.0f;
    for (dsnd_buffer* b = c->buffers; b; b = b->next)
      if (b->playing) mix_buffer(b, c->device_rate, left, right, k);
    for (int i = 0; i < k; i++) {
      // An 8-bit sample step is 256 16-bit steps.
      float l = left[i] * 256.0f, r = right[i] * 256.0f;
      out[2 * i] = (int16_t)(l > 32767.0f ? 32767 : l < -32768.0f ? -32768 : (int)std::lround(l));
      out[2 * i + 1] = (int16_t)(r > 32767.0f ? 32767 : r < -32768.0f ? -32768 : (int)std::lround(r));
    }
    out += 2 * k;
    frames -= k;
  }
}

const audio_driver audio_driver_dsnd = {
    "dsnd",         dsnd_open,       dsnd_open_readback, dsnd_close,     dsnd_frame,
    dsnd_readback,  dsnd_create,     dsnd_clone,         dsnd_free,      dsnd_play,
    dsnd_stop,      dsnd_set_rate,   dsnd_set_volume,    dsnd_set_pan,   dsnd_set_loop,
    dsnd_position,  dsnd_write,
};
