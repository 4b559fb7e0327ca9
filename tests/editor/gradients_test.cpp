// Gradients: profile values and slopes of line and curve segments, the linear and
// radial heights, the buttons (New, Copy, Set From Terrain, Flatten), Gradient Edit
// picking and dragging, and the edinfo file written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "game/mainloop.h"
#include "support/editor_fixture.h"
#include "support/track_builder.h"
#include "track/terrain.h"

namespace {

using Gradients = EditorTrack;

gradient* make(std::initializer_list<gradient_point> points, std::initializer_list<int> types) {
  gradient_new();
  gradient* g = gradient_selected();
  g->point_count = g->type_count = 0;
  auto t = types.begin();
  for (const auto& p : points) gradient_add_point(g, p.distance, p.height, *t++);
  return g;
}

TEST_F(Gradients, ProfileValuesAndSlopes) {
  make({{5, 3}}, {0});
  for (float d : {-10.f, 0.f, 5.f, 100.f}) EXPECT_EQ(gradient_profile_height(d), 3.0f);

  make({{0, 0}, {10, 5}, {20, 0}}, {1, 1, 1});
  EXPECT_FLOAT_EQ(gradient_slope_at(1), 0.0f);
  EXPECT_FLOAT_EQ(gradient_profile_height(10), 5.0f);
  EXPECT_GT(gradient_profile_height(9), gradient_profile_height(5));
  EXPECT_NEAR(gradient_profile_height(9.9f), 5.0f, 0.01f);  // flat at the top
  EXPECT_EQ(gradient_profile_height(25), 0.0f);

  gradient* g = gradient_selected();
  g->segment_types[0] = 0;  // a line into a curve: the curve leaves with the line's slope
  EXPECT_FLOAT_EQ(gradient_slope_at(1), 0.5f);
  EXPECT_FLOAT_EQ(gradient_profile_height(5), 2.5f);
  float h = gradient_profile_height(10.01f);
  EXPECT_NEAR((h - 5.0f) / 0.01f, 0.5f, 0.02f);
}

TEST_F(Gradients, LinearAndRadialHeights) {
  gradient* g = make({{0, 4}, {10, 4}, {20, 0}}, {0, 0, 0});
  g->start_x = 100;
  g->start_z = 100;
  g->end_x = 120;
  g->end_z = 100;
  // Linear: constant across the gradient, the ends continue.
  EXPECT_FLOAT_EQ(linear_gradient_height(105, 50), 4.0f);
  EXPECT_FLOAT_EQ(linear_gradient_height(115, 300), 2.0f);
  EXPECT_FLOAT_EQ(linear_gradient_height(50, 100), 4.0f);
  // Radial: a mound round end point 0 in front, a ridge behind it.
  EXPECT_FLOAT_EQ(radial_gradient_height(100, 108), 4.0f);
  EXPECT_FLOAT_EQ(radial_gradient_height(109, 100), 4.0f);
  EXPECT_FLOAT_EQ(radial_gradient_height(100, 115), 2.0f);
  EXPECT_FLOAT_EQ(radial_gradient_height(60, 115), 2.0f);  // behind: distance from the line
  EXPECT_FLOAT_EQ(radial_gradient_height(60, 100), 4.0f);
  editor_state.selected_gradient = -1;
  EXPECT_EQ(linear_gradient_height(105, 50), 0.0f);
  EXPECT_EQ(radial_gradient_height(100, 100), 0.0f);
}

TEST_F(Gradients, NewCopyAndFlatten) {
  EXPECT_EQ(gradient_new(), 0);
  const gradient* g = gradient_selected();
  EXPECT_FLOAT_EQ(g->start_x, 256);
  EXPECT_FLOAT_EQ(g->end_x, 288);
  ASSERT_EQ(g->point_count, 2);
  EXPECT_FLOAT_EQ(g->points[1].distance, 32);

  editor_state.selected_gradient = -1;
  gradient_copy();
  EXPECT_STREQ(editor_state.editor_status, "No gradient selected");
  EXPECT_EQ(editor_state.gradient_count, 1);

  editor_state.selected_gradient = 0;
  editor_state.gradients[0].points[1].height = 7;
  gradient_copy();
  ASSERT_EQ(editor_state.gradient_count, 2);
  EXPECT_EQ(editor_state.selected_gradient, 1);
  const gradient* c = &editor_state.gradients[1];
  EXPECT_FLOAT_EQ(c->start_x, 256);
  EXPECT_FLOAT_EQ(c->start_z, 256 - 10);  // (dz, -dx) * 10 / L with d along +x
  EXPECT_FLOAT_EQ(c->points[1].height, 7);

  gradient_reset_profile();
  EXPECT_EQ(c->point_count, 2);
  EXPECT_EQ(c->points[1].height, 0);
  EXPECT_FLOAT_EQ(c->points[1].distance, 32);
}

TEST_F(Gradients, SetFromTerrainKeepsOnlyWhatTheCurveNeeds) {
  terrain* t = editor_state.terrain;
  for (int k = 0; k < t->S * t->S; k++) t->heights[k] = 5;
  editor_state.dirty = 1;
  editor_commit();
  gradient_new();
  gradient_set_from_terrain();
  const gradient* g = gradient_selected();
  ASSERT_EQ(g->point_count, 2);
  EXPECT_EQ(g->segment_types[0], 0);
  EXPECT_FLOAT_EQ(g->points[0].height, 5);
  EXPECT_FLOAT_EQ(g->points[1].distance, 32);

  // A ramp then a flat: the straight parts become lines, one corner point stays.
  for (int i = 0; i < t->S; i++)
    for (int j = 0; j < t->S; j++) t->heights[i * t->S + j] = j < 136 ? (float)(j - 128) * 0.5f : 4.0f;
  editor_state.dirty = 1;
  editor_commit();
  gradient_set_from_terrain();
  ASSERT_GE(g->point_count, 3);
  EXPECT_LE(g->point_count, 4);
  EXPECT_FLOAT_EQ(g->points[g->point_count - 1].height, 4.0f);
  EXPECT_EQ(editor_state.selected_point, -1);
}

// A gradient longer than 16 world sizes is shortened along its own line, by the edinfo
// reader and by Set From Terrain, so a hand-edited 1e30 ft gradient samples a bounded
// number of points; gradients of a usable length are kept as they are.
TEST_F(Gradients, LengthIsBoundedByTheReaderAndSetFromTerrain) {
  const float W = editor_state.terrain->world_size, max = gradient_max_length();
  ASSERT_FLOAT_EQ(max, 16 * W);
  struct Case {
    float x0, z0, x1, z1;
    float length;  // after reading
  } cases[] = {
      {10, 20, 30, 20, 20},
      {0, 0, W, W, sqrtf(2) * W},
      {0, 0, 16 * W, 0, 16 * W},
      {100, 100, 1e30f, 100, 16 * W},
      {100, 100, 100, -1e30f, 16 * W},
      {-1e6f, 0, 3e38f, 0, 16 * W},
  };
  std::string text;
  char line[200];
  for (const Case& c : cases) {
    snprintf(line, sizeof line, "add_gradient %g %g %g %g\nadd_point 0 0 0\n", c.x0, c.z0, c.x1, c.z1);
    text += line;
  }
  ASSERT_TRUE(files_write(roots.home + "testtrack/edinfo", text));
  ASSERT_EQ(load(), 1);
  ASSERT_EQ(editor_state.gradient_count, (int)(sizeof cases / sizeof cases[0]));
  const int most_points = (int)(max / editor_state.terrain->spacing) + 2;
  for (int i = 0; i < editor_state.gradient_count; i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    gradient* g = &editor_state.gradients[i];
    double dx = (double)g->end_x - g->start_x, dz = (double)g->end_z - g->start_z;
    EXPECT_NEAR(sqrt(dx * dx + dz * dz), c.length, c.length * 1e-5);
    EXPECT_FLOAT_EQ(g->start_x, c.x0);
    EXPECT_FLOAT_EQ(g->start_z, c.z0);
    // Still pointing the way the file said.
    double fx = (double)c.x1 - c.x0, fz = (double)c.z1 - c.z0;
    EXPECT_NEAR((dx * fx + dz * fz) / (sqrt(dx * dx + dz * dz) * sqrt(fx * fx + fz * fz)), 1.0, 1e-6);
    editor_state.selected_gradient = i;
    gradient_set_from_terrain();
    EXPECT_GE(g->point_count, 2);
    EXPECT_LE(g->point_count, most_points);
  }
  // A gradient dragged too long in the editor is bounded by Set From Terrain too.
  gradient_new();
  gradient* g = gradient_selected();
  g->end_x = 1e35f;
  gradient_set_from_terrain();
  EXPECT_NEAR(g->end_x - g->start_x, max, max * 1e-5f);
  EXPECT_LE(g->point_count, most_points);
}

TEST_F(Gradients, EditPicksInsertsDragsAndDeletes) {
  gradient* g = make({{0, 0}, {20, 0}}, {1, 1});
  g->start_x = 200;
  g->start_z = 300;
  g->end_x = 220;
  g->end_z = 300;
  editor_state.editor_mode = mode_gradient_edit;
  // A press between the two points inserts one at the graph position.
  mouse_at(210, 296);
  editor_key(ed_mouse_left, 1);
  ASSERT_EQ(g->point_count, 3);
  EXPECT_EQ(editor_state.selected_point, 1);
  EXPECT_FLOAT_EQ(g->points[1].distance, 10);
  EXPECT_FLOAT_EQ(g->points[1].height, 4);
  EXPECT_EQ(g->segment_types[1], 1);
  EXPECT_EQ(editor_segment_type.index, 1);
  // Dragging with a granularity of 1 rounds both values.
  editor_granularity.value = 1;
  mouse_at(212.5f, 293.5f);
  editor_update();
  EXPECT_FLOAT_EQ(g->points[1].distance, 13);
  EXPECT_FLOAT_EQ(g->points[1].height, 7);
  // Dragged onto its neighbour it is deleted.
  mouse_at(221, 293);
  editor_update();
  EXPECT_EQ(g->point_count, 2);
  EXPECT_EQ(editor_state.selected_point, -1);
  EXPECT_EQ(editor_state.pick_handle, 0);
  editor_key(ed_mouse_left, 0);
  // The end point only changes its height.
  mouse_at(220, 300);
  editor_key(ed_mouse_left, 1);
  EXPECT_EQ(editor_state.selected_point, 1);
  mouse_at(230, 290);
  editor_update();
  editor_key(ed_mouse_left, 0);
  EXPECT_FLOAT_EQ(g->points[1].distance, 20);
  EXPECT_FLOAT_EQ(g->points[1].height, 10);
}

TEST_F(Gradients, PlacementDragsEndsAndWholeGradients) {
  gradient_new();
  gradient* g = gradient_selected();
  editor_state.editor_mode = mode_gradient_placement;
  // A flat gradient is stretched by its end point and its profile follows on release.
  mouse_at(288, 256);
  editor_key(ed_mouse_left, 1);
  EXPECT_EQ(editor_state.pick_handle, 2);
  mouse_at(296, 262);
  editor_update();
  editor_key(ed_mouse_left, 0);
  EXPECT_FLOAT_EQ(g->end_x, 296);
  EXPECT_FLOAT_EQ(g->points[1].distance, sqrtf(40 * 40 + 6 * 6));
  // A shaped gradient is dragged whole by end point 0 ...
  g->points[1].height = 2;
  mouse_at(256, 256);
  editor_key(ed_mouse_left, 1);
  EXPECT_EQ(editor_state.pick_handle, 1);
  mouse_at(250, 250);
  editor_update();
  editor_key(ed_mouse_left, 0);
  EXPECT_FLOAT_EQ(g->start_x, 250);
  EXPECT_FLOAT_EQ(g->end_x, 290);
  EXPECT_FLOAT_EQ(g->end_z, 256);
  // ... and turned about it at its profile length by end point 1.
  mouse_at(290, 256);
  editor_key(ed_mouse_left, 1);
  EXPECT_EQ(editor_state.pick_handle, 2);
  mouse_at(250, 300);
  editor_update();
  editor_key(ed_mouse_left, 0);
  EXPECT_NEAR(g->end_x, 250, 1e-4f);
  EXPECT_NEAR(g->end_z, 250 + sqrtf(40 * 40 + 6 * 6), 1e-4f);
  EXPECT_EQ(g->point_count, 2);
  EXPECT_EQ(g->points[1].height, 2);
}

TEST_F(Gradients, SegmentTypeChoiceSetsTheSelectedPoint) {
  gradient* g = make({{0, 0}, {10, 5}, {20, 0}}, {0, 0, 0});
  editor_state.hot_widget = w_segment_type;
  editor_state.selected_point = 1;
  editor_sidebar_click(13);  // accept steps the choice to "Curve"
  EXPECT_EQ(editor_segment_type.index, 1);
  EXPECT_EQ(g->segment_types[1], 1);
  EXPECT_EQ(g->segment_types[0], 0);
  editor_state.selected_point = -1;
  editor_sidebar_click(13);  // no point selected: only the choice changes
  EXPECT_EQ(editor_segment_type.index, 0);
  EXPECT_EQ(g->segment_types[1], 1);
}

TEST_F(Gradients, EdinfoRoundTrip) {
  gradient* a = make({{0, 1.25f}, {7.5f, 3.125f}, {12, 0}}, {1, 0, 1});
  a->start_x = 10.5f;
  a->start_z = 20.25f;
  a->end_x = 30.125f;
  a->end_z = 40.0625f;
  gradient* b = make({{0, 0}, {3, 2}}, {0, 1});
  b->start_x = -4;
  b->end_x = 123.456789f;
  ASSERT_EQ(edinfo_write(), 1);
  std::string text = files_slurp(roots.home + "testtrack/edinfo");
  EXPECT_NE(text.find("add_gradient 10.500000 20.250000 30.125000 40.062500\nadd_point 1 0.000000 1.250000\n"),
            std::string::npos);
  // Comments, unknown words, bad numbers and points before any gradient are ignored.
  ASSERT_TRUE(files_write(roots.home + "testtrack/edinfo",
                          "add_point 1 5 5\n# note\nadd_gradients 1 2 3 4\nadd_gradient x 1 2 3\n  " + text +
                              "add_point 1 nan 0\nadd_point one 2 3\n"));
  ASSERT_EQ(load(), 1);
  ASSERT_EQ(editor_state.gradient_count, 2);
  EXPECT_EQ(editor_state.selected_gradient, 1);
  const gradient* ra = &editor_state.gradients[0];
  const gradient* rb = &editor_state.gradients[1];
  EXPECT_FLOAT_EQ(ra->start_x, 10.5f);
  EXPECT_FLOAT_EQ(ra->end_z, 40.0625f);
  ASSERT_EQ(ra->point_count, 3);
  EXPECT_EQ(ra->segment_types[0], 1);
  EXPECT_EQ(ra->segment_types[1], 0);
  EXPECT_FLOAT_EQ(ra->points[1].distance, 7.5f);
  EXPECT_FLOAT_EQ(ra->points[1].height, 3.125f);
  ASSERT_EQ(rb->point_count, 2);
  EXPECT_NEAR(rb->end_x, 123.456789f, 1e-6f);
  EXPECT_STREQ(editor_state.editor_status, "OK");
}

TEST_F(Gradients, EdinfoThatCannotBeWrittenIsReported) {
  // A folder in the way of the temporary file.
  ASSERT_TRUE(files_write(roots.home + "testtrack/edinfo.tmp/x", "x"));
  int mark = console_mark();
  EXPECT_EQ(edinfo_write(), 0);
  EXPECT_TRUE(console_has(mark, "Can't open 'edinfo'\n"));
}

}  // namespace
