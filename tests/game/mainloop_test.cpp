// The main loop driven through mainloop_io: a fake clock, a scripted event source, a
// counting race tick and a fake bike that records what the controls give it.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "game/cmdline.h"
#include "game/controls.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/util.h"
#include "ui/menu.h"

namespace {

struct ScriptedEvent {
  double at;
  int code;
  int pressed;
  int x = -1, y = -1;  // the mouse position queued with it (-1: none)
};

struct FakeWorld {
  double now = 100.0;
  double frame_cost = 0;  // wall time each frame takes before pacing
  std::deque<ScriptedEvent> events;
  std::vector<double> sleeps;
  int race_ticks = 0;
  std::vector<control_outputs> applied;  // one per tick that drove the bike
  float clutch = 1;
  int gear = 0, last_shift = 0;
  int taken_x = -1, taken_y = -1;
  int draws = 1;         // frames are drawable
  int fullscreen = 0;    // the window is fullscreen
};
FakeWorld* world;

double fake_now() { return world->now; }
void fake_sleep(double s) {
  world->sleeps.push_back(s);
  world->now += s;
}
int fake_get(int* code, int* pressed) {
  if (world->events.empty() || world->events.front().at > world->now) return 0;
  *code = world->events.front().code;
  *pressed = world->events.front().pressed;
  world->taken_x = world->events.front().x;
  world->taken_y = world->events.front().y;
  world->events.pop_front();
  return 1;
}
int fake_position(int* x, int* y) {
  if (world->taken_x < 0) return 0;
  *x = world->taken_x;
  *y = world->taken_y;
  return 1;
}
int fake_fullscreen() { return world->fullscreen; }
int fake_get_before(int* code, int* pressed, double t) {
  if (world->events.empty() || world->events.front().at > t) return 0;
  return fake_get(code, pressed);
}
int fake_frame_begin(int* w, int* h) {
  world->now += world->frame_cost;
  *w = 320;
  *h = 240;
  return world->draws;
}
int fake_frame_end() { return 1; }
int fake_pixels(int, int, unsigned char*) { return 1; }
void fake_view(int) {}
void fake_race_tick() { world->race_ticks++; }
float fake_clutch(const bike*) { return world->clutch; }
void fake_apply(bike*, const control_outputs* out) {
  world->applied.push_back(*out);
  world->clutch = out->clutch;
  // The bike's own shift rule: an input equal to the last one does nothing.
  if (out->shift != world->last_shift) {
    world->last_shift = out->shift;
    world->gear += out->shift;
  }
}

int fake_bike_storage;
bike* const fake_bike = (bike*)&fake_bike_storage;

const int key_x = 0x1000 + 0x2D, key_z = 0x1000 + 0x2C, key_left = 0x1000 + 0x14B,
          key_right = 0x1000 + 0x14D, key_up = 0x1000 + 0x148, key_rctrl = 0x1000 + 0x11D,
          key_pause = 0x1000 + 0x45, key_dot = 0x1000 + 0x34, key_n = 0x1000 + 0x31, key_esc = 0x1000 + 0x01;

struct MainLoopTest : ::testing::Test {
  FakeWorld w;

  // The main menu's nine rows, 20 pixels apart (set here: no frame is drawn), on
  // screen, with the left button (0x2000) as the menus' click. Gives the click key it
  // replaced.
  int lay_out_main_menu() {
    w.frame_cost = 0.125;
    w.draws = 0;
    widget_list rows = menu_widget_list(0);
    for (int i = 0; rows[i]; i++) *rows[i] = widget_rect{0, 20 * i, 200, 20 * i + 18};
    const int saved_click = menu_keys[menu_key_cursor_left];
    menu_keys[menu_key_cursor_left] = 0x2000;
    menu_screen = 0;
    return saved_click;
  }

  void SetUp() override {
    world = &w;
    cmdline_reset();
    loop_io.now = fake_now;
    loop_io.sleep = fake_sleep;
    loop_io.event_get = fake_get;
    loop_io.event_get_before = fake_get_before;
    loop_io.frame_begin = fake_frame_begin;
    loop_io.frame_end = fake_frame_end;
    loop_io.read_pixels = fake_pixels;
    loop_io.draw_view = fake_view;
    loop_io.race_tick = fake_race_tick;
    loop_io.bike_clutch = fake_clutch;
    loop_io.apply_controls = fake_apply;
    loop_io.event_position = fake_position;
    loop_io.window_fullscreen = fake_fullscreen;

    controls_init();
    struct { control_binding* b; int code; } keys[] = {
        {&setting_throttle_key, key_x}, {&setting_clutch_key, key_z}, {&setting_left_key, key_left},
        {&setting_right_key, key_right}, {&setting_upshift_key, key_up}, {&setting_dab_key, key_rctrl},
        {&setting_pause_key, key_pause}, {&setting_step_key, key_dot}, {&setting_lean_forward_key, key_n}};
    for (auto& k : keys) {
      if (!k.b->bound_key) k.b->bound_key = "bound";
      k.b->bound_code = k.code;
    }
    menu_keys[menu_key_esc] = key_esc;
    setting_sticky_dab.index = 0;
    setting_reverse_steering.index = 0;

    snprintf(track.folder, sizeof track.folder, "%s", "test");
    for (int i = 0; i < max_riders; i++) {
      rider_slots[i] = nullptr;
      slot_kind[i] = 1;
    }
    rider_slots[0] = fake_bike;
    slot_kind[0] = 0;
    viewed_slot = 0;
    menu_screen = -1;
    paused = 0;
    quit_requested = 0;
    render_mode = mode_first_person;
    frame_clock = frame_clock_t{0, 0, 0, 1.0, 0};
    game_clock = 0;
    mainloop_start();
  }
  void TearDown() override {
    rider_slots[0] = nullptr;
    track.folder[0] = 0;
  }
  void event(double ticks_after_start, int code, int pressed, int x = -1, int y = -1) {
    w.events.push_back({frame_clock.previous_wall + ticks_after_start / 128.0, code, pressed, x, y});
  }
};

TEST_F(MainLoopTest, LockFpsAdvancesExactlyOneOverRatePerFrame) {
  lock_fps = 32;
  const double costs[] = {0.001, 0.02, 0.5, 0.0};
  double clock_before = game_clock;
  for (double cost : costs) {
    w.frame_cost = cost;
    int ticks_before = w.race_ticks;
    ASSERT_TRUE(mainloop_pass());
    EXPECT_DOUBLE_EQ(game_clock - clock_before, 1.0 / 32);
    EXPECT_EQ(w.race_ticks - ticks_before, 4);
    clock_before = game_clock;
  }
  // A quick frame waits for the rest of its period.
  ASSERT_FALSE(w.sleeps.empty());
  EXPECT_NEAR(w.sleeps[0], 1.0 / 32 - 0.001, 1e-9);
}

TEST_F(MainLoopTest, WarpRuns100TicksPerFrame) {
  warp_mode = 1;
  for (int frame = 1; frame <= 3; frame++) {
    ASSERT_TRUE(mainloop_pass());
    EXPECT_EQ(w.race_ticks, 100 * frame);
  }
}

TEST_F(MainLoopTest, SlowFrameAdvancesAtMostAnEighthOfASecond) {
  w.frame_cost = 1.0;
  ASSERT_TRUE(mainloop_pass());
  EXPECT_DOUBLE_EQ(game_clock, 0.125);
  EXPECT_EQ(w.race_ticks, 16);
  // A frame shorter than a tick sleeps instead of spinning, then runs one tick.
  w.frame_cost = 0.002;
  ASSERT_TRUE(mainloop_pass());
  ASSERT_FALSE(w.sleeps.empty());
  EXPECT_NEAR(w.sleeps.back(), 1.0 / 128 - 0.002, 1e-9);
  EXPECT_EQ(w.race_ticks, 17);
}

TEST_F(MainLoopTest, EventsArriveInTheTickOfTheirTimeStamp) {
  w.frame_cost = 0.125;  // 16 ticks per frame, tick k at start + k/128
  event(5.5, key_x, 1);  // throttle down during tick 6
  event(9.5, key_x, 0);  // up during tick 10
  event(12.2, key_left, 1);  // pressed and released within tick 13
  event(12.6, key_left, 0);
  ASSERT_TRUE(mainloop_pass());
  ASSERT_EQ(w.applied.size(), 16u);
  for (int k = 1; k <= 16; k++) {
    float expect = (k >= 6 && k <= 9) ? 1.0f : 0.0f;
    EXPECT_EQ(w.applied[k - 1].throttle, expect) << "tick " << k;
    EXPECT_EQ(w.applied[k - 1].steer, 0.0f) << "tick " << k;  // only the last state counts
  }
}

TEST_F(MainLoopTest, ControlRowsBecomeChannelSums) {
  struct Case {
    std::vector<int> held;
    int reversed;
    float steer, lean;
  } cases[] = {
      {{key_left}, 0, +1, 0},
      {{key_right}, 0, -1, 0},
      {{key_left, key_right}, 0, 0, 0},
      {{key_left}, 1, -1, 0},
      {{key_n}, 0, 0, -1},
  };
  for (const Case& c : cases) {
    setting_reverse_steering.index = c.reversed;
    w.applied.clear();
    w.frame_cost = 1.0 / 128;
    for (int code : c.held) event(0, code, 1);
    ASSERT_TRUE(mainloop_pass());
    for (int code : c.held) event(0, code, 0);
    ASSERT_FALSE(w.applied.empty());
    EXPECT_EQ(w.applied.back().steer, c.steer);
    EXPECT_EQ(w.applied.back().lean, c.lean);
    ASSERT_TRUE(mainloop_pass());  // releases
  }
}

TEST_F(MainLoopTest, ClutchEngagesAtOnceAndRampsOut) {
  w.frame_cost = 1.0 / 128;
  event(0, key_z, 1);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(w.applied.back().clutch, 0.0f);  // lever pulled: no drive at once
  event(0, key_z, 0);
  for (int tick = 1; tick <= 40; tick++) {
    ASSERT_TRUE(mainloop_pass());
    float expect = tick < 32 ? tick * 4.0f / 128 : 1.0f;
    if (tick <= 32) { EXPECT_NEAR(w.applied.back().clutch, expect, 1e-5) << "tick " << tick; }
  }
  // It may overshoot the target by less than one step; never by more.
  EXPECT_LT(w.applied.back().clutch, 1.0f + 4.0f / 128);
  // The helper on its own: half a pull aims at 1 - 0.5 * 8/7.
  float sums[channel_count] = {};
  sums[channel_clutch] = 0.5f;
  EXPECT_NEAR(controls_compute(sums, 1.0f, 0, 0).clutch, 1 - 0.5f * 8 / 7, 1e-6);
  EXPECT_NEAR(controls_compute(sums, 0.0f, 0, 0).clutch, 4.0f / 128, 1e-6);
}

TEST_F(MainLoopTest, StickySitDabTogglesOnEachPress) {
  setting_sticky_dab.index = 1;
  w.frame_cost = 1.0 / 128;
  std::vector<float> seen;
  const int presses[][2] = {{1, 1}, {0, 0}, {0, 0}, {1, 1}, {0, 0}, {1, 1}};
  for (auto& p : presses) {
    if (p[0]) event(0, key_rctrl, 1);
    ASSERT_TRUE(mainloop_pass());
    seen.push_back(w.applied.back().sit_dab);
    event(0, key_rctrl, 0);
    ASSERT_TRUE(mainloop_pass());
    seen.push_back(w.applied.back().sit_dab);
  }
  const std::vector<float> expect = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1};
  EXPECT_EQ(seen, expect);
  // Without the setting the channel passes straight through.
  setting_sticky_dab.index = 0;
  event(0, key_rctrl, 1);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(w.applied.back().sit_dab, 1.0f);
  event(0, key_rctrl, 0);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(w.applied.back().sit_dab, 0.0f);
}

TEST_F(MainLoopTest, HeldShiftGivesOneGearChange) {
  w.frame_cost = 4.0 / 128;  // four ticks per frame
  event(0, key_up, 1);
  ASSERT_TRUE(mainloop_pass());
  ASSERT_TRUE(mainloop_pass());
  for (const control_outputs& o : w.applied) EXPECT_EQ(o.shift, 1);
  EXPECT_EQ(w.gear, 1);
  event(0, key_up, 0);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(w.applied.back().shift, 0);
  event(0, key_up, 1);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(w.gear, 2);
}

TEST_F(MainLoopTest, StepWhilePausedRunsExactlyOneRaceTick) {
  w.frame_cost = 0.125;
  event(1, key_pause, 1);
  event(1.5, key_pause, 0);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(paused, 1);
  int before = w.race_ticks;
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(w.race_ticks, before);  // paused: no ticks
  event(0.5, key_dot, 1);
  event(1, key_dot, 0);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(w.race_ticks, before + 1);
  event(0.5, key_dot, 1);
  event(1, key_dot, 0);
  event(3, key_dot, 1);
  event(4, key_dot, 0);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(w.race_ticks, before + 3);
  // Step does nothing while running.
  event(0.5, key_pause, 1);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(paused, 0);
}

TEST_F(MainLoopTest, MenuFreezesASinglePlayerRace) {
  w.frame_cost = 0.125;
  event(0, key_esc, 1);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(menu_screen, 0);
  int before = w.race_ticks;
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(w.race_ticks, before);
  event(0, key_esc, 1);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(menu_screen, -1);
  EXPECT_GT(w.race_ticks, before);
}

TEST_F(MainLoopTest, AClickActsWhereThePressHappenedNotWhereTheFrameSawTheMouse) {
  const int saved_click = lay_out_main_menu();
  menu_row = 0;
  // The frame read the mouse over the first row ("New Race"); within the same frame
  // it moved to the last row ("Quit") and clicked there.
  mouse_pos[0] = 50;
  mouse_pos[1] = 10;
  event(3, 0x2000, 1, 50, 170);
  event(4, 0x2000, 0, 50, 170);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(menu_screen, menu_quit);
  EXPECT_EQ(mouse_pos[1], 170);
  // Keys do not move the mouse.
  event(1, key_x, 1, 5, 5);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(mouse_pos[0], 50);
  EXPECT_EQ(mouse_pos[1], 170);
  menu_keys[menu_key_cursor_left] = saved_click;
  menu_screen = -1;
  quit_requested = 0;
}

TEST_F(MainLoopTest, AClickWithAStillPointerActsOnTheWidgetUnderIt) {
  // The hot row moved away from a pointer at rest: by a key, or by a new screen, which
  // starts on its first row (Start lies where the main menu's New Race was). The click
  // still works the widget under the pointer.
  const int saved_click = lay_out_main_menu();
  mouse_pos[0] = 51;
  mouse_pos[1] = 10;
  update_menu_hover();  // the pointer came to rest over "New Race"
  ASSERT_EQ(menu_row, 0);
  menu_row = 8;  // a key took the hot row to "Quit"
  event(3, 0x2000, 1, 51, 10);
  event(4, 0x2000, 0, 51, 10);
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(menu_screen, menu_new_race);
  menu_keys[menu_key_cursor_left] = saved_click;
  menu_screen = -1;
}

TEST_F(MainLoopTest, OnlyAWindowedFrameUpdatesTheSavedWindowSize) {
  widget_choice* mode = setting_choice("Video Mode");
  ASSERT_NE(mode, nullptr);
  const char* options[] = {"Default Fullscreen", "Windowed", "1024x768"};
  const char* const* saved_options = mode->options;
  int saved_count = mode->count, saved_index = mode->index;
  mode->options = options;
  mode->count = 3;
  mode->index = 1;  // reads "Windowed"
  window_width = 800;
  window_height = 600;
  w.fullscreen = 1;  // ... while the window is still fullscreen (320 x 240 frames)
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(window_width, 800);
  EXPECT_EQ(window_height, 600);
  EXPECT_EQ(window_size[0], 320);
  w.fullscreen = 0;
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(window_width, 320);
  EXPECT_EQ(window_height, 240);
  mode->index = 0;  // fullscreen by the choice: never the windowed size
  window_width = 800;
  ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(window_width, 800);
  mode->options = saved_options;
  mode->count = saved_count;
  mode->index = saved_index;
}

TEST_F(MainLoopTest, CloseRequestEndsTheLoop) {
  w.frame_cost = 0.125;
  event(2, 0xDEAD, 1);
  EXPECT_TRUE(mainloop_pass());
  EXPECT_EQ(quit_requested, 1);
  EXPECT_FALSE(mainloop_pass());
}

TEST_F(MainLoopTest, ConsoleLinesExpireFrameByFrame) {
  lock_fps = 64;
  console_clear();
  console_print("hello");
  for (int frame = 0; frame < 64 * 3; frame++) ASSERT_TRUE(mainloop_pass());
  EXPECT_EQ(console_ring.visible, 0);  // 2 s after the message it went
}

}  // namespace
