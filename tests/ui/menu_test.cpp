// Menu navigation: rows stepped and clamped, screens changed by buttons with the row
// reset on every change, one change per tick, the hover rule, the file chooser's pages,
// and the race starts of New Race, Playback Race and Time Trial with the settings the
// player chose (restart_race and the disconnect are recorded, not run).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/util.h"
#include "net/client.h"
#include "support/menus_keys.h"
#include "support/settings_reset.h"
#include "ui/menu.h"

namespace {

struct race_call {
  std::vector<int> assignments;  // empty for none
  int from_demo, record, time_limit, laps, skill;
  std::string demo_file;
};
std::vector<race_call> races;
int disconnects;

void record_restart(const int* a, int from_demo, int record, int time_limit, int laps, int skill) {
  race_call c{{}, from_demo, record, time_limit, laps, skill, demo_file_arg};
  if (a) c.assignments.assign(a, a + max_riders);
  races.push_back(c);
}
void record_disconnect() {
  disconnects++;
  client_socket_open = 0;
}

const char* const track_names[45] = {
    "T0",  "T1",  "T2",  "T3",  "T4",  "T5",  "T6",  "T7",  "T8",  "T9",  "T10", "T11", "T12", "T13", "T14",
    "T15", "T16", "T17", "T18", "T19", "T20", "T21", "T22", "T23", "T24", "T25", "T26", "T27", "T28", "T29",
    "T30", "T31", "T32", "T33", "T34", "T35", "T36", "T37", "T38", "T39", "T40", "T41", "T42", "T43", "T44",
};

class Menus : public ::testing::Test {
 protected:
  widget_choice saved_track;
  demo_list_t saved_demos;
  menu_io_t saved_io;
  int saved_rotation;

  void SetUp() override {
    settings_restore_defaults();
    menus_install_keys();
    saved_track = setting_track;
    saved_demos = demo_list;
    saved_io = menu_io;
    saved_rotation = lineup_rotation;
    menu_io.restart_race = record_restart;
    menu_io.client_disconnect = record_disconnect;
    races.clear();
    disconnects = 0;
    client_socket_open = 0;
    menu_screen = 0;
    menu_row = 0;
    menu_changed = 0;
    quit_requested = 0;
    captured_binding = nullptr;
    demo_file_arg[0] = 0;
    lineup_rotation = 0;
  }
  void TearDown() override {
    setting_track = saved_track;
    demo_list = saved_demos;
    menu_io = saved_io;
    lineup_rotation = saved_rotation;
    menu_screen = -1;
    quit_requested = 0;
  }
  // Presses one key as the main loop does between ticks (no screen change pending).
  static void press(int code) {
    menu_changed = 0;
    menu_key(code);
  }
  static void presses(std::initializer_list<int> codes) {
    for (int c : codes) press(c);
  }
  static void tracks(int n) {
    setting_track.options = track_names;
    setting_track.count = n;
    setting_track.index = 0;
  }
  static bool console_has(const char* text) {
    for (int i = 0; i < console_lines; i++)
      if (strstr(console_ring.lines[i], text)) return true;
    return false;
  }
};

TEST_F(Menus, MainMenuRowsClampAtBothEnds) {
  struct {
    std::vector<int> keys;
    int row;
  } cases[] = {
      {{menus_up}, 0},
      {{menus_down}, 1},
      {{menus_down, menus_down, menus_up}, 1},
      {std::vector<int>(20, menus_down), 8},
      {{menus_left, menus_right, 'x'}, 0},
  };
  for (auto& c : cases) {
    menu_screen = 0;
    menu_row = 0;
    for (int k : c.keys) press(k);
    EXPECT_EQ(menu_screen, 0);
    EXPECT_EQ(menu_row, c.row);
  }
}

TEST_F(Menus, MainMenuButtonsOpenTheirScreensOnRowZero) {
  struct {
    int row, key, screen;
  } cases[] = {
      {0, menus_enter, menu_new_race}, {1, ' ', menu_playback},        {3, menus_keypad_enter, menu_time_trial},
      {8, menus_enter, menu_quit},
      {2, menus_enter, menu_series}, {4, menus_enter, menu_multiplayer},
      {1, menus_right, menu_main},
  };
  for (auto& c : cases) {
    menu_screen = 0;
    menu_row = c.row;
    press(c.key);
    EXPECT_EQ(menu_screen, c.screen) << "row " << c.row;
    EXPECT_EQ(menu_row, c.screen == menu_main ? c.row : 0) << "row " << c.row;
  }
}

TEST_F(Menus, OneScreenChangePerTickAndTheQuitScreenEndsOnAnyKey) {
  menu_row = 8;
  menu_key(menus_enter);  // Quit
  EXPECT_EQ(menu_screen, menu_quit);
  EXPECT_EQ(menu_changed, 1);
  menu_key('x');  // same tick: ignored
  EXPECT_EQ(quit_requested, 0);
  press('x');
  EXPECT_EQ(quit_requested, 1);
}

TEST_F(Menus, APressAfterAScreenChangeInTheSameTickIsIgnored) {
  mainloop_event(menus_down, 0);  // a release: the loop notes the screen of this tick
  menu_changed = 0;
  mainloop_event(menus_enter, 1);  // New Race
  mainloop_event(menus_down, 1);   // same tick: must not act on the new screen
  EXPECT_EQ(menu_screen, menu_new_race);
  EXPECT_EQ(menu_row, 0);
  menu_changed = 0;  // the next tick
  mainloop_event(menus_down, 1);
  EXPECT_EQ(menu_row, 1);
}

TEST_F(Menus, BackButtonsReturnToTheMainMenuOnRowZero) {
  for (int screen : {menu_new_race, menu_playback, menu_time_trial}) {
    menu_screen = screen;
    menu_row = 1;
    press(menus_up);  // the back button
    EXPECT_EQ(menu_row, 0);
    press(menus_enter);
    EXPECT_EQ(menu_screen, menu_main) << screen;
    EXPECT_EQ(menu_row, 0);
  }
}

TEST_F(Menus, EscClosesAndReopensOnTheMainMenu) {
  menu_screen = menu_time_trial;
  menu_row = 3;
  mainloop_event(menus_esc, 1);
  EXPECT_EQ(menu_screen, -1);
  mainloop_event(menus_esc, 0);
  menu_changed = 0;
  mainloop_event(menus_esc, 1);
  EXPECT_EQ(menu_screen, 0);
  EXPECT_EQ(menu_row, 0);
}

TEST_F(Menus, HoverPicksTheRowOnlyWhenThePointerMovesOverAWidget) {
  widget_list list = main_menu_widgets();
  for (int i = 0; list[i]; i++) *list[i] = widget_rect{0, 10 + 20 * i, 200, 30 + 20 * i};
  menus_mouse(100, 10 + 20 * 3 + 5);
  update_menu_hover();
  EXPECT_EQ(menu_row, 3);
  press(menus_down);
  update_menu_hover();  // pointer at rest: the key's row stays
  EXPECT_EQ(menu_row, 4);
  menus_mouse(300, 50);  // over no widget
  update_menu_hover();
  EXPECT_EQ(menu_row, 4);
  menus_mouse(100, 10 + 20 * 6 + 5);
  control_binding b = {};
  captured_binding = &b;  // waiting for a key: the mouse does not move the row
  update_menu_hover();
  EXPECT_EQ(menu_row, 4);
  captured_binding = nullptr;
  menus_mouse(101, 10 + 20 * 6 + 5);
  update_menu_hover();
  EXPECT_EQ(menu_row, 6);
  menus_mouse(101, 10 + 20 * 7);  // exactly on the edge between rows 6 and 7
  update_menu_hover();
  EXPECT_EQ(menu_row, 6);
}

TEST_F(Menus, ChooserPagesOverFortyFiveTracks) {
  tracks(45);
  menu_screen = menu_new_race;
  menu_row = 2;
  press(menus_enter);
  ASSERT_EQ(menu_screen, menu_file_list);
  EXPECT_EQ(menu_row, 0);
  // Page 1 and 2 hold 20 each, page 3 five.
  menu_row = 22;
  press(menus_enter);
  press(menus_enter);
  menu_row = 2 + 4;  // the fifth entry of the last page
  press(menus_down);
  EXPECT_EQ(menu_row, 22);  // straight to Next Page
  press(menus_up);
  EXPECT_EQ(menu_row, 6);
  press(menus_down);
  press(menus_enter);  // Next Page on the last page stays there
  EXPECT_EQ(menu_row, 22);
  press(menus_up);
  press(menus_enter);
  EXPECT_EQ(setting_track.index, 44);
  EXPECT_EQ(menu_screen, menu_new_race);
  EXPECT_EQ(menu_row, 0);
}

TEST_F(Menus, ChooserPickOnTheSecondPageAndCancel) {
  tracks(45);
  menu_screen = menu_time_trial;
  menu_row = 2;
  press(menus_click);  // a click anywhere opens the chooser from the Track row
  ASSERT_EQ(menu_screen, menu_file_list);
  menu_row = 22;
  press(menus_enter);
  menu_row = 2 + 3;
  press(menus_enter);
  EXPECT_EQ(setting_track.index, 23);
  EXPECT_EQ(menu_screen, menu_time_trial);
  EXPECT_EQ(menu_row, 0);

  file_chooser_open(&setting_track, "Choose Track");
  menu_row = 1;
  press(menus_enter);  // Prev Page on the first page stays
  press(menus_up);
  press(menus_enter);  // Cancel
  EXPECT_EQ(menu_screen, menu_time_trial);
  EXPECT_EQ(setting_track.index, 23);
}

TEST_F(Menus, EmptyChooserSkipsFromPrevToNextPage) {
  tracks(0);
  file_chooser_open(&setting_track, "Choose Track");
  press(menus_down);
  EXPECT_EQ(menu_row, 1);
  press(menus_down);
  EXPECT_EQ(menu_row, 22);
  press(menus_up);
  EXPECT_EQ(menu_row, 1);
}

TEST_F(Menus, NewRaceStartsWithTheChosenSettingsAndGates) {
  tracks(3);
  menu_screen = menu_new_race;
  presses({menus_down, menus_down, menus_right});  // Track: second
  presses({menus_down, menus_right});              // Record Demo: Yes
  presses({menus_down, menus_left});               // Robot Skill: Expert
  presses({menus_down, menus_right, menus_right, menus_right});  // Minutes 3
  presses({menus_down, menus_left, menus_left});                  // Laps 3
  presses({menus_down, menus_right});                             // Gate 1: Human
  for (int i = 0; i < 3; i++) press(menus_down);
  presses({menus_right, menus_right, menus_right, menus_right});  // Gate 4: Robot (4 stroke)
  setting_slot[39].index = gate_robot;
  EXPECT_EQ(setting_track.index, 1);
  menu_row = 1;
  press(menus_enter);
  EXPECT_EQ(menu_screen, -1);
  ASSERT_EQ(races.size(), 1u);
  const race_call& r = races[0];
  ASSERT_EQ(r.assignments.size(), (size_t)max_riders);
  EXPECT_EQ(r.assignments[0], gate_human);
  EXPECT_EQ(r.assignments[3], gate_robot_250);
  EXPECT_EQ(r.assignments[39], gate_robot);
  EXPECT_EQ(r.from_demo, 0);
  EXPECT_EQ(r.record, 1);
  EXPECT_EQ(r.time_limit, 3 * 60 * 128);
  EXPECT_EQ(r.laps, 3);
  EXPECT_EQ(r.skill, 2);
  EXPECT_EQ(disconnects, 0);
  // No rotation: the line-up stays for the next start.
  EXPECT_EQ(setting_slot[0].index, gate_human);
  EXPECT_EQ(gate_assignments[3], gate_robot_250);
}

TEST_F(Menus, LineupRotationPreparesTheNextStart) {
  for (int i = 0; i < max_riders; i++) setting_slot[i].index = 0;
  setting_slot[0].index = gate_human;
  setting_slot[1].index = gate_robot_125;
  setting_slot[39].index = gate_robot;
  lineup_rotation = 1;
  client_socket_open = 1;
  menu_screen = menu_new_race;
  menu_row = 1;
  press(menus_enter);
  ASSERT_EQ(races.size(), 1u);
  EXPECT_EQ(disconnects, 1);  // online: left the server first
  EXPECT_EQ(races[0].assignments[0], gate_human);  // this race keeps its line-up
  EXPECT_EQ(races[0].assignments[39], gate_robot);
  EXPECT_EQ(setting_slot[0].index, gate_robot);  // Gate 40's entry is now in Gate 1
  EXPECT_EQ(setting_slot[1].index, gate_human);
  EXPECT_EQ(setting_slot[2].index, gate_robot_125);
  EXPECT_EQ(gate_assignments[1], gate_human);
  menu_screen = menu_new_race;
  menu_row = 1;
  press(menus_enter);
  ASSERT_EQ(races.size(), 2u);
  EXPECT_EQ(races[1].assignments[0], gate_robot);
  EXPECT_EQ(races[1].assignments[1], gate_human);

  // A negative rotation is taken as an unsigned number: 2^32 - 1 = 15 mod 40.
  for (int i = 0; i < max_riders; i++) setting_slot[i].index = 0;
  setting_slot[0].index = gate_human;
  lineup_rotation = -1;
  menu_screen = menu_new_race;
  menu_row = 1;
  press(menus_enter);
  EXPECT_EQ(setting_slot[15].index, gate_human);
}

TEST_F(Menus, TimeTrialStartsAloneAndLeavesTheServer) {
  client_socket_open = 1;
  setting_skill.index = 1;
  menu_screen = menu_time_trial;
  presses({menus_down, ' '});
  EXPECT_EQ(menu_screen, -1);
  ASSERT_EQ(races.size(), 1u);
  EXPECT_TRUE(races[0].assignments.empty());
  EXPECT_EQ(races[0].from_demo, 0);
  EXPECT_EQ(races[0].record, 0);
  EXPECT_EQ(races[0].time_limit, 0);
  EXPECT_EQ(races[0].laps, 1000);
  EXPECT_EQ(races[0].skill, 1);
  EXPECT_EQ(disconnects, 1);
}

TEST_F(Menus, PlaybackRacesAgainstTheDemoFromTheFirstHumanGate) {
  const char* files[] = {"demos/first.qzdemo", "demos/default.qzdemo"};
  const char* names[] = {"first", "default"};
  demo_list = demo_list_t{files, names, 2, 0};
  struct {
    int mode, record, human_a, human_b, entry;
    int player_gate, record_passed;
    bool message;
  } cases[] = {
      {1, 1, 4, 8, 0, 4, 1, false},    // Gate 5 and Gate 9 Human: gate 5
      {1, 0, -1, -1, 0, 0, 0, false},  // no Human gate: gate 1
      {1, 1, -1, -1, 1, 0, 0, true},   // playing the recording file: no recording
      {0, 1, 4, -1, 1, -1, 0, false},  // Playback Only never records nor takes a gate
  };
  for (auto& c : cases) {
    races.clear();
    memset(&console_ring, 0, sizeof console_ring);
    for (int i = 0; i < max_riders; i++) setting_slot[i].index = gate_robot;
    if (c.human_a >= 0) setting_slot[c.human_a].index = gate_human;
    if (c.human_b >= 0) setting_slot[c.human_b].index = gate_human;
    setting_playback_mode.index = c.mode;
    setting_record.index = c.record;
    menu_screen = menu_playback;
    menu_row = 3 + c.entry;
    press(menus_enter);
    EXPECT_EQ(menu_screen, -1);
    ASSERT_EQ(races.size(), 1u);
    const race_call& r = races[0];
    EXPECT_EQ(r.from_demo, 1);
    EXPECT_EQ(r.record, c.record_passed);
    EXPECT_EQ(r.time_limit, 0);
    EXPECT_EQ(r.laps, 10);
    EXPECT_EQ(r.demo_file, std::string("@") + files[c.entry]);
    for (int i = 0; i < max_riders; i++) EXPECT_EQ(r.assignments[i], i == c.player_gate ? gate_human : 0) << i;
    EXPECT_EQ(console_has("Can't record and play from same file - recording disabled"), c.message);
    EXPECT_EQ(demo_file_arg[0], 0);
  }
}

TEST_F(Menus, PlaybackListSkipsTheEmptyTailAndClampsItsPages) {
  const char* files[] = {"demos/a.qzdemo", "demos/b.qzdemo"};
  const char* names[] = {"a", "b"};
  demo_list = demo_list_t{files, names, 2, 0};
  menu_screen = menu_playback;
  menu_row = 4;  // the second entry
  press(menus_down);
  EXPECT_EQ(menu_row, 23);
  press(menus_enter);  // Next Page on the only page
  press(menus_up);
  EXPECT_EQ(menu_row, 4);
  menu_row = 1;
  press(menus_right);
  EXPECT_EQ(setting_playback_mode.index, 1);
  EXPECT_TRUE(races.empty());
}

}  // namespace
