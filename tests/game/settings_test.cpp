// The settings catalogue: keys, lookups by key and by label, the records that are not
// simple defaults (gates, text fields, bindings).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/settings.h"
#include "support/settings_reset.h"

namespace {

TEST(Settings, EveryKeyIsFoundAndUnique) {
  settings_restore_defaults();
  std::set<std::string> keys;
  int total = 0;
  for (int i = 0; i < settings_catalogue_count; i++) {
    const setting_entry& e = settings_catalogue[i];
    for (int k = 0; k < e.count; k++, total++) {
      char key[64];
      if (e.count == 1)
        snprintf(key, sizeof key, "%s", e.key);
      else
        snprintf(key, sizeof key, "%s%02d", e.key, k);
      EXPECT_TRUE(keys.insert(key).second) << key;
      int index = -1;
      EXPECT_EQ(settings_find(key, &index), &e) << key;
      EXPECT_EQ(index, k) << key;
    }
  }
  EXPECT_EQ(total, 157);
  EXPECT_EQ(settings_find("slot40", nullptr), nullptr);
  EXPECT_EQ(settings_find("slot5", nullptr), nullptr);
  EXPECT_EQ(settings_find("slot", nullptr), nullptr);
  EXPECT_EQ(settings_find("server_name_hist16", nullptr), nullptr);
  EXPECT_EQ(settings_find("ground_texture_distance", nullptr), nullptr);
  EXPECT_EQ(settings_find("password", nullptr), nullptr);  // never persisted
  EXPECT_EQ(settings_find("Laps", nullptr), nullptr);
}

TEST(Settings, RecordsByLabel) {
  settings_restore_defaults();
  EXPECT_EQ(setting_slider("Volume"), &setting_volume);
  EXPECT_EQ(setting_slider("Max Dab Speed (MPH)"), &setting_max_dab_speed);
  EXPECT_EQ(setting_choice("Front Brake"), &setting_front_brake);
  EXPECT_EQ(setting_binding("Front Brake"), &setting_front_brake_key);
  EXPECT_EQ(setting_binding("Chat"), &setting_console_key);
  EXPECT_EQ(setting_choice("Track"), &setting_track);
  EXPECT_EQ(setting_choice("Gate 20"), &setting_slot[19]);
  EXPECT_EQ(setting_text_field("Server"), &setting_server_name);
  EXPECT_EQ(setting_slider("Front Brake"), nullptr);
  EXPECT_EQ(setting_choice("volume"), nullptr);
  EXPECT_EQ(setting_binding("Nothing"), nullptr);
}

TEST(Settings, Defaults) {
  settings_restore_defaults();
  // Gates 18, 19, 21, 22, 23 robots, gate 20 the player, the rest empty.
  for (int i = 0; i < setting_gate_count; i++) {
    int gate = i + 1;
    int expected = gate == 20 ? 1 : (gate == 18 || gate == 19 || gate == 21 || gate == 22 || gate == 23) ? 2 : 0;
    EXPECT_EQ(setting_slot[i].index, expected) << gate;
  }
  EXPECT_EQ(setting_name.max_len, 63);
  EXPECT_EQ(setting_name.insert, 1);
  EXPECT_EQ(setting_number.max_len, 3);
  EXPECT_NE(setting_number.insert, 1);  // overwrite
  EXPECT_EQ(setting_server_name.max_len, 127);
  EXPECT_STREQ(setting_server_name.text, default_server_name);
  for (int i = 0; i < server_history_count; i++) EXPECT_STREQ(server_name_history[i], "");
  EXPECT_STREQ(setting_rewind_key.bound_key, "\\");
  EXPECT_STREQ(setting_dab_key.bound_key, "right ctrl");
  EXPECT_EQ(setting_dab_key.axis_high, 1.0f);
  EXPECT_EQ(setting_bike.count, 17);
  EXPECT_STREQ(setting_bike.options[16], "yz125");
  EXPECT_EQ(window_width, 640);
  EXPECT_EQ(window_height, 480);
  EXPECT_EQ(draw_ping, 1);
  EXPECT_EQ(billboard_optimize_lookahead, 8);
}

}  // namespace
