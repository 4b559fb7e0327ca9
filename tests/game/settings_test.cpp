// The settings catalogue: keys, lookups by key and by label, the records that are not
// simple defaults (gates, text fields, bindings), the whole catalogue against its
// table (key, kind, label, default, step, range, option texts), and the race time
// limit that "Minutes" gives.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/settings.h"
#include "support/settings_reset.h"

namespace {

// Rebuilds the full config key of every record and looks it up again. An entry with count 1 uses
// its key as it stands; a repeated entry such as slot gets a two-digit, zero-based suffix, slot00
// to slot39.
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
      // insert reports false in second when the key is already in the set, so two records that
      // share a config key fail here.
      EXPECT_TRUE(keys.insert(key).second) << key;
      // Starts at -1 so that a lookup which leaves the index unwritten fails the check below even
      // for record 0.
      int index = -1;
      EXPECT_EQ(settings_find(key, &index), &e) << key;
      EXPECT_EQ(index, k) << key;
    }
  }
  // 101 single records, 40 gates and 16 history lines make 157. A new setting has to raise this
  // number and add a row to catalogue_table().
  EXPECT_EQ(total, 157);
  // Numbered keys must match exactly: slot40 is one past slot39, slot5 lacks its leading zero and
  // slot has no number at all.
  EXPECT_EQ(settings_find("slot40", nullptr), nullptr);
  EXPECT_EQ(settings_find("slot5", nullptr), nullptr);
  EXPECT_EQ(settings_find("slot", nullptr), nullptr);
  EXPECT_EQ(settings_find("server_name_hist16", nullptr), nullptr);
  EXPECT_EQ(settings_find("ground_texture_distance", nullptr), nullptr);
  EXPECT_EQ(settings_find("password", nullptr), nullptr);  // never persisted
  // Keys are case-sensitive: the key is laps, while Laps is the menu label.
  EXPECT_EQ(settings_find("Laps", nullptr), nullptr);
}

// Each lookup searches one kind of record, so Front Brake can name both a choice and a key
// binding. Results are compared by address, because callers must get the global record itself and
// not a copy.
TEST(Settings, RecordsByLabel) {
  settings_restore_defaults();
  EXPECT_EQ(setting_slider("Volume"), &setting_volume);
  EXPECT_EQ(setting_slider("Max Dab Speed (MPH)"), &setting_max_dab_speed);
  EXPECT_EQ(setting_choice("Front Brake"), &setting_front_brake);
  EXPECT_EQ(setting_binding("Front Brake"), &setting_front_brake_key);
  EXPECT_EQ(setting_binding("Chat"), &setting_console_key);
  EXPECT_EQ(setting_choice("Track"), &setting_track);
  // Gate labels count from 1 and the array from 0, so Gate 20 is setting_slot[19], stored under
  // the key slot19.
  EXPECT_EQ(setting_choice("Gate 20"), &setting_slot[19]);
  EXPECT_EQ(setting_text_field("Server"), &setting_server_name);
  // Misses give null: a label that exists only for other kinds, the key volume in place of the
  // label Volume, and an unknown name.
  EXPECT_EQ(setting_slider("Front Brake"), nullptr);
  EXPECT_EQ(setting_choice("volume"), nullptr);
  EXPECT_EQ(setting_binding("Nothing"), nullptr);
}

TEST(Settings, Defaults) {
  // The records are globals shared by the tests, so each Settings test resets them first instead
  // of relying on the order of runs.
  settings_restore_defaults();
  // Gates 18, 19, 21, 22, 23 robots, gate 20 the player, the rest empty.
  for (int i = 0; i < setting_gate_count; i++) {
    int gate = i + 1;
    // These are positions in the slots' option list: 0 Empty, 1 Human, 2 Robot. For example, i =
    // 19 is gate 20 and gives 1, i = 17 is gate 18 and gives 2.
    int expected = gate == 20 ? 1 : (gate == 18 || gate == 19 || gate == 21 || gate == 22 || gate == 23) ? 2 : 0;
    EXPECT_EQ(setting_slot[i].index, expected) << gate;
  }
  EXPECT_EQ(setting_name.max_len, 63);
  EXPECT_EQ(setting_name.insert, 1);
  EXPECT_EQ(setting_number.max_len, 3);
  EXPECT_NE(setting_number.insert, 1);  // overwrite
  EXPECT_EQ(setting_server_name.max_len, 127);
  // The table below expects the literal localhost for the same field, so default_server_name and
  // that row have to change together.
  EXPECT_STREQ(setting_server_name.text, default_server_name);
  for (int i = 0; i < server_history_count; i++) EXPECT_STREQ(server_name_history[i], "");
  EXPECT_STREQ(setting_rewind_key.bound_key, "\\");
  EXPECT_STREQ(setting_dab_key.bound_key, "right ctrl");
  EXPECT_EQ(setting_dab_key.axis_high, 1.0f);
  EXPECT_EQ(setting_bike.count, 17);
  // Index 16 is the last of the 17 bikes, so this pins the end of the list as well as its length.
  EXPECT_STREQ(setting_bike.options[16], "yz125");
  EXPECT_EQ(window_width, 640);
  EXPECT_EQ(window_height, 480);
  EXPECT_EQ(draw_ping, 1);
  EXPECT_EQ(billboard_optimize_lookahead, 8);
}

// One row of the catalogue as the config file and the menus know it.
struct CatalogueRow {
  const char* key = nullptr;
  setting_kind kind = setting_kind_int;
  const char* label = nullptr;  // null for the plain integers and the server history
  double value = 0;           // int: the value; number: the default; choice: the default index
  // Set by Number(); the other kinds leave them at 0 and the test does not read them there.
  double step = 0, min = 0, max = 0;
  std::vector<std::string> options;  // choice; empty for lists built at start-up
  const char* text = nullptr;        // text: the default; binding: the default key
  int max_len = 0;                   // text
  // Records that the entry covers: 40 for slot, 16 for server_name_hist, 1 for the rest.
  int count = 1;
};

// Fills what the kinds share and leaves the other fields at their defaults; the helpers below add
// what their kind needs.
CatalogueRow Row(const char* key, setting_kind kind, const char* label, double value = 0) {
  CatalogueRow r;
  r.key = key;
  r.kind = kind;
  r.label = label;
  r.value = value;
  return r;
}
// The int travels through a double and is cast back in the test, which loses nothing.
CatalogueRow Int(const char* key, int v) { return Row(key, setting_kind_int, nullptr, v); }
// The order is default, step, min, max: 110, 1, 10, 170 for fov means 110 by default, moved by 1
// between 10 and 170.
CatalogueRow Number(const char* key, const char* label, double v, double step, double min, double max) {
  CatalogueRow r = Row(key, setting_kind_number, label, v);
  r.step = step;
  r.min = min;
  r.max = max;
  return r;
}
// index is the zero-based default option, so no_yes with 1 means Yes. An empty list leaves the
// option texts and their number unchecked.
CatalogueRow Choice(const char* key, const char* label, std::vector<std::string> options, int index) {
  CatalogueRow r = Row(key, setting_kind_choice, label, index);
  r.options = std::move(options);
  return r;
}
CatalogueRow Text(const char* key, const char* label, const char* text, int max_len) {
  CatalogueRow r = Row(key, setting_kind_text, label);
  r.text = text;
  r.max_len = max_len;
  return r;
}
// The default key goes into text, the field that a text setting uses for its default.
CatalogueRow Binding(const char* key, const char* label, const char* bound) {
  CatalogueRow r = Row(key, setting_kind_binding, label);
  r.text = bound;
  return r;
}

const std::vector<std::string> no_yes = {"No", "Yes"};

// The expected catalogue, in the order of settings_catalogue. The test pairs rows with entries by
// position, so a row in the wrong place fails at the first key that differs.
std::vector<CatalogueRow> catalogue_table() {
  // One row stands for all 40 gates. Its label is null and its index 0 is overridden, because the
  // test works out both from the gate number.
  CatalogueRow slots = Choice("slot", nullptr, {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"}, 0);
  slots.count = 40;
  CatalogueRow history = Row("server_name_hist", setting_kind_history, nullptr);
  history.count = 16;
  return {
      Int("xres", 640),
      Int("yres", 480),
      Int("draw_fps", 0),
      Int("draw_time", 0),
      Int("draw_ping", 1),
      Int("spy", 0),
      Choice("record", "Record Demo", no_yes, 0),
      Choice("skill", "Robot Skill", {"Novice", "Amateur", "Expert"}, 0),
      Number("minutes", "Minutes", 0, 1, 0, 60),
      Number("laps", "Laps", 5, 1, 0, 50),
      slots,
      Number("ghost_fade_distance", "Ghost Fade Distance", 10, 1, 0, 40),
      Choice("time_trial_abort", "Backing Up Aborts Attempt", no_yes, 1),

      Choice("bike", "Bike",
             {"crf250(2009)", "kx250f(2009)", "rmz250(2009)", "yz250f(2009)", "crf250(2008)", "kx250f(2008)",
              "rmz250(2008)", "yz250f(2008)", "crf250(2007)", "kx250f(2007)", "rmz250(2007)", "yz250f(2007)",
              "yz250f_se(2006)", "cr125", "kx125", "rm125", "yz125"},
             0),
      Text("name", "Name", "Joe Motocross", 63),
      Text("number", "Number", "999", 3),
      Choice("rider_texture", "Riding Gear", {}, 0),
      Choice("head_texture", "Helmet", {}, 0),
      Choice("bike_texture", "Bike Graphics", {}, 0),
      Choice("wheel_texture", "Wheel Graphics", {}, 0),

      Number("stability", "Stability", 100, 1, 0, 100),
      Number("leveling", "Leveling", 20, 1, 0, 100),
      Number("roll_damping", "Roll Damping", 60, 1, 0, 100),
      Number("roll_limit_angle", "Roll Limit Angle", 45, 1, 0, 180),
      Number("roll_limit_factor", "Roll Limit Factor", 10, 1, 0, 64),
      Number("steering_damping", "Steering Damping", 45, 1, 0, 100),
      Number("steering_strength", "Steering Strength", 75, 1, 0, 100),
      Number("max_steering_force", "Max Steering Force", 400, 5, 0, 1000),
      Number("direct_steering", "Direct Steering", 1, 0.125, 0, 1),
      Number("slow_damping_speed", "Slow Damping Speed", 40, 1, 0, 100),
      Number("slow_damping_factor", "Slow Damping Factor", 2, 0.25, 1, 10),
      Number("land_damping_falloff", "Landing Damping Falloff", 0.25, 0.0625, 0, 0.5),
      Number("land_damping_factor", "Landing Damping Factor", 2, 0.25, 1, 3),

      Choice("arcade", "Arcade Physics", no_yes, 1),
      Choice("front_brake", "Front Brake", {"Normal", "Antilock"}, 1),
      Choice("rear_brake", "Rear Brake", {"Normal", "Antilock"}, 0),
      Choice("stop_wheelies", "Stop Wheelies", {"No", "Yes", "Front Only"}, 0),
      Choice("auto_shift", "Automatic Shifting", no_yes, 1),
      Choice("auto_dab", "Dab When Stopped", no_yes, 1),
      Choice("sticky_dab", "Sticky Sit/Dab", no_yes, 0),
      Choice("reverse_steering", "Reversed Steering", no_yes, 1),
      Choice("lean_indicator", "Lean Indicator", no_yes, 1),
      Number("auto_clutch_rpms", "Auto Clutch RPMs", 5000, 100, 0, 5000),
      Number("brake_torque", "Braking Torque (Front)", 250, 10, 0, 500),
      Number("rear_brake_torque", "Braking Torque (Rear)", 250, 10, 0, 500),
      Number("max_dab_speed", "Max Dab Speed (MPH)", 20, 1, 10, 20),
      Number("front_sprocket_adjustment", "Countershaft Sprocket", 0, 1, -2, 2),
      Number("rear_sprocket_adjustment", "Rear Sprocket", 0, 1, -2, 2),
      Number("fork_compression_adjustment", "Fork Compression Damping", 50, 1, 0, 100),
      Number("fork_rebound_adjustment", "Fork Rebound Damping", 50, 1, 0, 100),
      Number("fork_spring_rate_adjustment", "Fork Spring Rate", 50, 1, 0, 100),
      Number("fork_preload_adjustment", "Fork Preload", 50, 1, 0, 100),
      Number("fork_oil_level_adjustment", "Fork Oil Level", 50, 1, 0, 100),
      Number("shock_compression_adjustment", "Shock Compression Damping", 50, 1, 0, 100),
      Number("shock_rebound_adjustment", "Shock Rebound Damping", 50, 1, 0, 100),
      Number("shock_spring_rate_adjustment", "Shock Spring Rate", 50, 1, 0, 100),
      Number("shock_preload_adjustment", "Shock Preload", 50, 1, 0, 100),
      Number("rider_yspring", "Rider Vertical Spring", 50, 1, 0, 100),
      Number("rider_ydamping", "Rider Vertical Damping", 50, 1, 0, 100),
      Number("rider_zspring", "Rider Forward Spring", 50, 1, 0, 100),
      Number("rider_zdamping", "Rider Forward Damping", 50, 1, 0, 100),
      Number("rider_mass_distribution", "Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5),

      Choice("video_mode", "Video Mode", {}, 0),
      Text("server_name", "Server", "localhost", 127),
      history,
      Number("ground_detail", "Ground Geometric Detail", 50, 1, 0, 100),
      Number("ground_texture_detail", "Ground Texture Levels", 9, 1, 0, 10),
      Choice("ground_texture_dim", "Ground Texture Resolution",
             {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"}, 2),
      Choice("ground_mipmaps", "Enable Ground Mipmaps", no_yes, 1),
      Choice("use_fbo", "Use Framebuffer Objects", no_yes, 1),
      Choice("use_shader", "Use Shader Programs", no_yes, 1),
      Number("roost_density", "Roost Density", 250, 10, 0, 1000),
      Choice("lens_flare", "Enable Lens Flares", no_yes, 1),
      Choice("hide_rider", "Hide 1st Person Rider", no_yes, 0),
      Choice("rigid_camera", "Rigid 3rd person camera", no_yes, 0),
      Number("model_detail", "Model Geometric Detail", 50, 1, 0, 100),
      Number("model_texture_detail", "Model Texture Detail", 9, 1, 0, 10),
      Number("fov", "Field Of View", 110, 1, 10, 170),
      Number("first_person_height", "1st Person Height", 0, 0.03125, 0, 1),
      Number("first_person_angle", "1st Person Angle", 0, 1, 0, 40),
      Number("volume", "Volume", 10, 1, 0, 10),
      Choice("playback_mode", "Playback Mode", {"Playback Only", "Race Against"}, 0),
      Int("billboard_optimize_lookahead", 8),

      Binding("throttle_key", "Throttle", "x"),
      Binding("front_brake_key", "Front Brake", "c"),
      Binding("rear_brake_key", "Rear Brake", "v"),
      Binding("left_key", "Left", "left"),
      Binding("right_key", "Right", "right"),
      Binding("clutch_key", "Clutch", "z"),
      Binding("upshift_key", "Upshift", "up"),
      Binding("downshift_key", "Downshift", "down"),
      Binding("dab_key", "Sit/Dab", "right ctrl"),
      Binding("back_up_key", "Back up", "b"),
      Binding("lean_forward_key", "Lean Forward", "n"),
      Binding("lean_backward_key", "Lean Backward", "m"),
      Binding("pause_key", "Pause", "pause"),
      Binding("step_key", "Step", "."),
      Binding("rewind_key", "Rewind", "\\"),
      Binding("skip_key", "Skip", "/"),
      Binding("prev_key", "Previous Bike", "["),
      Binding("next_key", "Next Bike", "]"),
      Binding("console_key", "Chat", "t"),
      Binding("screenshot_key", "Screenshot", "s"),
  };
}

// Every entry of the catalogue, in the writer's order, against the table: a drifted
// label would silently break a menu's lookup by label, so each label must also find
// its own record.
TEST(Settings, CatalogueIsTheWholeTable) {
  settings_restore_defaults();
  const std::vector<CatalogueRow> table = catalogue_table();
  // Has to stop the test on a mismatch, as table[i] below would run past the end of a shorter
  // table.
  ASSERT_EQ(settings_catalogue_count, (int)table.size());
  for (int i = 0; i < settings_catalogue_count; i++) {
    const setting_entry& e = settings_catalogue[i];
    const CatalogueRow& row = table[i];
    // Adds the setting's key to any failure reported in this pass of the loop.
    SCOPED_TRACE(row.key);
    ASSERT_STREQ(e.key, row.key);
    // The switch below reads the row fields that belong to e.kind, so a row of another kind must
    // end the test here.
    ASSERT_EQ(e.kind, row.kind);
    ASSERT_EQ(e.count, row.count);
    // k matters to two cases, the choices (for the gates) and the history. The other kinds have
    // one record per entry, which the count check above has just confirmed.
    for (int k = 0; k < e.count; k++) {
      switch (e.kind) {
        case setting_kind_int:
          EXPECT_EQ(*(const int*)e.record, (int)row.value);
          break;
        case setting_kind_number: {
          widget_slider* s = (widget_slider*)e.record;
          EXPECT_STREQ(s->label, row.label);
          // Compared exactly, without a tolerance: a default of 0.33 must be the same double as
          // the literal in the table.
          EXPECT_EQ(s->value, row.value);
          EXPECT_EQ(s->step, row.step);
          EXPECT_EQ(s->min, row.min);
          EXPECT_EQ(s->max, row.max);
          // The label must lead back to this very record. Two sliders with the same label would
          // fail here, since the lookup can return only one of them.
          EXPECT_EQ(setting_slider(row.label), s);
          break;
        }
        case setting_kind_choice: {
          // record points at the first choice of the entry; k steps through the gates and is 0 for
          // a single choice.
          widget_choice* c = (widget_choice*)e.record + k;
          std::string label = row.label ? row.label : "Gate " + std::to_string(k + 1);
          EXPECT_STREQ(c->label, label.c_str());
          EXPECT_EQ(setting_choice(label.c_str()), c);
          int index = (int)row.value;
          // A count of 40 marks the slot entry, whose expected index depends on the gate and not
          // on row.value.
          if (e.count == 40) {  // gates 18, 19, 21, 22, 23 robots, gate 20 the player
            int gate = k + 1;
            index = gate == 20 ? 1 : (gate == 18 || gate == 19 || gate == 21 || gate == 22 || gate == 23) ? 2 : 0;
          }
          EXPECT_EQ(c->index, index) << label;
          // This break leaves the switch, not the loop over k. Label, lookup and index are checked
          // by now; only the number and texts of the options are left out.
          if (row.options.empty()) break;  // options from the skin lists or the display modes
          // Guards the loop below, which indexes row.options up to c->count.
          ASSERT_EQ(c->count, (int)row.options.size()) << label;
          for (int o = 0; o < c->count; o++) EXPECT_STREQ(c->options[o], row.options[o].c_str()) << label;
          break;
        }
        case setting_kind_text: {
          widget_text_field* f = (widget_text_field*)e.record;
          EXPECT_STREQ(f->label, row.label);
          EXPECT_STREQ(f->text, row.text);
          EXPECT_EQ(f->max_len, row.max_len);
          EXPECT_EQ(setting_text_field(row.label), f);
          break;
        }
        case setting_kind_binding: {
          control_binding* b = (control_binding*)e.record;
          EXPECT_STREQ(b->label, row.label);
          EXPECT_STREQ(b->bound_key, row.text);
          // By default no axis is named and the range runs from 0 to 1.
          EXPECT_EQ(b->axis_name, nullptr);
          EXPECT_EQ(b->axis_low, 0.0f);
          EXPECT_EQ(b->axis_high, 1.0f);
          EXPECT_EQ(setting_binding(row.label), b);
          break;
        }
        case setting_kind_history:
          // The record is an array of fixed-size strings. The cast to a pointer to a whole row
          // makes [k] advance by server_history_size chars, to the start of name k.
          EXPECT_STREQ(((const char(*)[server_history_size])e.record)[k], "");
          break;
      }
    }
  }
}

// The race time limit is the integer part of Minutes x 60 x 128, for New Race and for
// the --warp restart alike (truncating Minutes first would lose its fraction).
TEST(Settings, TimeLimitIsMinutesTimes60Times128Truncated) {
  settings_restore_defaults();
  // 0.01 x 7680 is 76.8 and gives 76, which rules out rounding. 2.5 gives 19200, where cutting the
  // minutes to 2 first would give 15360. 1/3 is inexact as a double, yet the product rounds to
  // exactly 2560.
  const struct {
    double minutes;
    int ticks;
  } cases[] = {{0, 0}, {1, 7680}, {2.5, 19200}, {0.01, 76}, {60, 460800}, {1.0 / 3.0, 2560}};
  for (const auto& c : cases) {
    // Written straight into the record, past the slider's step: 2.5, 0.01 and 1/3 are not
    // multiples of its step of 1.
    setting_minutes.value = c.minutes;
    EXPECT_EQ(setting_time_limit_ticks(), c.ticks) << c.minutes;
  }
  // Puts Minutes back to 0 for the tests that follow. The checks above are EXPECT, so a failed
  // case still reaches this line.
  settings_restore_defaults();
}

}  // namespace
