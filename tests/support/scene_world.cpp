// Test helpers of the scene renderer (see scene_world.h).
#include "support/scene_world.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "bike/bike_create.h"
#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "platform/window.h"
#include "render/gl_ext.h"
#include "support/platform_xvfb.h"
#include "support/render_fixtures.h"
#include "track/track.h"

// Opens one game window per process, runs a race on the default track and reads the drawn frame
// back. scene_gl_window comes first, because the reading needs its GL context; scene_default_race
// and scene_ticks then bring the race to the wanted moment. scene_read_rgb returns rows from the
// top, the layout that scene_write_png is handed.
bool scene_gl_window(int width, int height) {
  // -1 means not tried, 0 failed, 1 open. A failure is remembered, so later calls report it again
  // instead of retrying.
  static int state = -1;
  if (state == 0) platform_display_missing("no GL window");
  if (state >= 0) return state == 1;
  if (!platform_display_start()) {
    state = 0;
    return false;
  }
  static window* w = gl_window_open("Kelvane", width, height, 24 | window_flag_fixed, 0, 16, 0, 0);
  state = w ? 1 : 0;
  if (!state) platform_display_missing("the game window did not open on the display");
  if (state) {
    gl_init_extensions();
    glClearColor(50 / 255.0f, 153 / 255.0f, 204 / 255.0f, 0);
    glEnable(GL_CULL_FACE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    window_size[0] = width;
    window_size[1] = height;
  }
  return state == 1;
}

bool scene_default_race(races_world& world, int riders, int gate_value, bool shaders) {
  (void)world;
  int index = track_list_find("duruvuzuri");
  if (index < 0) return false;
  setting_track.index = index;
  gl_apply_start_settings(1, 1, shaders ? 1 : 0);
  bike_create_display = 1;
  races_gates(riders, gate_value);
  // Emptied before the restart, so a name found afterwards comes from this restart and not from an
  // earlier race.
  track.folder[0] = 0;
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  return track.folder[0] != 0;
}

void scene_ticks(int count) {
  for (int i = 0; i < count; i++) race_tick();
}

std::vector<unsigned char> scene_read_rgb(int width, int height) {
  std::vector<unsigned char> bottom_up((size_t)width * height * 3), rgb(bottom_up.size());
  // The vector has no row padding. With GL's default alignment of 4, a row of 5 pixels (15 bytes)
  // would take 16 and run past the end.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
  // GL delivers the bottom row first, so row 0 of rgb is copied from row height - 1.
  for (int y = 0; y < height; y++)
    memcpy(&rgb[(size_t)y * width * 3], &bottom_up[(size_t)(height - 1 - y) * width * 3], (size_t)width * 3);
  return rgb;
}

bool scene_write_png(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb) {
  render_png_spec spec;
  spec.width = width;
  spec.height = height;
  // In PNG, colour type 2 is RGB without alpha, matching three bytes per pixel.
  spec.colour_type = 2;
  spec.data = rgb;
  return render_write_png(path, spec);
}
