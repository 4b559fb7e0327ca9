// Clicks in the editor through the main loop's event delivery: a press that comes in
// the same frame as a move lands where it was pressed (a mode button), not where the
// frame last saw the mouse (over the map).
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "game/mainloop.h"
#include "platform/input.h"
#include "support/editor_fixture.h"
#include "track/terrain.h"
#include "ui/menu.h"

namespace {

struct scripted {
  int code, pressed, x, y;
};
std::deque<scripted> script;
int taken_x = -1, taken_y = -1;

double fixed_now() { return 100.0; }
int take(int* code, int* pressed) {
  if (script.empty()) return 0;
  *code = script.front().code;
  *pressed = script.front().pressed;
  taken_x = script.front().x;
  taken_y = script.front().y;
  script.pop_front();
  return 1;
}
int take_before(int* code, int* pressed, double) { return take(code, pressed); }
int position(int* x, int* y) {
  if (taken_x < 0) return 0;
  *x = taken_x;
  *y = taken_y;
  return 1;
}
void no_tick() {}

// The editor driven through the main loop with scripted events: the loop's hooks, the
// view mode and the menu keys are the test's while it runs and are put back after.
struct EditorMouse : EditorTrack {
  mainloop_io saved_io;
  int saved_mode = 0;
  int saved_keys[menu_key_count] = {};

  void SetUp() override {
    EditorTrack::SetUp();
    saved_io = loop_io;
    saved_mode = render_mode;
    memcpy(saved_keys, menu_keys, sizeof saved_keys);
    loop_io.now = fixed_now;
    loop_io.event_get = take;
    loop_io.event_get_before = take_before;
    loop_io.event_position = position;
    loop_io.race_tick = no_tick;
    menu_screen = -1;
    render_mode = mode_editor;
  }
  void TearDown() override {
    render_mode = saved_mode;
    menu_screen = -1;
    memcpy(menu_keys, saved_keys, sizeof saved_keys);
    loop_io = saved_io;
    taken_x = taken_y = -1;
    EditorTrack::TearDown();
  }
  // Runs the main loop's ticks of one frame that advances the clock by n ticks.
  void run_ticks(int n) {
    frame_clock.stepped = 0;
    frame_clock.target = n / 128.0;
    mainloop_ticks(fixed_now());
  }
};

TEST_F(EditorMouse, AClickOnAModeButtonRightAfterMovingToItPicksTheMode) {
  menu_keys[menu_key_cursor_left] = event_mouse_left;

  // Mode button 3 in the sidebar; the frame saw the mouse over the map's middle.
  const int target = 3;
  ASSERT_NE(editor_state.editor_mode, target);
  editor_mode_buttons[target].rect = widget_rect{900, 100, 1000, 120};
  mouse_at(256, 256);
  const float before = height(128, 128);
  // Within the frame the mouse moved onto the button and clicked it.
  script = {{event_mouse_left, 1, 950, 110}, {event_mouse_left, 0, 950, 110}};
  run_ticks(1);

  EXPECT_EQ(editor_state.editor_mode, target);
  EXPECT_EQ(height(128, 128), before) << "the click landed on the map";
  EXPECT_EQ(mouse_pos[0], 950);
  EXPECT_EQ(mouse_pos[1], 110);

  editor_mode_buttons[target].rect = widget_rect{};
}

// A key goes where the mouse was when it was pressed, also when the mouse moved onto
// or off the sidebar within the frame: the widget under it takes the key, or the map.
TEST_F(EditorMouse, AKeyActsWhereTheMouseWasWhenItWasPressed) {
  editor_zoom.rect = widget_rect{900, 100, 1000, 120};
  editor_zoom.bar_x0 = 920;
  editor_zoom.bar_x1 = 1000;

  mouse_at(256, 256);
  const int map_x = mouse_pos[0], map_y = mouse_pos[1];
  struct {
    const char* what;
    int frame_x, frame_y;  // where the frame last saw the mouse
    int key, key_x, key_y;
    double zoom;
  } cases[] = {
      // onto the Zoom slider: the arrow steps the slider instead of panning
      {"arrow on the slider", map_x, map_y, ed_key_right, 950, 110, 1.125},
      // off the sidebar: '=' zooms instead of going to the slider
      {"'=' on the map", 950, 110, '=', map_x, map_y, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    editor_zoom.value = 1;
    const float cx = editor_state.view_center_x;
    mouse_pos[0] = c.frame_x;
    mouse_pos[1] = c.frame_y;
    editor_update();  // the hover of that frame
    script = {{c.key, 1, c.key_x, c.key_y}, {c.key, 0, c.key_x, c.key_y}};
    run_ticks(1);
    EXPECT_DOUBLE_EQ(editor_zoom.value, c.zoom);
    EXPECT_EQ(editor_state.view_center_x, cx) << "the view was panned";
  }

  editor_zoom.rect = widget_rect{};
}

// A button pressed on the map and let go while the menu is open (Esc in the middle of
// a stroke or a pan) ends that stroke or pan: moving the mouse afterwards neither
// raises the ground under it nor drags the view.
TEST_F(EditorMouse, AButtonLetGoUnderTheMenuEndsTheStrokeOrPan) {
  const int esc = 0x101;
  menu_keys[menu_key_esc] = esc;

  struct { const char* what; int button; } cases[] = {{"stroke", ed_mouse_left}, {"pan", ed_mouse_right}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    menu_screen = -1;
    mouse_at(128, 128);
    const int ax = mouse_pos[0], ay = mouse_pos[1];
    script = {{c.button, 1, ax, ay}, {esc, 1, ax, ay}, {esc, 0, ax, ay}, {c.button, 0, ax, ay},
              {esc, 1, ax, ay},      {esc, 0, ax, ay}};
    run_ticks(1);
    ASSERT_LT(menu_screen, 0);
    EXPECT_EQ(editor_state.left_button, 0);
    EXPECT_EQ(editor_state.pan_active, 0);

    // The mouse moves to another part of the map; the next ticks run the editor (a held
    // brush works every 32 ticks).
    const float before = height(192, 192);
    const float cx = editor_state.view_center_x, cz = editor_state.view_center_z;
    mouse_at(384, 384);
    taken_x = taken_y = -1;
    run_ticks(64);
    EXPECT_EQ(height(192, 192), before) << "the ground still rises under the mouse";
    EXPECT_EQ(editor_state.view_center_x, cx) << "the view still follows the mouse";
    EXPECT_EQ(editor_state.view_center_z, cz);
  }
}

}  // namespace
