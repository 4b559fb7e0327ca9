// The config file: defaults without a file, the written file (every key, catalogue
// order, formats), the round trip, the reader line by line, bindings and the
// Stability presets.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/search.h"
#include "game/config.h"
#include "game/settings.h"
#include "support/files_roots.h"
#include "support/settings_reset.h"
#include "ui/skins.h"

namespace {

// The fixture and several tests attach this array to setting_video_mode, which keeps a pointer to
// it, so it needs static storage. The first entry is the one a default config file names.
const char* const video_modes[] = {"Default Fullscreen", "Windowed", "1024x768"};

// Gives each test its own temporary install and home folders, and settings put back to their
// defaults. The settings are globals shared by the whole process, so without that reset one test's
// values would reach the next. The config file lives under home, the skins under install.
class Config : public ::testing::Test {
 protected:
  // The order matters: restoring the defaults detaches the option lists, so they are attached
  // after it, and the skin files must exist before skin_choices_build looks for them.
  void SetUp() override {
    settings_restore_defaults();
    roots = std::make_unique<files_temp_roots>();
    // A few skins, so that the skin choices have options.
    for (const char* name : {"rider_body-alt1.png", "rider_head-alt1.png", "wheels-alt1.png",
                             "crf250-alt1.png", "crf250-alt2.png", "kx250f-alt1.png", "yz125-alt1.png",
                             "yz125-alt2.png", "yz125-alt2_norm.png"})
      ASSERT_TRUE(files_write(roots->install + name, "png"));
    setting_video_mode.options = video_modes;
    setting_video_mode.count = 3;
    skin_choices_build();
  }
  void TearDown() override { roots.reset(); }

  // A failed ASSERT in here leaves this helper alone; the calling test records the failure but
  // carries on.
  void write_config(const std::string& text) { ASSERT_TRUE(files_write(roots->home + "config", text)); }
  std::string written_config() { return files_slurp(roots->home + "config"); }

  // Made anew in SetUp and released in TearDown, so no test sees another's config file.
  std::unique_ptr<files_temp_roots> roots;
};

// The file written with every setting at its default, in catalogue order.
std::string default_config_text() {
  std::string t =
      "xres=640\nyres=480\ndraw_fps=0\ndraw_time=0\ndraw_ping=1\nspy=0\n"
      "record=No\nskill=Novice\nminutes=0.000000\nlaps=5.000000\n";
  // Slots count from 0 and gates from 1, so slot19 is gate 20, the human rider. The robots are in
  // slot17, slot18 and slot20 to slot22, and the other slots are empty.
  for (int i = 0; i < 40; i++) {
    int gate = i + 1;
    const char* v = (gate == 20) ? "Human" : (gate == 18 || gate == 19 || (gate >= 21 && gate <= 23)) ? "Robot" : "Empty";
    char line[64];
    snprintf(line, sizeof line, "slot%02d=%s\n", i, v);
    t += line;
  }
  // Two places in this order matter when the file is read back. A bike line resets the bike
  // texture, so bike must come before bike_texture. A stability line overwrites the handling
  // values with its presets, so it must come before them: the default roll_damping is 60, but the
  // preset for stability 100 would make it 80.
  t +=
      "ghost_fade_distance=10.000000\ntime_trial_abort=Yes\n"
      "bike=crf250(2009)\nname=Joe Motocross\nnumber=999\n"
      "rider_texture=default\nhead_texture=default\nbike_texture=default\nwheel_texture=default\n"
      "stability=100.000000\nleveling=20.000000\nroll_damping=60.000000\nroll_limit_angle=45.000000\n"
      "roll_limit_factor=10.000000\nsteering_damping=45.000000\nsteering_strength=75.000000\n"
      "max_steering_force=400.000000\ndirect_steering=1.000000\nslow_damping_speed=40.000000\n"
      "slow_damping_factor=2.000000\nland_damping_falloff=0.250000\nland_damping_factor=2.000000\n"
      "arcade=Yes\nfront_brake=Antilock\nrear_brake=Normal\nstop_wheelies=No\nauto_shift=Yes\n"
      "auto_dab=Yes\nsticky_dab=No\nreverse_steering=Yes\nlean_indicator=Yes\n"
      "auto_clutch_rpms=5000.000000\nbrake_torque=250.000000\nrear_brake_torque=250.000000\n"
      "max_dab_speed=20.000000\nfront_sprocket_adjustment=0.000000\nrear_sprocket_adjustment=0.000000\n"
      "fork_compression_adjustment=50.000000\nfork_rebound_adjustment=50.000000\n"
      "fork_spring_rate_adjustment=50.000000\nfork_preload_adjustment=50.000000\n"
      "fork_oil_level_adjustment=50.000000\nshock_compression_adjustment=50.000000\n"
      "shock_rebound_adjustment=50.000000\nshock_spring_rate_adjustment=50.000000\n"
      "shock_preload_adjustment=50.000000\nrider_yspring=50.000000\nrider_ydamping=50.000000\n"
      "rider_zspring=50.000000\nrider_zdamping=50.000000\nrider_mass_distribution=0.330000\n"
      "video_mode=Default Fullscreen\nserver_name=localhost\n";
  // Empty history entries are written too, so the file has all 16 keys, from server_name_hist00 to
  // server_name_hist15.
  for (int i = 0; i < 16; i++) {
    char line[64];
    snprintf(line, sizeof line, "server_name_hist%02d=\n", i);
    t += line;
  }
  // The doubled backslash in rewind_key is a C++ escape; the file holds a single one.
  t +=
      "ground_detail=50.000000\nground_texture_detail=9.000000\nground_texture_dim=128x128\n"
      "ground_mipmaps=Yes\nuse_fbo=Yes\nuse_shader=Yes\nroost_density=250.000000\nlens_flare=Yes\n"
      "hide_rider=No\nrigid_camera=No\nmodel_detail=50.000000\nmodel_texture_detail=9.000000\n"
      "fov=110.000000\nfirst_person_height=0.000000\nfirst_person_angle=0.000000\nvolume=10.000000\n"
      "playback_mode=Playback Only\nbillboard_optimize_lookahead=8\n"
      "throttle_key=(k)x\nfront_brake_key=(k)c\nrear_brake_key=(k)v\nleft_key=(k)left\n"
      "right_key=(k)right\nclutch_key=(k)z\nupshift_key=(k)up\ndownshift_key=(k)down\n"
      "dab_key=(k)right ctrl\nback_up_key=(k)b\nlean_forward_key=(k)n\nlean_backward_key=(k)m\n"
      "pause_key=(k)pause\nstep_key=(k).\nrewind_key=(k)\\\nskip_key=(k)/\nprev_key=(k)[\n"
      "next_key=(k)]\nconsole_key=(k)t\nscreenshot_key=(k)s\n";
  return t;
}

TEST_F(Config, WithoutAFileTheDefaultsStayAndTheWrittenFileListsEveryKeyInOrder) {
  load_config();  // no "@config" anywhere
  EXPECT_EQ(setting_laps.value, 5.0);
  EXPECT_STREQ(setting_name.text, "Joe Motocross");
  EXPECT_EQ(window_width, 640);
  save_config();
  EXPECT_EQ(written_config(), default_config_text());
  // The save goes through a temporary file, which must not stay behind once the config is in
  // place.
  EXPECT_FALSE(files_exists(roots->home + "config.tmp"));
}

TEST_F(Config, WritingReplacesTheOldFileWhole) {
  // The old file is much longer than the new text, so writing over it without cutting it would
  // leave a tail of "#" and fail the comparison.
  write_config(std::string(20000, '#') + "\n");
  save_config();
  EXPECT_EQ(written_config(), default_config_text());
}

TEST_F(Config, AFailedWriteKeepsTheOldFile) {
  // The temporary file cannot be created where a folder of that name stands; and
  // written to a full disk, its data never arrives.
  for (int full_disk = 0; full_disk < 2; full_disk++) {
    SCOPED_TRACE(full_disk ? "disk full" : "cannot create");
    write_config("laps=7\n");
    std::string temp = roots->home + "config.tmp";
    if (full_disk) {
      // The first pass left a folder under this name, and symlink fails when the name is taken.
      rmdir(temp.c_str());
      if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
      // Opening /dev/full works but writing to it fails with "no space left", so this pass gets
      // beyond creating the file and fails while its data is stored.
      ASSERT_EQ(symlink("/dev/full", temp.c_str()), 0);
    } else {
      ASSERT_EQ(mkdir(temp.c_str(), 0777), 0);
    }
    save_config();
    // In both passes the old text must survive whole, which means that the config is not touched
    // until the new data is known to be written.
    EXPECT_EQ(written_config(), "laps=7\n");
    // The save must not fall back to the install folder when the home folder fails it.
    EXPECT_FALSE(files_exists(roots->install + "config.tmp"));
    EXPECT_FALSE(files_exists(roots->install + "config"));
  }
}

// Every setting moved off its default, written, put back to the defaults and read
// again: every value comes back.
TEST_F(Config, ReadingTheWrittenFileRestoresEveryValue) {
  // The last bike has two skins from SetUp, so its texture choice has something other than the
  // default to move to. The index is set directly, so the skin list has to be rebuilt by hand.
  setting_bike.index = bike_choice_count - 1;  // yz125
  skins_rebuild_bike();
  // With a single option the texture could not leave its default, and its round trip would prove
  // nothing.
  ASSERT_GT(setting_bike_texture.count, 1);

  // Counts single values across all entries, array elements included, so that neighbouring
  // settings get different numbers and letters and a mix-up between keys shows.
  int n = 0;
  for (int i = 0; i < settings_catalogue_count; i++) {
    const setting_entry& e = settings_catalogue[i];
    for (int k = 0; k < e.count; k++, n++) {
      // The record is an untyped pointer, and the entry's kind tells which type it points to. A
      // kind paired with the wrong cast would write over other memory.
      switch (e.kind) {
        case setting_kind_int: *(int*)e.record = 1000 + n; break;
        case setting_kind_number: {
          widget_slider* s = (widget_slider*)e.record;
          // Single precision, as the menus and the reader store it.
          s->value = (float)(s->value == s->max ? s->min + s->step : s->max - s->step);
          break;
        }
        case setting_kind_choice: {
          // An entry with a count above 1 is an array of choices, as the gate slots are, and k
          // picks the element.
          widget_choice* c = (widget_choice*)e.record + k;
          // The bike is left out because it was moved above, and another change would leave the
          // skin list built for the wrong bike. Other choices go to their last option, or to the
          // first if they are already at the last.
          if (c != &setting_bike) c->index = c->count - 1 == c->index ? 0 : c->count - 1;
          break;
        }
        case setting_kind_text: {
          widget_text_field* f = (widget_text_field*)e.record;
          // Clears one byte more than the longest text, so that filling the field to its full
          // length below still leaves a terminating zero.
          memset(f->text, 0, (size_t)f->max_len + 1);
          memset(f->text, 'a' + n % 26, (size_t)f->max_len);
          break;
        }
        case setting_kind_binding: {
          control_binding* b = (control_binding*)e.record;
          // Alternates between an axis and a key, so both written forms make the round trip. The
          // axis has its low above its high, and that order must survive as well.
          if (n % 2) {
            parse_control_binding(b, "(0.5,-1)Joystick1-Y");
          } else {
            parse_control_binding(b, "keypad 5");
          }
          break;
        }
        case setting_kind_history:
          // The history is one block of fixed-size rows, and k picks the row.
          snprintf(((char(*)[server_history_size])e.record)[k], server_history_size, "host%d.example", k);
          break;
      }
    }
  }
  std::vector<std::string> before;
  // Turns each setting into a "key=value" text, so two states can be compared entry by entry and a
  // failure names its key. Nine significant digits are enough to tell any two single-precision
  // values apart.
  auto snapshot = [&]() {
    std::vector<std::string> v;
    for (int i = 0; i < settings_catalogue_count; i++) {
      const setting_entry& e = settings_catalogue[i];
      for (int k = 0; k < e.count; k++) {
        char text[512];
        switch (e.kind) {
          case setting_kind_int: snprintf(text, sizeof text, "%d", *(int*)e.record); break;
          case setting_kind_number: snprintf(text, sizeof text, "%.9g", ((widget_slider*)e.record)->value); break;
          case setting_kind_choice: snprintf(text, sizeof text, "%d", ((widget_choice*)e.record + k)->index); break;
          case setting_kind_text: snprintf(text, sizeof text, "%s", ((widget_text_field*)e.record)->text); break;
          case setting_kind_binding: {
            const control_binding* b = (const control_binding*)e.record;
            // A binding has a key name or an axis name, and the missing one is null. It is shown
            // as "-", since printing a null text with "%s" is undefined.
            snprintf(text, sizeof text, "%s|%s|%g|%g", b->bound_key ? b->bound_key : "-",
                     b->axis_name ? b->axis_name : "-", b->axis_low, b->axis_high);
            break;
          }
          case setting_kind_history: snprintf(text, sizeof text, "%s", ((char(*)[server_history_size])e.record)[k]); break;
        }
        // Array elements get their index added to the key; a single setting keeps the plain key.
        v.push_back(std::string(e.key) + (e.count > 1 ? std::to_string(k) : "") + "=" + text);
      }
    }
    return v;
  };
  before = snapshot();
  save_config();

  settings_restore_defaults();
  // The reset removed the option lists. They must be back before load_config, because a choice is
  // read by matching its text against its options.
  setting_video_mode.options = video_modes;
  setting_video_mode.count = 3;
  skin_choices_build();
  // Makes sure the reset really changed something; otherwise the comparison below would pass even
  // if loading did nothing.
  ASSERT_NE(snapshot(), before);
  load_config();
  std::vector<std::string> after = snapshot();
  // Stops the test on a difference in size, since the loop below indexes both lists by the length
  // of the first.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(after[i], before[i]);
}

// A text value keeps no control character: the one found by fuzzing, a CR inside a
// name cut to 63 characters, came back as a trailing CR that the next load stripped,
// so the second save differed from the first.
TEST_F(Config, TextValuesDropControlCharactersAndWriteBackTheSame) {
  struct text_case {
    std::string line;
    // Called after the load to fetch the field under test. The lambdas below capture nothing, so
    // they convert to this plain function pointer.
    const char* (*value)();
    std::string want;
  };
  // The first case shows that control characters go before the text is cut: 62 letters, the CR and
  // "B" make 64 characters, yet "B" survives as the 63rd. Cutting first would lose it. In the last
  // case just the escape byte goes, and the printable "[0m" after it stays.
  const std::vector<text_case> cases = {
      {"name=" + std::string(62, 'A') + "\rB\n", [] { return (const char*)setting_name.text; },
       std::string(62, 'A') + "B"},
      {"number=1\t2\n", [] { return (const char*)setting_number.text; }, "12"},
      {"server_name=host\x01.exam\x7fple\n", [] { return (const char*)setting_server_name.text; }, "host.example"},
      {"server_name_hist03=a\x1b[0mb\r\n", [] { return (const char*)server_name_history[3]; }, "a[0mb"},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.line);
    settings_restore_defaults();
    setting_video_mode.options = video_modes;
    setting_video_mode.count = 3;
    skin_choices_build();
    write_config(c.line);
    load_config();
    EXPECT_EQ(std::string(c.value()), c.want);
    save_config();
    // Saving, loading and saving again must give the same bytes, so a value that has been read
    // once no longer changes.
    const std::string first = written_config();
    load_config();
    save_config();
    EXPECT_EQ(written_config(), first);
  }
}

// ---- The reader, one table of files ---------------------------------------------------

struct read_case {
  const char* what;
  std::string file;
  // Runs after the file is loaded. It is a std::function because one of the checks captures the
  // long test strings, which a plain function pointer could not hold.
  std::function<void()> check;
};

TEST_F(Config, ReadingLines) {
  const std::string long_name(200, 'n');
  // Lengths on both sides of the history limit: 126 characters still fit, 127 are already too
  // many.
  const std::string hist126(126, 'h'), hist127(127, 'h'), hist130(130, 'h');
  std::vector<read_case> cases = {
      {"a number above the range is clamped", "laps=75\n", [] { EXPECT_EQ(setting_laps.value, 50.0); }},
      {"a number below the range is clamped", "fov=5\n", [] { EXPECT_EQ(setting_fov.value, 10.0); }},
      {"an unparsable number leaves the value", "laps=abc\n", [] { EXPECT_EQ(setting_laps.value, 5.0); }},
      {"NaN is refused", "laps=nan\n", [] { EXPECT_EQ(setting_laps.value, 5.0); }},
      {"infinity is refused", "laps=inf\nminutes=-infinity\n", [] {
         // Each refused line leaves its setting at the default: 5 laps and 0 minutes.
         EXPECT_EQ(setting_laps.value, 5.0);
         EXPECT_EQ(setting_minutes.value, 0.0);
       }},
      {"a number beyond the float range is refused", "laps=1e50\n", [] { EXPECT_EQ(setting_laps.value, 5.0); }},
      {"numbers are read in single precision, not snapped to the step", "fov=99.3\n",
       [] { EXPECT_EQ(setting_fov.value, (double)99.3f); }},
      {"clamping compares in single precision", "rider_mass_distribution=0.2\nfirst_person_height=7\n", [] {
         // 0.2 is raised to the minimum as a single-precision value. 0.33 has no exact binary
         // form, so that result differs from the double 0.33, as the next check shows.
         EXPECT_EQ(setting_rider_mass_distribution.value, (double)0.33f);
         EXPECT_NE(setting_rider_mass_distribution.value, 0.33);
         EXPECT_EQ(setting_first_person_height.value, 1.0);
       }},
      {"the minimum itself reads at single precision", "rider_mass_distribution=0.33\n",
       [] { EXPECT_EQ(setting_rider_mass_distribution.value, (double)0.33f); }},
      {"an integer", "xres=1024\ndraw_fps=1\nspy=1\nbillboard_optimize_lookahead=1\n", [] {
         EXPECT_EQ(window_width, 1024);
         EXPECT_EQ(draw_fps, 1);
         EXPECT_EQ(spy_mode, 1);
         EXPECT_EQ(billboard_optimize_lookahead, 1);
       }},
      {"an unparsable or out-of-range integer leaves the value", "xres=abc\nyres=99999999999\n", [] {
         EXPECT_EQ(window_width, 640);
         EXPECT_EQ(window_height, 480);
       }},
      {"an integer followed by text reads its digits", "xres=800x600\n", [] { EXPECT_EQ(window_width, 800); }},
      {"CR LF line ends", "xres=1024\r\nskill=Expert\r\n", [] {
         // The CR must be gone before the option is matched, as "Expert" with a CR after it equals
         // no option text.
         EXPECT_EQ(window_width, 1024);
         EXPECT_EQ(setting_skill.index, 2);
       }},
      {"a last line without a line end", "yres=600", [] { EXPECT_EQ(window_height, 600); }},
      {"a key with a space before = is no key", "xres =800\nskill =Expert\n", [] {
         EXPECT_EQ(window_width, 640);
         EXPECT_EQ(setting_skill.index, 0);
       }},
      {"a line without = is ignored", "xres\nxres 800\n\nlaps=7\n", [] {
         // Neither the lines without "=" nor the empty line stop the reader; the laps line after
         // them still counts.
         EXPECT_EQ(window_width, 640);
         EXPECT_EQ(setting_laps.value, 7.0);
       }},
      {"unknown keys and ground_texture_distance are ignored", "ground_texture_distance=3\nXRES=9\nlaps=8\n",
       [] {
         // Keys are matched with their case, so XRES does not set xres.
         EXPECT_EQ(window_width, 640);
         EXPECT_EQ(setting_laps.value, 8.0);
       }},
      {"only the first = splits", "name=a=b\n", [] { EXPECT_STREQ(setting_name.text, "a=b"); }},
      {"an option text that matches nothing leaves the choice", "front_brake=antilock\nrear_brake=Antilock\n",
       [] {
         // Both are 1 for different reasons: the front brake keeps its default because "antilock"
         // differs in case, while the rear brake is really changed from Normal.
         EXPECT_EQ(setting_front_brake.index, 1);
         EXPECT_EQ(setting_rear_brake.index, 1);
       }},
      {"an option with a trailing space matches nothing", "skill=Expert \n", [] { EXPECT_EQ(setting_skill.index, 0); }},
      {"gate choices", "slot19=Empty\nslot00=Robot (4 stroke)\nslot40=Human\nslot5=Human\nslot039=Human\n", [] {
         // Slot keys have exactly two digits, and 39 is the highest. That is why slot40, slot5 and
         // slot039 are ignored and slots 5 and 39 stay Empty.
         EXPECT_EQ(setting_slot[19].index, 0);
         EXPECT_EQ(setting_slot[0].index, 4);
         EXPECT_EQ(setting_slot[5].index, 0);
         EXPECT_EQ(setting_slot[39].index, 0);
       }},
      {"the legacy bike names are the 2008 models", "bike=crf250\n", [] {
         EXPECT_STREQ(choice_current(&setting_bike), "crf250(2008)");
       }},
      {"legacy kx250f, rmz250, yz250f", "bike=kx250f\n", [] { EXPECT_STREQ(choice_current(&setting_bike), "kx250f(2008)"); }},
      {"legacy rmz250", "bike=rmz250\n", [] { EXPECT_STREQ(choice_current(&setting_bike), "rmz250(2008)"); }},
      {"legacy yz250f", "bike=yz250f\n", [] { EXPECT_STREQ(choice_current(&setting_bike), "yz250f(2008)"); }},
      {"bike_texture after bike selects a skin of that bike", "bike=yz125\nbike_texture=alt2\n", [] {
         // The bike line rebuilds the skin list first, so the texture line after it is matched
         // against this bike's skins.
         EXPECT_STREQ(choice_current(&setting_bike), "yz125");
         EXPECT_EQ(setting_bike_texture.count, 3);  // default, alt1, alt2 (no normal map)
         EXPECT_STREQ(choice_current(&setting_bike_texture), "alt2");
       }},
      {"bike after bike_texture resets it to default", "bike_texture=alt1\nbike=kx250f(2007)\n", [] {
         // The two options are default and alt1. The alt1 chosen earlier is not carried over,
         // although this bike has a skin of that name too.
         EXPECT_STREQ(choice_current(&setting_bike), "kx250f(2007)");
         EXPECT_EQ(setting_bike_texture.count, 2);
         EXPECT_STREQ(choice_current(&setting_bike_texture), "default");
       }},
      {"a skin the chosen bike lacks leaves default", "bike=kx250f(2009)\nbike_texture=alt2\n",
       [] { EXPECT_STREQ(choice_current(&setting_bike_texture), "default"); }},
      {"stability runs the presets; later keys override them", "stability=0\nleveling=33\n", [] {
         EXPECT_EQ(setting_stability.value, 0.0);
         // The preset sets leveling to 20, and the later line replaces it with 33. Roll damping
         // has no line of its own and keeps the preset's 40.
         EXPECT_EQ(setting_leveling.value, 33.0);
         EXPECT_EQ(setting_roll_damping.value, 40.0);  // P0
         EXPECT_EQ(setting_roll_limit_angle.value, 90.0);
       }},
      {"keys before stability are overwritten by its presets", "roll_damping=12\nstability=100\n",
       [] { EXPECT_EQ(setting_roll_damping.value, 80.0); }},
      {"stability is truncated toward zero for the presets", "stability=59.9\n", [] {
         // The slider keeps 59.9, but the presets see 59, and 59 / 20 is level 2.95. Roll damping
         // is 60 at level 2 and 70 at level 3, so it becomes 60 + 0.95 * 10 = 69.5. Without the
         // truncation it would be 69.95.
         EXPECT_EQ(setting_stability.value, (double)59.9f);
         EXPECT_NEAR(setting_roll_damping.value, 69.5, 1e-4);  // level 2.95
       }},
      {"an unparsable stability changes nothing", "stability=x\n", [] {
         // Roll damping still has its default of 60 and not the 80 of the preset for 100, so the
         // presets did not run.
         EXPECT_EQ(setting_stability.value, 100.0);
         EXPECT_EQ(setting_roll_damping.value, 60.0);
       }},
      {"text is cut to the field's length", "name=" + long_name + "\nnumber=12345\n", [] {
         EXPECT_EQ(std::string(setting_name.text), std::string(63, 'n'));
         EXPECT_STREQ(setting_number.text, "123");
       }},
      {"a shorter text zero-fills the field", "number=7\n", [] {
         EXPECT_STREQ(setting_number.text, "7");
         // The default "999" was longer, so these bytes show that the old digits are cleared and
         // not merely hidden behind the terminator.
         EXPECT_EQ(setting_number.text[1], 0);
         EXPECT_EQ(setting_number.text[2], 0);
       }},
      {"an empty text", "name=\n", [] { EXPECT_STREQ(setting_name.text, ""); }},
      {"server history entries up to 126 characters", "server_name_hist00=" + hist126 + "\nserver_name_hist01=" +
                                                          hist127 + "\nserver_name_hist02=" + hist130 +
                                                          "\nserver_name_hist15=last\nserver_name_hist16=x\n",
       [=] {
         // An entry that is too long is dropped whole, unlike a name, which is cut. Index 16 lies
         // past the last entry and is ignored.
         EXPECT_EQ(std::string(server_name_history[0]), hist126);
         EXPECT_STREQ(server_name_history[1], "");
         EXPECT_STREQ(server_name_history[2], "");
         EXPECT_STREQ(server_name_history[15], "last");
       }},
      {"the rest of a line longer than the buffer is no line of its own",
       "name=" + std::string(1018, 'q') + "xres=999\nyres=700\n", [] {
         // "name=" and 1018 letters make 1023 characters, which with a terminator fill 1024 bytes.
         // A reader that took the rest as a new line would find a perfect "xres=999" there. The
         // rest must be skipped up to the line end, after which yres is read as usual.
         EXPECT_EQ(std::string(setting_name.text), std::string(63, 'q'));
         EXPECT_EQ(window_width, 640);
         EXPECT_EQ(window_height, 700);
       }},
      {"a key binding with (k)", "throttle_key=(k)q\n", [] {
         EXPECT_STREQ(setting_throttle_key.bound_key, "q");
         EXPECT_EQ(setting_throttle_key.axis_name, nullptr);
       }},
      {"a bare key binding and one after white space", "throttle_key=q\nclutch_key=  w\ndab_key=right ctrl\n", [] {
         // White space before the name is skipped, but the space inside "right ctrl" belongs to
         // the key name.
         EXPECT_STREQ(setting_throttle_key.bound_key, "q");
         EXPECT_STREQ(setting_clutch_key.bound_key, "w");
         EXPECT_STREQ(setting_dab_key.bound_key, "right ctrl");
       }},
      {"an axis binding with its low and high", "throttle_key=(0.5,1)Joystick1-Y\nleft_key=(0.25,-1.5)mouse-x\n",
       [] {
         // An axis binding clears the default key, so a control never holds both. The low may lie
         // above the high, as in 0.25 to -1.5.
         EXPECT_EQ(setting_throttle_key.bound_key, nullptr);
         EXPECT_STREQ(setting_throttle_key.axis_name, "Joystick1-Y");
         EXPECT_EQ(setting_throttle_key.axis_low, 0.5f);
         EXPECT_EQ(setting_throttle_key.axis_high, 1.0f);
         EXPECT_STREQ(setting_left_key.axis_name, "mouse-x");
         EXPECT_EQ(setting_left_key.axis_low, 0.25f);
         EXPECT_EQ(setting_left_key.axis_high, -1.5f);
       }},
      {"a binding with CR LF", "throttle_key=(k)q\r\n", [] { EXPECT_STREQ(setting_throttle_key.bound_key, "q"); }},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share global settings, so each starts again from the defaults with its option
    // lists attached. Otherwise a check could pass on a value left by the case before it.
    settings_restore_defaults();
    setting_video_mode.options = video_modes;
    setting_video_mode.count = 3;
    skin_choices_build();
    write_config(c.file);
    load_config();
    c.check();
  }
}

TEST_F(Config, AnAxisBindingIsWrittenAndReadBack) {
  parse_control_binding(&setting_throttle_key, "(0.5,1)Joystick1-Y");
  save_config();
  std::string text = written_config();
  // The line end at the front of the searched text pins the key to the start of a line. The range
  // is written with six decimals.
  EXPECT_NE(text.find("\nthrottle_key=(0.500000,1.000000)Joystick1-Y\n"), std::string::npos) << text;
  // Puts the key binding back, so the axis found below can have come from nowhere but the file.
  settings_restore_defaults();
  load_config();
  EXPECT_EQ(setting_throttle_key.bound_key, nullptr);
  EXPECT_STREQ(setting_throttle_key.axis_name, "Joystick1-Y");
  EXPECT_EQ(setting_throttle_key.axis_low, 0.5f);
  EXPECT_EQ(setting_throttle_key.axis_high, 1.0f);
}

TEST_F(Config, ABindingWithNoNameIsLeftOutAndAChoiceWithoutOptionsToo) {
  // With neither a key nor an axis name there is nothing to write, so the whole line is left out.
  setting_pause_key.bound_key = nullptr;
  setting_pause_key.axis_name = nullptr;
  setting_video_mode.options = nullptr;
  setting_video_mode.count = 0;
  save_config();
  std::string text = written_config();
  EXPECT_EQ(text.find("pause_key="), std::string::npos);
  EXPECT_EQ(text.find("video_mode="), std::string::npos);
  // The setting after the missing one is still written, so leaving out a line does not end the
  // save.
  EXPECT_NE(text.find("\nstep_key=(k).\n"), std::string::npos);
  // Reading a value for a choice without options changes nothing.
  write_config("video_mode=Windowed\n");
  load_config();
  EXPECT_EQ(setting_video_mode.index, 0);
}

TEST_F(Config, TheSkinChoicesReadWithoutAnySkinsInstalled) {
  // Undoes the lists that SetUp attached. The skin files are still in the folder, but nothing has
  // built choices from them.
  settings_restore_defaults();  // no options attached at all
  write_config("rider_texture=alt1\nbike_texture=alt1\nbike=kx125\n");
  load_config();
  // The rider texture has no options to match, so its line changes nothing.
  EXPECT_EQ(setting_rider_texture.count, 0);
  EXPECT_EQ(setting_rider_texture.index, 0);
  EXPECT_STREQ(choice_current(&setting_bike), "kx125");
  // Reading the bike line builds the bike's skin list, so this choice does have an option. No skin
  // was made for kx125, which leaves just the default.
  EXPECT_STREQ(choice_current(&setting_bike_texture), "default");
}

TEST_F(Config, NumbersAreWrittenAndReadInTheCLocale) {
  const char* old = setlocale(LC_NUMERIC, nullptr);
  // A null locale only asks for the current name. The text returned may be overwritten by a later
  // setlocale call, so it is copied before the loop below makes one.
  std::string saved = old ? old : "C";
  const char* comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if ((comma = setlocale(LC_NUMERIC, name))) break;
  if (!comma) {
    // Compile one into the temporary folder when the system has the locale sources.
    std::string dir = roots->base + "/locales";
    mkdir(dir.c_str(), 0777);
    std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      // LOCPATH makes the C library look for locales in the temporary folder. It is needed just
      // while setlocale loads the new one, so it is removed right after.
      setenv("LOCPATH", dir.c_str(), 1);
      comma = setlocale(LC_NUMERIC, "de_DE.UTF-8");
      unsetenv("LOCPATH");
    }
  }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma";
  char probe[16];
  snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the process locale really writes commas now
  // 0.125 has a fraction that is exact in binary, so a decimal comma in the file would show and
  // rounding cannot blur the result.
  setting_direct_steering.value = 0.125;
  save_config();
  // The added line comes after the fov line already in the file, and the later one wins. A reader
  // that expected a comma would stop at the point and give 99.
  write_config(written_config() + "fov=99.5\n");
  load_config();
  // Restored before the checks, so a failing check cannot leave the comma locale to later tests.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_NE(written_config().find("\ndirect_steering=0.125000\n"), std::string::npos);
  EXPECT_EQ(setting_fov.value, 99.5);
}

// ---- parse_control_binding --------------------------------------------------------------

TEST(ControlBinding, Values) {
  struct row {
    const char* value;
    const char* key;   // null: none
    const char* axis;  // null: none
    float low, high;
  };
  // One "(k)" is removed, so "(k)(k)x" keeps the second, and "(k)" alone gives an empty name, not
  // null. A pair that cannot be read makes the whole text a key name: "(0.5 ,1)axis" fails because
  // a space before the comma is not skipped. Text between the second number and the ")" is
  // ignored, as in "(0.5,1x)axis". Key bindings get the range 0 to 1.
  const row rows[] = {
      {"(k)x", "x", nullptr, 0, 1},
      {"x", "x", nullptr, 0, 1},
      {"  x", "x", nullptr, 0, 1},
      {"\t(k)page up", "page up", nullptr, 0, 1},
      {"(k)(k)x", "(k)x", nullptr, 0, 1},
      {"(k)", "", nullptr, 0, 1},
      {"(0.5,1)Joystick1-Y", nullptr, "Joystick1-Y", 0.5f, 1},
      {"(-1,1)", nullptr, "", -1, 1},
      {"( 0.5, 1)axis", nullptr, "axis", 0.5f, 1},  // "%f" skips white space
      {"(0.5 ,1)axis", "(0.5 ,1)axis", nullptr, 0, 1},
      {"(0.5)axis", "(0.5)axis", nullptr, 0, 1},
      {"(0.5,1", "(0.5,1", nullptr, 0, 1},  // no ")"
      {"(0.5,1x)axis", nullptr, "axis", 0.5f, 1},
      {"(nan,1)axis", "(nan,1)axis", nullptr, 0, 1},  // refused like an unparsable pair
      {"(0,inf)axis", "(0,inf)axis", nullptr, 0, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    // Starts with old names, a code and a range already set, so the checks below prove that the
    // parser replaces or clears them.
    control_binding b = {"Test", "old", 77, "oldaxis", nullptr, 3, 4, {}};
    // The result is 1 for each of these rows, also where the pair was refused and the text became
    // a key name.
    EXPECT_EQ(parse_control_binding(&b, r.value), 1);
    if (r.key)
      EXPECT_STREQ(b.bound_key, r.key);
    else
      EXPECT_EQ(b.bound_key, nullptr);
    if (r.axis)
      EXPECT_STREQ(b.axis_name, r.axis);
    else
      EXPECT_EQ(b.axis_name, nullptr);
    // Parsing stores names and the range alone; the code is 0 and the axis pointer null, whatever
    // the binding held before.
    EXPECT_EQ(b.bound_code, 0);
    EXPECT_EQ(b.axis, nullptr);
    EXPECT_EQ(b.axis_low, r.low);
    EXPECT_EQ(b.axis_high, r.high);
  }
}

// ---- apply_stability --------------------------------------------------------------------

TEST(Stability, PresetsAndTheLevelsBetweenThem) {
  settings_restore_defaults();
  // stability, level returned, then the twelve values in preset-table order.
  struct row {
    int stability;
    // The preset at or below the stability, one for every 20 points. It stops at 4 even for 100,
    // so that there is still a preset above it to blend towards.
    int level;
    double v[12];
  };
  // Values between two presets are blended in a straight line. For 47, the level is 47 / 20 =
  // 2.35, so each value lies 0.35 of the way from P2 to P3: roll damping is 60 + 0.35 * 10 = 63.5,
  // and the roll limit factor is 10 + 0.35 * 22 = 17.7. A stability outside 0 to 100 uses the
  // nearest end.
  const row rows[] = {
      {0, 0, {20, 40, 90, 0, 45, 75, 1, 400, 40, 1, 0, 1}},                     // P0
      {20, 1, {20, 50, 45, 5, 45, 75, 1, 400, 40, 1, 0.125, 1.5}},              // P1
      {30, 1, {20, 55, 45, 7.5, 45, 75, 1, 400, 40, 1.25, 0.1875, 1.75}},       // half-way P1..P2
      {50, 2, {20, 65, 42.5, 21, 45, 75, 1, 400, 40, 1.75, 0.25, 2}},           // half-way P2..P3
      {70, 3, {20, 72.5, 37.5, 32, 45, 75, 1, 400, 40, 2, 0.25, 2}},            // half-way P3..P4
      {90, 4, {20, 77.5, 35, 32, 45, 75, 0.5, 400, 40, 2, 0.25, 2}},            // half-way P4..P5
      {100, 4, {20, 80, 35, 32, 45, 75, 0, 400, 40, 2, 0.25, 2}},               // P5
      {-20, 0, {20, 40, 90, 0, 45, 75, 1, 400, 40, 1, 0, 1}},                   // below: P0
      {250, 4, {20, 80, 35, 32, 45, 75, 0, 400, 40, 2, 0.25, 2}},               // above: P5
      {47, 2, {20, 63.5, 43.25, 17.7, 45, 75, 1, 400, 40, 1.675, 0.25, 2}},   // level 2.35
  };
  // The order must match the columns of v. It is not the order of the config file: here direct
  // steering comes before the maximum steering force.
  widget_slider* settings[12] = {&setting_leveling,           &setting_roll_damping,        &setting_roll_limit_angle,
                                 &setting_roll_limit_factor,  &setting_steering_damping,    &setting_steering_strength,
                                 &setting_direct_steering,    &setting_max_steering_force,  &setting_slow_damping_speed,
                                 &setting_slow_damping_factor, &setting_land_damping_falloff, &setting_land_damping_factor};
  for (const row& r : rows) {
    SCOPED_TRACE(r.stability);
    EXPECT_EQ(apply_stability(r.stability), r.level);
    // Blended values such as 17.7 have no exact binary form, hence the small tolerance. The label
    // in the message names the setting that failed.
    for (int i = 0; i < 12; i++) EXPECT_NEAR(settings[i]->value, r.v[i], 2e-5) << settings[i]->label;
  }
  // The slider ranges are not applied: level 0 sets Slow Damping Factor 1 and Landing
  // Damping Falloff 0, both at their minimum, and nothing else clamps.
  apply_stability(0);
  EXPECT_EQ(setting_slow_damping_factor.value, 1.0);
  // Whoever calls apply_stability must store the slider's value separately, as reading a stability
  // line does.
  EXPECT_EQ(setting_stability.value, 100.0);  // the slider itself is not touched
}

}  // namespace
