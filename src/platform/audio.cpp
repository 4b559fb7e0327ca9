// The audio dispatch: which driver is open, the choice of driver by the options "dsnd"
// and "waveout", and the game's sound operations forwarded to the open driver's table.
// Start-up opens audio, shutdown and the fatal paths close it; the engine sound uses
// the sound operations. Game thread only.
#include "platform/audio.h"

#include "platform/audio_driver.h"
#include "platform/sys.h"

namespace {

const audio_driver* open_driver = nullptr;
audio_context* open_context = nullptr;

audio_context* remember(audio_context* c) {
  if (c) {
    open_driver = c->driver;
    open_context = c;
  }
  return c;
}

}  // namespace

audio_context* audio_open(window* w) {
  if (open_driver) {
    log_printf("Audio already open\n");
    return nullptr;
  }
  audio_context* c = nullptr;
  if (option_flag("dsnd", 1)) c = audio_driver_dsnd.open(w);
  if (!c && option_flag("waveout", 1)) c = audio_driver_waveout.open(w);
  return remember(c);
}

audio_context* audio_open_readback(void* unused, int rate, int block_samples) {
  if (open_driver) {
    log_printf("Audio already open\n");
    return nullptr;
  }
  return remember(audio_driver_readback.open_readback(unused, rate, block_samples));
}

void audio_close(audio_context* ctx) {
  if (!ctx || ctx != open_context) {
    log_printf("Can't close audio, not open\n");
    return;
  }
  open_driver->close(ctx);
  open_driver = nullptr;
  open_context = nullptr;
}

audio_context* audio_current() { return open_context; }

int audio_frame(audio_context* ctx) {
  if (ctx && ctx == open_context) open_driver->frame(ctx);
  return 1;
}

const unsigned char* audio_readback(audio_context* ctx) {
  if (!ctx || ctx != open_context) return nullptr;
  return open_driver->readback(ctx);
}

sound* sound_create(audio_context* ctx, int n, const unsigned char* samples, int rate) {
  if (!ctx || ctx != open_context) return nullptr;
  return open_driver->create(ctx, n, samples, rate);
}

// Sounds of a closed context were freed with it; their operations do nothing.
sound* sound_clone(sound* s) { return open_driver && s ? open_driver->clone(s) : nullptr; }
void sound_free(sound* s) { if (open_driver && s) open_driver->free(s); }
void sound_play(sound* s) { if (open_driver && s) open_driver->play(s); }
void sound_stop(sound* s) { if (open_driver && s) open_driver->stop(s); }
void sound_set_rate(sound* s, int hz) { if (open_driver && s) open_driver->set_rate(s, hz); }
void sound_set_volume(sound* s, int v) { if (open_driver && s) open_driver->set_volume(s, v); }
void sound_set_pan(sound* s, int p) { if (open_driver && s) open_driver->set_pan(s, p); }
void sound_set_loop(sound* s, int l) { if (open_driver && s) open_driver->set_loop(s, l); }
int sound_position(sound* s) { return open_driver && s ? open_driver->position(s) : 0; }
void sound_write(sound* s, int n, const unsigned char* samples, int position) {
  if (open_driver && s) open_driver->write(s, n, samples, position);
}
