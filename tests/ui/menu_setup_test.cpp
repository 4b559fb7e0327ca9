// Graphics/Sound Setup and Customize Controls: the video-mode switch asks the window
// for the right size, Roost Density acts at once, binding rows show what they are bound
// to, and a capture watches only the axes resting near their centre, then binds the
// next key (the main loop's half of the capture runs too).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/settings.h"
#include "game/startup.h"
#include "platform/input.h"
#include "platform/window.h"
#include "support/menus_keys.h"
#include "support/settings_reset.h"
#include "ui/menu.h"

namespace {

// One request to change the video mode, kept whole so a test can compare size and flags together.
struct mode_call {
  int width, height, flags;
};
// Lives at file level because the recorder below is a plain function with no fixture to reach. It
// has to be emptied before each use, since tests read entry 0 as the latest request.
std::vector<mode_call> mode_calls;
// Takes the place of menu_io.window_set_mode, so a mode switch is only noted down and no window is
// resized. It returns 1 whatever was asked.
int record_mode(window*, int width, int height, int flags) {
  mode_calls.push_back({width, height, flags});
  return 1;
}

// Runs each test against its own virtual 640x480 window and puts the shared menu_io and
// main_window globals back afterwards.
class SetupMenus : public ::testing::Test {
 protected:
  menu_io_t saved_io;
  window* saved_window;
  void SetUp() override {
    settings_restore_defaults();
    menus_install_keys();
    saved_io = menu_io;
    saved_window = main_window;
    menu_io.window_set_mode = record_mode;
    mode_calls.clear();
    main_window = window_open_virtual(640, 480);
    ASSERT_NE(main_window, nullptr);
    menu_screen = 0;
    menu_row = 0;
    menu_changed = 0;
    captured_binding = nullptr;
  }
  void TearDown() override {
    // A test may end with a capture still running. It has to be cancelled while main_window is
    // still the virtual window, so this comes before the close and the restore.
    if (captured_binding) mainloop_event(menus_esc, 1);  // ends the capture, closes the axes
    gl_window_close(main_window);
    main_window = saved_window;
    menu_io = saved_io;
    menu_screen = -1;
  }
  static void press(int code) {
    menu_changed = 0;
    menu_key(code);
  }
};

TEST_F(SetupMenus, MainMenuOpensBothScreens) {
  menu_row = 6;
  press(menus_enter);
  EXPECT_EQ(menu_screen, menu_graphics);
  menu_go(menu_main);
  menu_row = 7;
  press(menus_enter);
  EXPECT_EQ(menu_screen, menu_controls);
  // Row 7 of the main menu does not carry over: the opened screen starts at its top row.
  EXPECT_EQ(menu_row, 0);
}

TEST_F(SetupMenus, SwitchToSelectedModeAsksForTheRightSize) {
  static const char* options[] = {"Default Fullscreen", "Windowed", "800x600"};
  // Runs parallel to options, one width and height per entry. The first two entries hold 0x0
  // because they name no size of their own.
  static int sizes[3][2] = {{0, 0}, {0, 0}, {800, 600}};
  video_mode_table_t saved_table = video_mode_table;
  video_mode_table = video_mode_table_t{options, sizes, 3};
  setting_video_mode.options = options;
  setting_video_mode.count = 3;
  int saved_w = window_width, saved_h = window_height;
  // Differs from both the 640x480 virtual window and the 800x600 entry, so the windowed case can
  // only get 720x540 from these two globals.
  window_width = 720;
  window_height = 540;
  struct {
    int index;
    mode_call expected;
  } cases[] = {
      {1, {720, 540, 0}},
      {0, {0, 0, window_flag_fullscreen}},
      {2, {800, 600, window_flag_fullscreen}},
  };
  for (auto& c : cases) {
    mode_calls.clear();
    menu_screen = menu_graphics;
    menu_row = 1;
    setting_video_mode.index = c.index;
    press(menus_down);  // onto "Switch To Selected Mode Now"
    press(menus_enter);
    ASSERT_EQ(mode_calls.size(), 1u) << c.index;
    EXPECT_EQ(mode_calls[0].width, c.expected.width) << c.index;
    EXPECT_EQ(mode_calls[0].height, c.expected.height) << c.index;
    EXPECT_EQ(mode_calls[0].flags, c.expected.flags) << c.index;
    EXPECT_EQ(current_video_mode, c.index);
    EXPECT_EQ(menu_screen, menu_graphics);
  }
  // The fixture does not save these globals, and the options array belongs to this test, so they
  // are put back here.
  window_width = saved_w;
  window_height = saved_h;
  video_mode_table = saved_table;
  setting_video_mode.options = nullptr;
  setting_video_mode.count = 0;
}

TEST_F(SetupMenus, RowsEditTheirSettingsAndRoostDensityActsAtOnce) {
  menu_screen = menu_graphics;
  menu_row = 11;
  // Pins the starting value, because the next check relies on one press adding 10: 250 becomes
  // 260.
  ASSERT_EQ(setting_roost_density.value, 250);
  press(menus_right);
  EXPECT_EQ(setting_roost_density.value, 260);
  // The value in use follows in the same press, without leaving the screen or applying anything.
  EXPECT_EQ(roost_frequency, 260);
  menu_row = 12;
  press(menus_right);  // Enable Lens Flares: Yes -> No
  EXPECT_EQ(setting_lens_flare.index, 0);
  menu_row = 18;
  press(menus_down);  // the last row stays
  press(menus_left);
  EXPECT_EQ(menu_row, 18);
  EXPECT_EQ(setting_volume.value, 9);
  menu_row = 0;
  press(menus_enter);
  EXPECT_EQ(menu_screen, menu_main);
}

TEST_F(SetupMenus, BindingRowsShowWhatTheyAreBoundTo) {
  // A local binding, so the real control settings stay untouched while each case fills in its key,
  // axis and direction.
  control_binding b = {"Throttle", nullptr, 0, nullptr, nullptr, 0, 1, {}};
  char text[1100];
  struct {
    const char* key;
    const char* axis;
    float high;
    bool captured;
    const char* shown;
  } cases[] = {
      {"x", nullptr, 1, false, "x"},
      {nullptr, "Joystick1 axis 2", 0.9375f, false, "Joystick1 axis 2 (Positive)"},
      {nullptr, "Joystick1 axis 2", -0.9375f, false, "Joystick1 axis 2 (Negative)"},
      {nullptr, "Joystick1 axis 2", 0, false, "Joystick1 axis 2 (Positive)"},
      {nullptr, nullptr, 1, false, "None"},
      {"x", nullptr, 1, true, "<<PRESS A KEY>>"},
  };
  // The sign of axis_high picks the suffix, with 0 counted as positive. The last case keeps its
  // key "x" and still shows the prompt, so a running capture wins over the bound name.
  for (auto& c : cases) {
    b.bound_key = c.key;
    b.axis_name = c.axis;
    b.axis_high = c.high;
    captured_binding = c.captured ? &b : nullptr;
    control_row_text(&b, text, sizeof text);
    EXPECT_STREQ(text, c.shown);
  }
  // Otherwise the prompt would hide the long name below, and TearDown would take the leftover
  // pointer to this local for a live capture.
  captured_binding = nullptr;
  std::string long_name(2000, 'k');
  b.bound_key = long_name.c_str();
  control_row_text(&b, text, sizeof text);
  // The buffer holds 1100 bytes, yet the 2000-character name is cut to 1023, so the limit is the
  // function's own and not the size passed in.
  EXPECT_EQ(strlen(text), 1023u);
}

TEST_F(SetupMenus, CaptureWatchesCentredAxesThenBindsTheNextKey) {
  int id = virtual_device_add(main_window, "Pedals", 3, 0, 0);
  ASSERT_NE(id, 0);
  virtual_device_axis(main_window, id, 0, 32767);  // resting at full travel: ignored
  virtual_device_axis(main_window, id, 1, 16384);  // exactly half: watched
  virtual_device_axis(main_window, id, 2, -16385); // beyond half the other way: ignored
  menu_screen = menu_controls;
  menu_row = 2;  // "Front Brake"
  press(' ');    // space does not start a capture
  EXPECT_EQ(captured_binding, nullptr);
  // The row spans x 0 to 600 and y 100 to 120. The pointer at (700, 110) is level with it but past
  // its right edge.
  setting_front_brake_key.rect = widget_rect{0, 100, 600, 120};
  menus_mouse(700, 110);
  press(menus_click);  // a click outside the row does not either
  EXPECT_EQ(captured_binding, nullptr);
  press(menus_enter);
  ASSERT_EQ(captured_binding, &setting_front_brake_key);
  ASSERT_NE(watched_axes, nullptr);
  std::vector<std::string> names;
  // The list ends with a null entry, and watched_axis_names uses the same indices.
  for (int i = 0; watched_axes[i]; i++) names.push_back(watched_axis_names[i]);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_NE(names[0].find("axis 1"), std::string::npos) << names[0];

  // While capturing, the mouse does not move the row.
  menus_mouse(5, 5);
  update_menu_hover();
  EXPECT_EQ(menu_row, 2);

  int code = event_key_base + 0x1E;  // the A key
  const char* name = key_name(main_window, code);
  ASSERT_NE(name, nullptr);
  // The key goes through mainloop_event instead of menu_key, because the main loop is what
  // finishes a capture.
  mainloop_event(code, 1);
  EXPECT_EQ(captured_binding, nullptr);
  EXPECT_EQ(watched_axes, nullptr);
  EXPECT_EQ(setting_front_brake_key.bound_code, code);
  EXPECT_STREQ(setting_front_brake_key.bound_key, name);
}

TEST_F(SetupMenus, CaptureWithoutAxesWaitsForAKeyAndEscCancels) {
  menu_screen = menu_controls;
  menu_row = 1;
  const char* before = setting_throttle_key.bound_key;
  menus_mouse(10, 10);
  setting_throttle_key.rect = widget_rect{0, 0, 600, 20};
  // The pointer at (10, 10) lies inside the rectangle set above, so here the click does start the
  // capture.
  press(menus_click);
  ASSERT_EQ(captured_binding, &setting_throttle_key);
  // This test adds no device to the virtual window, so there is no axis to watch and the capture
  // waits for a key alone.
  EXPECT_EQ(watched_axes, nullptr);
  mainloop_event(menus_esc, 1);
  EXPECT_EQ(captured_binding, nullptr);
  // Compares the pointers, not the text, so it shows that the old binding was left in place and
  // not replaced by an equal name.
  EXPECT_EQ(setting_throttle_key.bound_key, before);
}

}  // namespace
