// The per-sound hardware buffer driver. Linux has no per-sound hardware buffers, so
// this slot of the driver table only fails to open (with a log line) and the mixer
// driver is used instead. Its other operations are never reached.
#include "platform/audio_driver.h"
#include "platform/sys.h"

namespace {

audio_context* dsnd_open(window*) {
  log_printf("DirectSound is not available on this system\n");
  return nullptr;
}
audio_context* dsnd_open_readback(void*, int, int) { return nullptr; }
void dsnd_close(audio_context*) {}
int dsnd_frame(audio_context*) { return 1; }
const unsigned char* dsnd_readback(audio_context*) { return nullptr; }
sound* dsnd_create(audio_context*, int, const unsigned char*, int) { return nullptr; }
sound* dsnd_clone(sound*) { return nullptr; }
void dsnd_sound(sound*) {}
void dsnd_sound_int(sound*, int) {}
int dsnd_position(sound*) { return 0; }
void dsnd_write(sound*, int, const unsigned char*, int) {}

}  // namespace

const audio_driver audio_driver_dsnd = {
    "dsnd",          dsnd_open,      dsnd_open_readback, dsnd_close,     dsnd_frame,
    dsnd_readback,   dsnd_create,    dsnd_clone,         dsnd_sound,     dsnd_sound,
    dsnd_sound,      dsnd_sound_int, dsnd_sound_int,     dsnd_sound_int, dsnd_sound_int,
    dsnd_position,   dsnd_write,
};
