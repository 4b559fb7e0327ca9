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
#include "bike/bike.h"
#include "bike/collide.h"
// Bike creation and placement are still being written.
void bike_free(bike* b);
void bike_translate(bike* b, float dx, float dy, float dz);
