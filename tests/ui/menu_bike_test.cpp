// The bike setup screens: settings change on every press, and while the viewed rider
// is the local player the change reaches that bike at once (assist bits, handling
// values, suspension); the Stability presets run only when its integer part changes;
// a new bike rebuilds the bike-graphics list; rider changes raise the client's flag;
// Suspension and Gearing shows real units only for bikes with a model row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "net/client.h"
#include "support/bike_fixture.h"
#include "support/menus_keys.h"
#include "support/settings_reset.h"
#include "ui/menu.h"
#include "ui/skins.h"

namespace {

// Presses keys on the bike setup screens with one bike placed in rider slot 0, then reads back
// where each press landed: the setting, the bike's own fields or the client's flag. The fixture
// sets the common start: default settings, known key codes, slot 0 both local and viewed, and no
// arcade ban. A test picks a screen and row with at, sends keys with press and checks the globals.
// These globals are shared by the whole process, so TearDown puts the slot, its kind and the
// viewed slot back.
class BikeMenus : public ::testing::Test {
 protected:
  bike* b = nullptr;
  bike* saved_slot = nullptr;
  int saved_kind = 0, saved_viewed = 0;
  void SetUp() override {
    settings_restore_defaults();
    menus_install_keys();
    // The bike is made from the currently chosen model, so the defaults must be restored before
    // this line; otherwise a choice left by an earlier test would decide the bike.
    b = bike_fixture_make(choice_current(&setting_bike));
    ASSERT_NE(b, nullptr);
    saved_slot = rider_slots[0];
    saved_kind = slot_kind[0];
    saved_viewed = viewed_slot;
    rider_slots[0] = b;
    slot_kind[0] = slot_local;
    viewed_slot = 0;
    client_arcade_not_allowed = 0;
    client_rider_info_changed = 0;
    menu_screen = menu_bike_setup;
    menu_row = 0;
    menu_changed = 0;
  }
  void TearDown() override {
    // The old pointer goes back before the bike is freed, so rider_slots[0] does not point at
    // freed memory.
    rider_slots[0] = saved_slot;
    slot_kind[0] = saved_kind;
    viewed_slot = saved_viewed;
    bike_fixture_free(b);
    client_arcade_not_allowed = 0;
    menu_screen = -1;
  }
  static void press(int code) {
    // Cleared before each key, so a mark found afterwards comes from this press alone.
    menu_changed = 0;
    menu_key(code);
  }
  static void at(int screen, int row) {
    menu_screen = screen;
    menu_row = row;
  }
};

TEST_F(BikeMenus, ButtonsLeadBetweenTheThreeScreens) {
  struct {
    int screen, row, key, to;
  } cases[] = {
      {menu_main, 5, menus_enter, menu_bike_setup},
      {menu_bike_setup, 1, menus_enter, menu_suspension},
      {menu_bike_setup, 2, ' ', menu_stability},
      {menu_suspension, 0, menus_enter, menu_bike_setup},
      {menu_stability, 0, menus_enter, menu_bike_setup},
      {menu_bike_setup, 0, menus_enter, menu_main},
  };
  for (auto& c : cases) {
    at(c.screen, c.row);
    press(c.key);
    EXPECT_EQ(menu_screen, c.to);
    EXPECT_EQ(menu_row, 0);
  }
  at(menu_bike_setup, 10);
  double before = setting_stability.value;
  // On the Stability row '*' opens the detailed screen and must leave the slider's value alone.
  press('*');
  EXPECT_EQ(menu_screen, menu_stability);
  EXPECT_EQ(setting_stability.value, before);
  at(menu_bike_setup, 20);
  // Ten steps from row 20 would reach 30; the row stops at 23, the last one, and does not wrap to
  // the top.
  for (int i = 0; i < 10; i++) press(menus_down);
  EXPECT_EQ(menu_row, 23);
}

TEST_F(BikeMenus, AssistsReachTheLocalBikeAtOnce) {
  struct {
    int row, presses;
    uint8_t mask, bits;
  } cases[] = {
      {18, 1, bike_flag_stop_wheelies_engine | bike_flag_stop_wheelies_brake,
       bike_flag_stop_wheelies_engine | bike_flag_stop_wheelies_brake},  // Yes
      {18, 2, bike_flag_stop_wheelies_engine | bike_flag_stop_wheelies_brake, bike_flag_stop_wheelies_brake},  // Front Only
      {18, 3, bike_flag_stop_wheelies_engine | bike_flag_stop_wheelies_brake, 0},  // No
  };
  setting_stop_wheelies.index = 0;
  for (auto& c : cases) {
    // Each case starts again from index 0, so presses is also the index reached: 2 gives Front
    // Only, which keeps the brake bit and drops the engine bit.
    setting_stop_wheelies.index = 0;
    at(menu_bike_setup, c.row);
    for (int i = 0; i < c.presses; i++) press(menus_right);
    EXPECT_EQ(b->flags & c.mask, c.bits) << c.presses;
  }
  struct {
    int row;
    widget_choice* choice;
    uint8_t bit;
  } toggles[] = {
      {16, &setting_front_brake, bike_flag_front_antilock},
      {17, &setting_rear_brake, bike_flag_rear_antilock},
      {19, &setting_auto_shift, bike_flag_automatic_shifting},
      {20, &setting_auto_dab, bike_flag_dab_when_stopped},
  };
  for (auto& t : toggles) {
    // Two presses in a row compare the bit with the index after each change, so a bit that does
    // not follow the choice shows up whatever the default is.
    for (int i = 0; i < 2; i++) {
      at(menu_bike_setup, t.row);
      press(menus_right);
      EXPECT_EQ((b->flags & t.bit) != 0, t.choice->index == 1) << t.row;
    }
  }
}

TEST_F(BikeMenus, ArcadeForbiddenByTheServerIsStoredButStaysOff) {
  client_arcade_not_allowed = 1;
  setting_arcade.index = 0;
  at(menu_bike_setup, 15);
  press(menus_right);
  EXPECT_EQ(setting_arcade.index, 1);
  EXPECT_EQ(b->flags & bike_flag_arcade_physics, 0);
  client_arcade_not_allowed = 0;
  // Lifting the ban does not touch the bike here; stepping off the choice and back on is what
  // pushes the flag.
  press(menus_left);
  press(menus_right);
  EXPECT_NE(b->flags & bike_flag_arcade_physics, 0);
}

TEST_F(BikeMenus, WatchingAnotherRiderChangesOnlyTheSettings) {
  // Slot 0 is still the viewed one, but as a robot it is not the local player, so nothing may
  // reach its bike.
  slot_kind[0] = slot_robot;
  uint8_t flags = b->flags;
  float leveling = b->leveling;
  at(menu_bike_setup, 16);
  press(menus_right);
  at(menu_stability, 1);
  press(menus_right);
  EXPECT_EQ(b->flags, flags);
  EXPECT_EQ(b->leveling, leveling);
  EXPECT_EQ(setting_leveling.value, 21);
}

TEST_F(BikeMenus, StabilityPresetsRunOnlyWhenItsIntegerPartChanges) {
  at(menu_bike_setup, 10);
  setting_leveling.value = 77;  // a value no preset holds
  // One step down changes the integer part, so the preset overwrites the 77 and the new leveling
  // also reaches the bike.
  press(menus_left);
  EXPECT_EQ(setting_stability.value, 99);
  EXPECT_NE(setting_leveling.value, 77);
  EXPECT_EQ(b->leveling, (float)setting_leveling.value);

  setting_leveling.value = 77;
  // No frame is drawn in this test, so the slider's rectangle and bar ends are set by hand. The
  // click at 297 is 197 of the bar's 200 pixels along.
  setting_stability.rect = widget_rect{0, 0, 300, 20};
  setting_stability.bar_x0 = 100;
  setting_stability.bar_x1 = 300;
  menus_mouse(297, 10);  // lands on 99, the current value
  press(menus_click);
  EXPECT_EQ(setting_stability.value, 99);
  EXPECT_EQ(setting_leveling.value, 77);
}

TEST_F(BikeMenus, AdvancedStabilityRowsSetTheBikeInItsUnits) {
  at(menu_stability, 3);  // "Roll Limit Angle", degrees in the menu, radians in the bike
  press(menus_right);
  EXPECT_EQ(setting_roll_limit_angle.value, 46);
  // 46 degrees is about 0.803 radians. Leveling, checked below, goes over without conversion.
  EXPECT_FLOAT_EQ(b->roll_limit_angle, (float)(46 * 3.14159265358979 / 180));
  at(menu_stability, 1);
  press(menus_right);
  EXPECT_EQ(b->leveling, 21.0f);
}

TEST_F(BikeMenus, SuspensionRowsPushTheSetupAndShowRealUnits) {
  at(menu_suspension, 3);  // "Fork Spring Rate"
  float before = b->fork_spring_rate;
  press(menus_right);
  EXPECT_EQ(setting_fork_spring_rate_adjustment.value, 51);
  EXPECT_NE(b->fork_spring_rate, before);

  char text[64];
  struct {
    int row;
    const char* unit;
  } cases[] = {{3, " kg/mm"}, {4, " mm"}, {5, " mm"}, {8, " kg/mm"}, {9, " mm"}, {10, " teeth"}, {11, " teeth"}};
  for (auto& c : cases) {
    ASSERT_EQ(menu_suspension_value(c.row, text, sizeof text), 1) << c.row;
    // Only the end of the text is compared, starting u characters before its end; the ASSERT above
    // it makes sure that a number precedes the unit.
    size_t n = strlen(text), u = strlen(c.unit);
    ASSERT_GT(n, u);
    EXPECT_STREQ(text + n - u, c.unit) << c.row;
  }
  EXPECT_EQ(menu_suspension_value(1, text, sizeof text), 0);
  EXPECT_EQ(menu_suspension_value(16, text, sizeof text), 0);
  // Sprocket rows show the stock teeth plus the adjustment.
  setting_front_sprocket_adjustment.value = 0;
  menu_suspension_value(10, text, sizeof text);
  double stock = atof(text);
  // atof stops at the unit, so only the numbers are compared: a stock of 13 teeth would have to
  // read 11.
  setting_front_sprocket_adjustment.value = -2;
  menu_suspension_value(10, text, sizeof text);
  EXPECT_DOUBLE_EQ(atof(text), stock - 2);

  static const char* const unknown[] = {"no-such-bike"};
  // The whole choice is copied because its options, count and index are all replaced. The checks
  // before the restore use EXPECT, which does not leave the test early.
  widget_choice saved = setting_bike;
  setting_bike.options = unknown;
  setting_bike.count = 1;
  setting_bike.index = 0;
  EXPECT_EQ(menu_suspension_value(3, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  setting_bike = saved;
}

TEST_F(BikeMenus, NewBikeRebuildsTheGraphicsListAndRiderChangesAreAnnounced) {
  // A selection left from the old bike's list, which must fall back to 0 once the list is rebuilt.
  setting_bike_texture.index = 3;
  at(menu_bike_setup, 3);
  press(menus_up);  // row 2: nothing changes yet
  EXPECT_EQ(client_rider_info_changed, 0);
  at(menu_bike_setup, 3);
  press(menus_right);
  EXPECT_EQ(setting_bike.index, 1);
  EXPECT_EQ(setting_bike_texture.index, 0);
  // The addresses are compared: the choice must point at the current list, not at one from before
  // the rebuild.
  EXPECT_EQ(setting_bike_texture.options, skins_bike.names.items);
  EXPECT_STREQ(choice_current(&setting_bike_texture), "default");
  EXPECT_EQ(client_rider_info_changed, 1);

  client_rider_info_changed = 0;
  at(menu_bike_setup, 4);
  setting_name.cursor = 0;
  press('K');
  EXPECT_EQ(setting_name.text[0], 'K');
  EXPECT_EQ(client_rider_info_changed, 1);

  client_rider_info_changed = 0;
  at(menu_bike_setup, 7);  // "Helmet"
  // Opening the file list already raises the flag, before any file is chosen.
  press(menus_enter);
  EXPECT_EQ(menu_screen, menu_file_list);
  EXPECT_EQ(client_rider_info_changed, 1);
  press(menus_enter);  // Cancel returns to Bike Setup
  EXPECT_EQ(menu_screen, menu_bike_setup);
}

}  // namespace
