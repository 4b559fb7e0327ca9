// Editor height tools on the test track: the brush profile of Raise, strokes that do
// not accumulate while held, the SubMode limits, Smooth, Smudge, Snap, the gradient
// paint modes, the deform lock, and the editor's start-up state.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "game/mainloop.h"
#include "support/editor_fixture.h"
#include "track/terrain.h"

namespace {

using EditorTools = EditorTrack;

TEST_F(EditorTools, StartsOnTheLoadedTrack) {
  const editor_state_t& e = editor_state;
  EXPECT_STREQ(e.editor_status, "OK");
  EXPECT_EQ(e.editor_mode, mode_raise);
  EXPECT_EQ(e.undo_count, 1);
  EXPECT_EQ(e.undo_index, 1);
  EXPECT_EQ(e.dirty, 0);
  EXPECT_FLOAT_EQ(e.view_center_x, 256.0f);
  EXPECT_FLOAT_EQ(e.view_center_z, 256.0f);
  EXPECT_EQ(e.selected_gradient, -1);  // no edinfo in the folder
  EXPECT_EQ(e.gradient_count, 0);
  EXPECT_EQ(e.selected_checkpoint, -1);
  // dirt and grass are plain tiles; the transition tile after them is not.
  EXPECT_EQ(editor_tile.max, 1.0);
  for (int k = 0; k < e.terrain->S * e.terrain->S; k += 97) EXPECT_EQ(e.reference_heights[k], e.terrain->heights[k]);
}

TEST_F(EditorTools, PlainTilesAreTheLeadingSelfTiles) {
  terrain* t = editor_state.terrain;
  EXPECT_EQ(plain_tile_count(t), 2);
  t->tile_codes[0] = 1 << 8 | 0xf;  // its corners are grass, not tile 0's own material
  EXPECT_EQ(plain_tile_count(t), 0);
  t->tile_count = 0;
  EXPECT_EQ(plain_tile_count(t), 0);
}

TEST_F(EditorTools, RaiseFollowsTheBrushProfileAndDoesNotAccumulate) {
  // R = 64 px * 0.5 ft = 32 ft, inner radius 16 ft; the brush sits on vertex (128, 128).
  mouse_at(256, 256);
  stroke(200);
  struct {
    int dj;
    float rise;
  } rows[] = {{0, 8}, {8, 8}, {12, 4}, {16, 0}, {20, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.dj);
    EXPECT_NEAR(height(128 + r.dj, 128) - loaded_height(128 + r.dj, 128), r.rise, 1e-4f);
    EXPECT_NEAR(height(128, 128 - r.dj) - loaded_height(128, 128 - r.dj), r.rise, 1e-4f);
  }
  EXPECT_EQ(editor_state.dirty, 0);  // the release committed
  EXPECT_EQ(editor_state.undo_count, 2);
  EXPECT_EQ(editor_state.terrain->modified, 1);
}

TEST_F(EditorTools, ModesAndSubModes) {
  struct {
    int mode, submode;
    float centre_change;  // at the brush centre
  } rows[] = {
      {mode_raise, 0, 8},  {mode_lower, 0, -8}, {mode_lower, 1, 0},
      {mode_raise, 2, 0},  {mode_raise, 1, 8},  {mode_lower, 2, -8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode * 10 + r.submode);
    ASSERT_EQ(load(), 1);
    editor_state.editor_mode = r.mode;
    editor_submode.index = r.submode;
    mouse_at(256, 256);
    stroke(40);
    EXPECT_NEAR(height(128, 128) - loaded_height(128, 128), r.centre_change, 1e-4f);
    if (r.centre_change == 0) {
      EXPECT_EQ(height(125, 130), loaded_height(125, 130));
    }
  }
}

TEST_F(EditorTools, SmoothAveragesTheReferenceDisc) {
  terrain* t = editor_state.terrain;
  for (int k = 0; k < t->S * t->S; k++) t->heights[k] = 0;
  t->heights[128 * t->S + 128] = 9;
  editor_state.dirty = 1;
  editor_commit();
  editor_state.editor_mode = mode_smooth;
  editor_strength.value = 2;  // kernel radius 2: rows -1..1, half widths 2, 1
  editor_focus.value = 1;
  mouse_at(256, 256);
  stroke(1);
  // The disc around the spike holds 3 + 5 + 3 = 11 samples.
  EXPECT_NEAR(height(128, 128), 9.0f / 11.0f, 1e-5f);
  EXPECT_NEAR(height(126, 128), 9.0f / 11.0f, 1e-5f);  // two columns away, same row
  EXPECT_NEAR(height(127, 129), 9.0f / 11.0f, 1e-5f);
  EXPECT_EQ(height(126, 129), 0.0f);  // outside every disc that holds the spike
  EXPECT_EQ(height(128, 130), 0.0f);
}

TEST_F(EditorTools, SmoothSlidingSumEqualsThePlainMean) {
  terrain* t = editor_state.terrain;
  int S = t->S;
  // Lower the ground under the brush so that every vertex moves up towards its mean.
  for (int i = 100; i < 156; i++)
    for (int j = 100; j < 156; j++) t->heights[i * S + j] -= 50 + 0.01f * (float)((i * 7 + j * 13) % 17);
  editor_state.dirty = 1;
  editor_commit();
  editor_state.editor_mode = mode_smooth;
  editor_strength.value = 5.75;  // q = 5
  editor_focus.value = 1;
  std::vector<float> before(editor_state.reference_heights, editor_state.reference_heights + S * S);
  const float* ref = before.data();
  mouse_at(256, 256);
  stroke(1);
  auto plain = [&](int j, int i) {
    double sum = 0;
    int n = 0;
    for (int r = -4; r <= 4; r++) {
      int w = (int)sqrtf((float)(25 - r * r));
      for (int c = j - w; c <= j + w; c++) {
        sum += ref[(i + r) * S + c];
        n++;
      }
    }
    return (float)(sum / n);
  };
  for (int j = 116; j <= 140; j++) EXPECT_NEAR(height(j, 128), plain(j, 128), 1e-4f) << j;
  for (int j = 120; j <= 136; j++) EXPECT_NEAR(height(j, 121), plain(j, 121), 1e-4f) << j;
}

TEST_F(EditorTools, SmudgeNeedsAFootOfMovement) {
  editor_state.editor_mode = mode_smudge;
  mouse_at(256, 256);
  editor_key(ed_mouse_left, 1);
  mouse_pos[0] += 1;  // half a foot
  for (int k = 0; k < 64; k++) editor_update();
  editor_key(ed_mouse_left, 0);
  for (int i = 110; i < 146; i += 3)
    for (int j = 110; j < 146; j += 3) ASSERT_EQ(height(j, i), loaded_height(j, i));

  // Dragging ten feet along x pulls heights from behind the stroke.
  editor_key(ed_mouse_left, 1);
  mouse_at(266, 256);
  editor_update();
  editor_key(ed_mouse_left, 0);
  int changed = 0;
  for (int j = 120; j < 150; j++) changed += height(j, 128) != loaded_height(j, 128);
  EXPECT_GT(changed, 10);
}

TEST_F(EditorTools, SnapFlattensToTheCoarserLevel) {
  editor_state.editor_mode = mode_snap;
  // Strength at most one spacing: every vertex keeps its own reference height.
  editor_strength.value = 2;
  mouse_at(257, 257);
  stroke(20);
  for (int i = 127; i <= 130; i++)
    for (int j = 127; j <= 130; j++) EXPECT_EQ(height(j, i), loaded_height(j, i));

  // Strength 8: a cell of 4 spacings; the square (128..132)^2 lies on two planes
  // through the coarse corners.
  editor_strength.value = 8;
  mouse_at(258, 258);
  stroke(1);
  float c00 = loaded_height(128, 128), c40 = loaded_height(132, 128), c04 = loaded_height(128, 132),
        c44 = loaded_height(132, 132);
  EXPECT_EQ(height(128, 128), c00);
  EXPECT_EQ(height(132, 132), c44);
  // Coarse cell (32, 32) has even parity: like terrain_height, its diagonal runs from
  // (128,128) to (132,132), and the other two corners lie on either side of it.
  EXPECT_NEAR(height(130, 130), 0.5f * (c00 + c44), 1e-4f);
  EXPECT_NEAR(height(131, 129), c40 + 0.25f * (c44 - c40) + 0.25f * (c00 - c40), 1e-4f);
  (void)c04;
  EXPECT_NEAR(height(129, 128), c00 + 0.25f * (c40 - c00), 1e-4f);
}

TEST_F(EditorTools, GradientPaintMovesAFractionPerApplication) {
  int g = gradient_new();
  ASSERT_EQ(g, 0);
  gradient* gr = gradient_selected();
  gr->point_count = gr->type_count = 0;
  gradient_add_point(gr, 0, 20, 0);  // flat at 20 ft everywhere
  editor_state.editor_mode = mode_gradient_linear_paint;
  editor_strength.value = 0.25;
  editor_focus.value = 1;
  mouse_at(256, 256);
  float b = loaded_height(128, 128);
  editor_key(ed_mouse_left, 1);
  editor_update();
  EXPECT_NEAR(height(128, 128), b + 0.25f * (20 - b), 1e-4f);
  for (int k = 0; k < 32; k++) editor_update();
  EXPECT_NEAR(height(128, 128), b + 0.5f * (20 - b), 1e-4f);
  editor_key(ed_mouse_left, 0);
  // The paint modes leave their changes for the next commit.
  EXPECT_EQ(editor_state.dirty, 1);
  EXPECT_STREQ(editor_state.editor_status, "Update needed!");
}

TEST_F(EditorTools, DeformLockChangesNothing) {
  editor_state.terrain->deform_lock = 1;
  mouse_at(256, 256);
  stroke(40);
  EXPECT_EQ(height(128, 128), loaded_height(128, 128));
  editor_state.terrain->deform_lock = 0;
}

TEST_F(EditorTools, SidebarBackgroundTakesThePress) {
  editor_dummy_button.rect = {0, 0, 160, 512};
  mouse_pos[0] = 50;
  mouse_pos[1] = 500;
  EXPECT_EQ(editor_key(ed_mouse_left, 1), 0);
  EXPECT_EQ(editor_state.hot_widget, w_dummy);
  EXPECT_EQ(editor_state.left_button, w_dummy + widget_press_flag);
  for (int k = 0; k < 40; k++) editor_update();
  editor_key(ed_mouse_left, 0);
  EXPECT_EQ(editor_state.left_button, 0);
  EXPECT_EQ(editor_state.undo_count, 1);
  EXPECT_EQ(editor_state.terrain->modified, 0);
}

TEST_F(EditorTools, ModeButtonOfTheCurrentModeDoesNotCommit) {
  mouse_at(256, 256);
  editor_state.editor_mode = mode_gradient_linear_add;
  int g = gradient_new();
  ASSERT_GE(g, 0);
  gradient_selected()->points[0].height = 3;
  gradient_selected()->points[1].height = 3;
  stroke(1);
  ASSERT_EQ(editor_state.dirty, 1);
  editor_mode_buttons[mode_gradient_linear_add].rect = {0, 0, 100, 20};
  mouse_pos[0] = 10;
  mouse_pos[1] = 10;
  editor_key(ed_mouse_left, 1);
  editor_key(ed_mouse_left, 0);
  EXPECT_EQ(editor_state.dirty, 1);
  EXPECT_EQ(editor_state.undo_count, 1);
  // Another mode's button commits first.
  editor_mode_buttons[mode_raise].rect = {0, 30, 100, 50};
  mouse_pos[1] = 40;
  editor_key(ed_mouse_left, 1);
  editor_key(ed_mouse_left, 0);
  EXPECT_EQ(editor_state.editor_mode, mode_raise);
  EXPECT_EQ(editor_state.dirty, 0);
  EXPECT_EQ(editor_state.undo_count, 2);
}

}  // namespace
