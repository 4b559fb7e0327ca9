// Test helpers of the track editor (see editor_fixture.h).
#include "support/editor_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "files/search.h"
#include "game/cmdline.h"
#include "game/mainloop.h"
#include "support/track_builder.h"
#include "track/terrain.h"
#include "track/track.h"

// Loads a freshly built track with the editor on and turns map points into mouse positions for
// editor tests. The track and startgate.shp are written before load, which resets the shared
// editor records and copies the heights, so that tests can compare edited ground with loaded
// ground. A stroke acts where mouse_at last put the pointer.
void EditorTrack::SetUp() {
  dir = roots.install + "testtrack";
  ASSERT_TRUE(build_test_track(dir, "testtrack"));
  ASSERT_TRUE(files_write(roots.install + "startgate.shp", "1\n0 2 0 1.5 1 5000 200\n"));
  window_size[0] = 1024;
  window_size[1] = 512;
  menu_keys[menu_key_up] = ed_key_up;
  menu_keys[menu_key_down] = ed_key_down;
  menu_keys[menu_key_left] = ed_key_left;
  menu_keys[menu_key_right] = ed_key_right;
  menu_keys[menu_key_enter] = 13;
  menu_keys[menu_key_keypad_enter] = 0x11c;
  menu_keys[menu_key_cursor_left] = ed_mouse_left;
  menu_keys[menu_key_cursor_right] = ed_mouse_right;
  ASSERT_EQ(load(), 1);
}

void EditorTrack::TearDown() {
  free_track();
  free_track_list();
  editor_enabled = 0;
  // Releases the test's own copy of the heights, which free_track knows nothing of.
  free(loaded);
  loaded = nullptr;
}

int EditorTrack::load() {
  editor_enabled = 1;
  // The sidebar records are static: put back the values a test may have changed.
  editor_zoom.value = 1;
  editor_strength.value = 8;
  editor_focus.value = 0.5;
  editor_radius.value = 64;
  editor_submode.index = 0;
  editor_orientation.index = 2;
  editor_hide_different.index = 0;
  editor_billboard_spacing.value = 1;
  editor_height.value = 0;
  editor_tile.value = 0;
  editor_segment_type.index = 0;
  editor_decal_spacing.value = 0.75;
  editor_granularity.value = 0;
  for (int w = 0; w < sidebar_widget_count; w++) *sidebar_widgets[w] = widget_rect{};
  file_layer_reset();
  collect_tracks();
  snprintf(track.folder, sizeof track.folder, "testtrack");
  // Drops the track of an earlier load, so a test may call this again.
  free_track();
  int ok = load_track();
  if (ok) {
    const terrain* t = editor_state.terrain;
    size_t n = (size_t)t->S * t->S;
    free(loaded);
    // A separate copy, so strokes that change the terrain leave it as it was.
    loaded = (float*)malloc(n * sizeof(float));
    memcpy(loaded, t->heights, n * sizeof(float));
  }
  return ok;
}

void EditorTrack::mouse_at(float x, float z) {
  float span = editor_state.terrain->world_size / (float)exp2(editor_zoom.value);
  // Both axes scale by the window height. At zoom 1 on 512 ft, span is 256 ft over 512 pixels; a
  // point 10 ft right of the view centre gives 20 + 512 = 532.
  mouse_pos[0] = (int)lroundf((x - editor_state.view_center_x) / span * (float)window_size[1]) + window_size[0] / 2;
  mouse_pos[1] = (int)lroundf((z - editor_state.view_center_z) / span * (float)window_size[1]) + window_size[1] / 2;
}

void EditorTrack::stroke(int updates) {
  editor_key(ed_mouse_left, 1);
  for (int k = 0; k < updates; k++) editor_update();
  editor_key(ed_mouse_left, 0);
}

float EditorTrack::height(int j, int i) const {
  const terrain* t = editor_state.terrain;
  return t->heights[(size_t)i * t->S + j];
}

float EditorTrack::loaded_height(int j, int i) const { return loaded[(size_t)i * editor_state.terrain->S + j]; }
