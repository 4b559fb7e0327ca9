// The game shell's view of the other subsystems: start-up, the main loop and the
// controls call into the platform, the files, the settings, the track, the bike, the
// renderer and the sound through these headers.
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
#include "bike/bike.h"
#include "bike/bike_create.h"
#include "bike/collide.h"
