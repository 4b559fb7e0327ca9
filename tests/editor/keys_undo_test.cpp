// Editor keys and the undo ring: the key table (zoom, strength, panning, number keys,
// status line), keys over the sidebar going to the hovered widget, and undo with its
// eight snapshots and seven steps back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "game/mainloop.h"
#include "support/editor_fixture.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

namespace {

using EditorKeys = EditorTrack;

TEST_F(EditorKeys, UndoRightAfterLoading) {
  EXPECT_EQ(editor_key(8, 1), 1);
  EXPECT_STREQ(editor_state.editor_status, "No more undo levels!");
}

TEST_F(EditorKeys, OneStrokeUndone) {
  mouse_at(256, 256);
  stroke(1);
  ASSERT_NE(height(128, 128), loaded_height(128, 128));
  editor_key(8, 1);
  EXPECT_STREQ(editor_state.editor_status, "Undo!");
  const terrain* t = editor_state.terrain;
  EXPECT_EQ(memcmp(t->heights, loaded, sizeof(float) * t->S * t->S), 0);
  EXPECT_EQ(memcmp(editor_state.reference_heights, loaded, sizeof(float) * t->S * t->S), 0);
  editor_key(8, 1);
  EXPECT_STREQ(editor_state.editor_status, "No more undo levels!");
}

TEST_F(EditorKeys, SevenStepsBackAtMost) {
  float after[10];
  after[0] = height(128, 128);
  mouse_at(256, 256);
  for (int k = 1; k <= 9; k++) {
    stroke(1);
    after[k] = height(128, 128);
  }
  EXPECT_FLOAT_EQ(after[9] - after[0], 72.0f);
  for (int k = 1; k <= 7; k++) {
    editor_key(8, 1);
    ASSERT_STREQ(editor_state.editor_status, "Undo!") << k;
    EXPECT_FLOAT_EQ(height(128, 128), after[9 - k]);
  }
  editor_key(8, 1);
  EXPECT_STREQ(editor_state.editor_status, "No more undo levels!");
  EXPECT_FLOAT_EQ(height(128, 128), after[2]);
  // No redo: a new stroke after undoing becomes the newest level.
  stroke(1);
  EXPECT_FLOAT_EQ(height(128, 128), after[3]);
  editor_key(8, 1);
  EXPECT_FLOAT_EQ(height(128, 128), after[2]);
}

TEST_F(EditorKeys, UncommittedPaintIsCommittedByUndo) {
  gradient_new();
  gradient_selected()->points[0].height = 5;
  gradient_selected()->points[1].height = 5;
  editor_state.editor_mode = mode_gradient_linear_add;
  editor_strength.value = 1;
  mouse_at(256, 256);
  stroke(1);
  ASSERT_EQ(editor_state.dirty, 1);
  editor_key(8, 1);  // commits the paint, then steps back over it
  EXPECT_STREQ(editor_state.editor_status, "Undo!");
  EXPECT_EQ(height(128, 128), loaded_height(128, 128));
}

TEST_F(EditorKeys, KeyTable) {
  struct {
    int code;
    int result;
    double zoom, strength;
    float dx, dz;  // view centre change
    int mode;
  } rows[] = {
      {'=', 1, 1.5, 8, 0, 0, mode_raise},
      {'-', 1, 0.5, 8, 0, 0, mode_raise},
      {']', 1, 1, 16, 0, 0, mode_raise},
      {'[', 1, 1, 4, 0, 0, mode_raise},
      {ed_key_left, 1, 1, 8, -64, 0, mode_raise},
      {ed_key_right, 1, 1, 8, 64, 0, mode_raise},
      {ed_key_up, 1, 1, 8, 0, -64, mode_raise},
      {ed_key_down, 1, 1, 8, 0, 64, mode_raise},
      {'1', 1, 1, 8, 0, 0, mode_smooth},
      {'2', 1, 1, 8, 0, 0, mode_snap},
      {'7', 1, 1, 8, 0, 0, mode_gradient_placement},
      {'9', 1, 1, 8, 0, 0, mode_timing_gate},
      {'a', 0, 1, 8, 0, 0, mode_raise},
      {9, 0, 1, 8, 0, 0, mode_raise},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    ASSERT_EQ(load(), 1);
    mouse_at(300, 300);
    EXPECT_EQ(editor_key(r.code, 1), r.result);
    EXPECT_DOUBLE_EQ(editor_zoom.value, r.zoom);
    EXPECT_DOUBLE_EQ(editor_strength.value, r.strength);
    EXPECT_FLOAT_EQ(editor_state.view_center_x, 256 + r.dx);
    EXPECT_FLOAT_EQ(editor_state.view_center_z, 256 + r.dz);
    EXPECT_EQ(editor_state.editor_mode, r.mode);
  }
}

TEST_F(EditorKeys, ZoomAndStrengthLimits) {
  for (int k = 0; k < 20; k++) editor_key('=', 1);
  EXPECT_DOUBLE_EQ(editor_zoom.value, 11);
  for (int k = 0; k < 40; k++) editor_key('-', 1);
  EXPECT_DOUBLE_EQ(editor_zoom.value, -3);
  editor_strength.value = 12;
  editor_key(']', 1);
  EXPECT_DOUBLE_EQ(editor_strength.value, 24);
  for (int k = 0; k < 10; k++) editor_key(']', 1);
  EXPECT_DOUBLE_EQ(editor_strength.value, 512);  // the world size
  editor_strength.value = 0;
  editor_key('[', 1);
  EXPECT_DOUBLE_EQ(editor_strength.value, 0);
}

TEST_F(EditorKeys, StatusLineShowsThePressedKey) {
  editor_key('a', 1);
  EXPECT_STREQ(editor_state.editor_status, "Pressed 0x61 ('a')");
  editor_key(27, 1);
  EXPECT_STREQ(editor_state.editor_status, "Pressed 0x1b");
  editor_key('b', 0);  // releases leave it
  EXPECT_STREQ(editor_state.editor_status, "Pressed 0x1b");
}

TEST_F(EditorKeys, NumberKeyCommitsOnAModeChange) {
  gradient_new();
  gradient_selected()->points[0].height = 5;
  editor_state.editor_mode = mode_gradient_linear_add;
  mouse_at(256, 256);
  stroke(1);
  ASSERT_EQ(editor_state.dirty, 1);
  editor_key('4', 1);  // the current mode: nothing committed
  EXPECT_EQ(editor_state.dirty, 1);
  editor_key('3', 1);
  EXPECT_EQ(editor_state.dirty, 0);
  EXPECT_EQ(editor_state.undo_count, 2);
}

// A number key pressed while the button is still held ends the stroke in its own mode:
// the held button then works the new mode on nothing, so a timing gate picked by an
// earlier press does not jump to the mouse.
TEST_F(EditorKeys, ModeKeyDuringAStrokeEndsTheStroke) {
  editor_state.editor_mode = mode_timing_gate;
  const checkpoint c0 = checkpoints[0];
  mouse_at(c0.x, c0.z);
  stroke(1);  // gate 0 picked by its centre
  ASSERT_EQ(editor_state.selected_checkpoint, 0);
  editor_state.editor_mode = mode_raise;
  mouse_at(300, 300);
  editor_key(ed_mouse_left, 1);
  for (int k = 0; k < 33; k++) editor_update();
  editor_key('9', 1);  // Timing Gate, with the button still down
  EXPECT_EQ(editor_state.editor_mode, mode_timing_gate);
  EXPECT_EQ(editor_state.left_button, 0);
  EXPECT_EQ(editor_state.dirty, 0) << "the raise was committed as its own undo level";
  EXPECT_EQ(editor_state.undo_count, 2);
  mouse_at(400, 400);
  for (int k = 0; k < 40; k++) editor_update();
  editor_key(ed_mouse_left, 0);
  EXPECT_FLOAT_EQ(checkpoints[0].x, c0.x);
  EXPECT_FLOAT_EQ(checkpoints[0].z, c0.z);
  EXPECT_EQ(height(200, 200), loaded_height(200, 200)) << "no brush under the new mouse position";
}

TEST_F(EditorKeys, KeysOverTheSidebarGoToTheWidget) {
  editor_dummy_button.rect = {0, 0, 160, 512};
  editor_zoom.rect = {8, 100, 150, 116};
  editor_zoom.bar_x0 = 80;
  editor_zoom.bar_x1 = 150;
  mouse_pos[0] = 100;
  mouse_pos[1] = 108;
  EXPECT_EQ(editor_key(ed_key_right, 1), 1);
  EXPECT_DOUBLE_EQ(editor_zoom.value, 1.125);
  EXPECT_FLOAT_EQ(editor_state.view_center_x, 256);
  // Over the panel's background the file, undo and mode keys do nothing.
  mouse_pos[1] = 400;
  for (int code : {(int)'s', (int)'p', 8, (int)'5'}) EXPECT_EQ(editor_key(code, 1), 1);
  EXPECT_EQ(editor_state.editor_mode, mode_raise);
  EXPECT_FALSE(files_exists(roots.home + "testtrack/track.pov"));
  EXPECT_FALSE(files_exists(roots.home + "testtrack/edinfo"));
}

TEST_F(EditorKeys, RightButtonPansWithTheMouse) {
  mouse_pos[0] = 600;
  mouse_pos[1] = 300;
  EXPECT_EQ(editor_key(ed_mouse_right, 1), 1);
  mouse_pos[0] = 620;
  mouse_pos[1] = 290;
  editor_update();
  EXPECT_FLOAT_EQ(editor_state.view_center_x, 256 - 10);
  EXPECT_FLOAT_EQ(editor_state.view_center_z, 256 + 5);
  editor_key(ed_mouse_right, 0);
  mouse_pos[0] = 700;
  editor_update();
  EXPECT_FLOAT_EQ(editor_state.view_center_x, 256 - 10);
}

TEST_F(EditorKeys, ScreenToMap) {
  mouse_pos[0] = 512;
  mouse_pos[1] = 256;
  float x, z;
  editor_mouse_map(&x, &z);
  EXPECT_FLOAT_EQ(x, 256);
  EXPECT_FLOAT_EQ(z, 256);
  editor_zoom.value = 0;  // the window's height shows the whole 512 ft terrain
  editor_screen_to_map(512, 0, &x, &z);
  EXPECT_FLOAT_EQ(z, 0);
  editor_screen_to_map(512, 512, &x, &z);
  EXPECT_FLOAT_EQ(z, 512);
  editor_zoom.value = 1;
  editor_screen_to_map(512, 512, &x, &z);
  EXPECT_FLOAT_EQ(z, 384);
}

}  // namespace
