// Weak placeholders of the audio drivers until audio.cpp lands: audio never opens.
#include "game/placeholder.h"
#include "platform/audio.h"

// Inert versions of the audio calls, so that code using them links and runs silently: both open
// calls and audio_current give null, as do creating and cloning a sound, and the other operations
// ignore their arguments and touch no state.
KV_PLACEHOLDER audio_context* audio_open(window*) { return nullptr; }
KV_PLACEHOLDER audio_context* audio_open_readback(void*, int, int) { return nullptr; }
KV_PLACEHOLDER void audio_close(audio_context*) {}
KV_PLACEHOLDER audio_context* audio_current() { return nullptr; }
// The one result here that is neither null nor zero, given for a null context too.
KV_PLACEHOLDER int audio_frame(audio_context*) { return 1; }
KV_PLACEHOLDER const unsigned char* audio_readback(audio_context*) { return nullptr; }
KV_PLACEHOLDER sound* sound_create(audio_context*, int, const unsigned char*, int) { return nullptr; }
KV_PLACEHOLDER sound* sound_clone(sound*) { return nullptr; }
KV_PLACEHOLDER void sound_free(sound*) {}
KV_PLACEHOLDER void sound_play(sound*) {}
KV_PLACEHOLDER void sound_stop(sound*) {}
KV_PLACEHOLDER void sound_set_rate(sound*, int) {}
KV_PLACEHOLDER void sound_set_volume(sound*, int) {}
KV_PLACEHOLDER void sound_set_pan(sound*, int) {}
KV_PLACEHOLDER void sound_set_loop(sound*, int) {}
KV_PLACEHOLDER int sound_position(sound*) { return 0; }
KV_PLACEHOLDER void sound_write(sound*, int, const unsigned char*, int) {}
