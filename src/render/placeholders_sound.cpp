// Weak placeholders of the engine sound until engine_sound.cpp lands.
#include "game/placeholder.h"
#include "render/engine_sound.h"

KV_PLACEHOLDER void engine_sound_init(engine_sound* record, bike*, const char*) { record->snd = nullptr; }
KV_PLACEHOLDER void engine_sound_update(bike*, engine_sound*, int, float) {}
KV_PLACEHOLDER void pipe_set_taps(pipe_model*, float, float, float, int, int) {}
