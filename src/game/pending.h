// Declarations of functions and records that the game shell calls and whose modules
// are being written elsewhere right now. Each entry here has a weak stand-in in
// pending.cpp; as soon as the owner's header exists the entry moves there.
#pragma once

#include <cstdint>

#include "game/config.h"
#include "game/settings.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/window.h"
#include "render/engine_sound.h"
#include "render/font.h"
#include "render/gl_ext.h"
#include "render/image.h"
#include "render/texture.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "ui/skins.h"
#include "ui/widgets.h"

// ---- settings
// The current index of a choice / value of a slider, or the fallback without one.
inline int setting_index_or(const char* label, int fallback) {
  widget_choice* c = setting_choice(label);
  return c ? c->index : fallback;
}
inline double setting_value_or(const char* label, double fallback) {
  widget_slider* s = setting_slider(label);
  return s ? s->value : fallback;
}
// ---- bike
struct bike;
void bike_free(bike* b);
float bike_get_clutch(bike* b);
void bike_set_throttle(bike* b, float v);
void bike_set_clutch(bike* b, float v);
void bike_set_front_brake(bike* b, float v);
void bike_set_rear_brake(bike* b, float v);
void bike_set_steer(bike* b, float v);
void bike_set_sit_dab(bike* b, float v);
void bike_set_back_up(bike* b, float v);
void bike_set_lean(bike* b, float v);
void bike_set_shift(bike* b, int s);
void bike_translate(bike* b, float dx, float dy, float dz);
int bike_collide_world(bike* b);
int bike_get_next_gate(bike* b);
void* bike_get_rider_body(bike* b);

