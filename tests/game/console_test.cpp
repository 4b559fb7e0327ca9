// The console: slash commands matched as a table (whole-line and prefix commands,
// lines that stay in the edit field), each command's effect, the track information
// file, chat spacing, outside text shown literally, the line history, and which ring
// lines the screen shows when scrolled back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "game/cameras.h"
#include "game/console.h"
#include "game/demo.h"
#include "game/mainloop.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/util.h"
#include "net/client.h"
#include "render/billboards.h"
#include "render/engine_sound.h"
#include "support/files_roots.h"
#include "support/races_fixture.h"
#include "support/settings_reset.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track.h"

namespace {

// Far above the character codes the tests type, such as '9' or 8 for backspace, so a menu key and
// a typed character can't be mistaken for each other.
constexpr int key_base = 5000;  // menu key codes of the tests: key_base + menu_key_index

// Console, settings, key bindings and clock are process-wide globals, so each test starts from a
// known state here and undoes its changes in TearDown. Tests that point a global at their own
// objects rely on that too.
struct console_test : ::testing::Test {
  files_temp_roots roots;
  int saved_keys[menu_key_count];
  void SetUp() override {
    settings_restore_defaults();
    memcpy(saved_keys, menu_keys, sizeof saved_keys);
    // Every menu key gets its own code, so key() reaches exactly one binding whatever the default
    // bindings are.
    for (int i = 0; i < menu_key_count; i++) menu_keys[i] = key_base + i;
    console_clear();
    console_reset();
    game_clock = 100;
    spy_mode = 0;
    billboard_optimize_lookahead = 8;
    viewed_slot = 0;
  }
  void TearDown() override {
    // The bindings belong to the whole test program; leaving the 5000-range codes in place would
    // change key handling for tests that run later.
    memcpy(menu_keys, saved_keys, sizeof saved_keys);
    race_fixture_clear();
    demo_state.recording = nullptr;
    race_state.time_trial = 0;
    demo_set_name("");
    track.folder[0] = 0;
    // console_track_test points this and the track list at its own member arrays. TearDown runs
    // before those members are destroyed, so the globals never outlive what they point at.
    terrain_record.heights = nullptr;
    track_list.folders = track_list.long_names = nullptr;
    track_list.count = 0;
    game_clock = 0;
  }
  // Types the line into the edit field and runs it; 1 when it was taken.
  int run(const char* line) {
    text_field_set(&console_edit_line, line);
    // The cursor goes to the end of the line, where typing would have left it. The line is then
    // run directly, without the enter key.
    console_edit_line.cursor = (int)strlen(line);
    return console_run_line();
  }
  // Counts the messages printed since an earlier write index. The difference goes through
  // ring_index because the write index wraps at the ring's end; exactly console_lines messages
  // would therefore count as none.
  int messages_after(int write_index) { return ring_index(console_ring.write_index - write_index, console_lines); }
  void key(int which) { console_handle_key(key_base + which); }
};

TEST_F(console_test, CommandsMatchWholeLinesOrPrefixes) {
  // The rows run in order and build on each other: the second toggle undoes the first, and the two
  // /bbopt rows without a readable number still report the 3 set before them. The rows also tell
  // the two kinds of match apart: /togglespy refuses trailing text, while /bbopt accepts anything
  // after its name.
  const struct {
    const char* line;
    int taken;
    const char* message;  // the newest console line afterwards, null: nothing printed
  } cases[] = {
      {"/togglespy", 1, "Spy mode ON"},
      {"\\togglespy", 1, "Spy mode OFF"},
      {"/togglespy now", 0, nullptr},
      {"/savetrackinfo please", 0, nullptr},
      {"/savetrackinfo", 1, nullptr},  // no track loaded: nothing written, nothing said
      {"/renderstats", 1, nullptr},
      {"/renderstats!", 0, nullptr},
      {"/bbopt 12", 1, "Billboard optimization window is now 12"},
      {"/bbopt3", 1, "Billboard optimization window is now 3"},
      {"/bboptx 40", 1, "Billboard optimization window is now 3"},
      {"/bbopt", 1, "Billboard optimization window is now 3"},
      {"/fov 90", 1, "fov set"},
      {"/fov wide", 1, "Usage: fov <degrees>"},
      {"/fov", 1, "Usage: fov <degrees>"},
      {"/pipe 1 2 3 0 15", 0, nullptr},     // no viewed bike
      {"/camangle 10 20", 0, nullptr},      // no viewed bike
      {"/namedemo race", 1, "Not currently recording a demo"},
      {"/help", 0, nullptr},
      {"/", 0, nullptr},
      {"/TOGGLESPY", 0, nullptr},
  };
  for (const auto& c : cases) {
    // Taken anew for each row, so that a silent command is told apart from one that repeats the
    // text already on the newest line.
    int before = console_ring.write_index;
    EXPECT_EQ(run(c.line), c.taken) << c.line;
    if (c.message) {
      EXPECT_EQ(messages_after(before), 1) << c.line;
      EXPECT_STREQ(console_line(0), c.message) << c.line;
    } else {
      EXPECT_EQ(messages_after(before), 0) << c.line;
    }
    // A line that is not taken stays in the edit field; a taken one empties it.
    EXPECT_STREQ(console_edit_line.text, c.taken ? "" : c.line) << c.line;
  }
  EXPECT_EQ(spy_mode, 0);
  EXPECT_EQ(billboard_optimize_lookahead, 3);
}

// Out-of-range numbers are pulled to the nearest limit and still accepted, but nan is treated as
// no number: it prints the usage line and leaves the 75.5 set just before.
TEST_F(console_test, FovIsClampedToTheSettingsRange) {
  run("/fov 500");
  EXPECT_EQ(setting_fov.value, setting_fov.max);
  run("/fov 2");
  EXPECT_EQ(setting_fov.value, setting_fov.min);
  run("/fov 75.5");
  EXPECT_DOUBLE_EQ(setting_fov.value, 75.5);
  run("/fov nan");
  EXPECT_DOUBLE_EQ(setting_fov.value, 75.5);
  EXPECT_STREQ(console_line(0), "Usage: fov <degrees>");
}

TEST_F(console_test, CameraAngleNeedsAViewedBikeAndTwoNumbers) {
  race_fixture_rider(3, "7", "kx125", {});
  viewed_slot = 3;
  // Both rates start non-zero, so finding them at 0 afterwards proves that aiming stops a turn
  // already under way; otherwise the camera would drift off the angle asked for.
  free_camera.yaw_rate = free_camera.pitch_rate = 1;
  EXPECT_EQ(run("/camangle 90 -30"), 1);
  EXPECT_STREQ(console_line(0), "Camera aimed");
  // The command takes degrees and the camera holds radians: 90 becomes pi/2 and -30 becomes -pi/6.
  EXPECT_NEAR(free_camera.yaw, M_PI / 2, 1e-6);
  EXPECT_NEAR(free_camera.pitch, -M_PI / 6, 1e-6);
  EXPECT_EQ(free_camera.yaw_rate, 0);
  EXPECT_EQ(free_camera.pitch_rate, 0);
  // Both numbers must be present and finite. A bad line is still taken, so it leaves the edit
  // field, but the yaw keeps its earlier pi/2 even when only the pitch is wrong.
  for (const char* bad : {"/camangle 45", "/camangle", "/camangle nan 3", "/camangle 1 inf", "/camangle x y"}) {
    EXPECT_EQ(run(bad), 1) << bad;
    EXPECT_STREQ(console_line(0), "Usage: camangle <yaw> <pitch>") << bad;
    EXPECT_NEAR(free_camera.yaw, M_PI / 2, 1e-6) << bad;
  }
}

TEST_F(console_test, PipeRetunesTheViewedRidersTapsOverTheDefaults) {
  bike* b = race_fixture_rider(2, "7", "kx125", {});
  viewed_slot = 2;
  std::unique_ptr<engine_sound> sound(new engine_sound());
  engine_sound_setup(sound.get(), bike_is_two_stroke(b), nullptr);
  // The slot table only borrows this pointer; the unique_ptr owns the sound, so the slot is
  // emptied before the test ends and the sound is freed.
  slot_engine_sounds[2] = sound.get();
  pipe_defaults d = bike_is_two_stroke(b) ? pipe_defaults_two_stroke : pipe_defaults_four_stroke;
  // Each argument falls back to the engine type's default on its own when it is missing or not a
  // number: "/pipe nan 0.5" keeps the default length but still uses 0.5 as the second length.
  const struct {
    const char* line;
    float length, second, gain;
    int first, last;
  } cases[] = {
      {"/pipe", d.length, d.second_length, d.gain, d.first_tap, d.last_tap},
      {"/pipe 2.5", 2.5f, d.second_length, d.gain, d.first_tap, d.last_tap},
      {"/pipe 2 0.5 -0.25 3 7", 2, 0.5f, -0.25f, 3, 7},
      {"/pipe nan 0.5", d.length, 0.5f, d.gain, d.first_tap, d.last_tap},
  };
  for (const auto& c : cases) {
    // Set up again for each row, so the command and the expected copy start from the same pipe and
    // no taps are left over from the row before.
    engine_sound_setup(sound.get(), bike_is_two_stroke(b), nullptr);
    pipe_model expected = sound->pipe;
    pipe_set_taps(&expected, c.length, c.second, c.gain, c.first, c.last);
    EXPECT_EQ(run(c.line), 1) << c.line;
    EXPECT_STREQ(console_line(0), "Pipe updated") << c.line;
    // A byte comparison works because both sides come from the same starting pipe and the same
    // arguments; a single different rounding would fail it.
    EXPECT_EQ(memcmp(sound->pipe.tap_offsets, expected.tap_offsets, sizeof expected.tap_offsets), 0) << c.line;
    EXPECT_EQ(memcmp(sound->pipe.tap_gains, expected.tap_gains, sizeof expected.tap_gains), 0) << c.line;
  }
  slot_engine_sounds[2] = nullptr;
}

TEST_F(console_test, NameDemoOnlyWhileRecordingARace) {
  stream* fake = reinterpret_cast<stream*>(&roots);  // only tested for null
  demo_state.recording = fake;
  // Leading spaces are skipped, only the first word counts, and .qzdemo is added when it isn't
  // there already. A refused name leaves the previous one standing.
  const struct {
    const char* line;
    const char* message;
    const char* name;
  } cases[] = {
      {"/namedemo   fast_lap", "Demo name updated", "fast_lap.qzdemo"},
      {"/namedemo best.qzdemo trailing words", "Demo name updated", "best.qzdemo"},
      {"/namedemo ../escape", nullptr, "best.qzdemo"},  // refused by the demo module
      {"/namedemo .hidden", nullptr, "best.qzdemo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.line), 1) << c.line;
    if (c.message) EXPECT_STREQ(console_line(0), c.message) << c.line;
    else EXPECT_STRNE(console_line(0), "Demo name updated") << c.line;
    EXPECT_STREQ(demo_name, c.name) << c.line;
  }
  // The recording pointer is still set, so this shows that a time trial alone is enough to turn
  // the command down.
  race_state.time_trial = 1;
  run("/namedemo other");
  EXPECT_STREQ(console_line(0), "Not currently recording a demo");
  EXPECT_STREQ(demo_name, "best.qzdemo");
}

// Stands in for a loaded track. The track list gets pointers to these members instead of copies,
// so they have to live as long as the fixture.
struct console_track_test : console_test {
  float heights[1] = {0};
  char folder[16] = "testtrack";
  char long_name[16] = "Test Track";
  char* folders[1] = {folder};
  char* long_names[1] = {long_name};
  void load(const char* name) {
    snprintf(track.folder, sizeof track.folder, "%s", name);
    // The heights pointer is what the command takes as the sign of a loaded track; the single
    // value behind it doesn't matter.
    terrain_record.heights = heights;
    first_lap_all = 9;
    normal_lap_all = 7;
    // The bytes run 1, 14, 27, 40 and so on up to 248, all different and within a byte, so a
    // swapped or dropped byte shows up in the hash.
    for (int i = 0; i < 20; i++) track_digest[i] = (unsigned char)(i * 13 + 1);
    track_list.folders = folders;
    track_list.long_names = long_names;
    track_list.count = 1;
  }
};

TEST_F(console_track_test, SaveTrackInfoWritesTheFile) {
  load("testtrack");
  EXPECT_EQ(run("/savetrackinfo"), 1);
  std::string hash;
  for (int i = 0; i < 20; i++) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02x", (unsigned)(unsigned char)(i * 13 + 1));
    hash += hex;
  }
  // Checks the expected text itself: 1, 14, 27 and 40 are 01, 0e, 1b and 28, with leading zeros
  // kept.
  EXPECT_EQ(hash.substr(0, 8), "010e1b28");
  EXPECT_EQ(files_slurp(roots.home + "testtrack.trackinfo"),
            "dir=testtrack\nlongname=Test Track\nfirstlap=9\nnormallap=7\nhash=" + hash + "\n");
  EXPECT_STREQ(console_line(0), "Track info saved to testtrack.trackinfo");
  // No temporary file may remain beside the finished one.
  EXPECT_FALSE(files_exists(roots.home + "testtrack.trackinfo.tmp"));
}

TEST_F(console_track_test, SaveTrackInfoOfAnUnlistedFolderShowsItsNameLiterally) {
  load("odd%s%n%x");  // outside text: printed, never used as a format
  EXPECT_EQ(run("/savetrackinfo"), 1);
  std::string text = files_slurp(roots.home + "odd%s%n%x.trackinfo");
  // The folder isn't in the track list, so its own name also serves as the long name.
  const std::string head = "dir=odd%s%n%x\nlongname=odd%s%n%x\nfirstlap=9\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_STREQ(console_line(0), "Track info saved to odd%s%n%x.trackinfo");
}

TEST_F(console_track_test, NoTrackOrAFolderOutsideTheRootsWritesNothing) {
  load("../escape");
  int before = console_ring.write_index;
  EXPECT_EQ(run("/savetrackinfo"), 1);
  // One level above the home folder, where "../escape" would end up if the name were joined to the
  // path unchecked.
  EXPECT_FALSE(files_exists(roots.base + "/xdg/escape.trackinfo"));
  EXPECT_EQ(messages_after(before), 0);
  load("testtrack");
  terrain_record.heights = nullptr;  // nothing loaded
  EXPECT_EQ(run("/savetrackinfo"), 1);
  EXPECT_FALSE(files_exists(roots.home + "testtrack.trackinfo"));
  EXPECT_EQ(messages_after(before), 0);
}

TEST_F(console_test, ChatLinesAreSpacedByTwoSecondsOfGameTime) {
  ASSERT_EQ(client_socket_open, 0);
  // An accepted line starts the wait, and more than two seconds must pass: 102.0 is exactly two
  // after 100.0 and is refused. Refused lines don't restart it, or 102.5 would come only half a
  // second after the last try. A line that fails for want of a server still counts as accepted.
  const struct {
    double clock;
    const char* line;
    int taken;
    const char* message;
  } steps[] = {
      {100.0, "hello %s %n", 1, "Not connected to server"},
      {101.0, "again", 0, "No one likes a spammer"},
      {102.0, "at the limit", 0, "No one likes a spammer"},
      {102.5, "later", 1, "Not connected to server"},
  };
  for (const auto& s : steps) {
    game_clock = s.clock;
    EXPECT_EQ(run(s.line), s.taken) << s.line;
    EXPECT_STREQ(console_line(0), s.message) << s.line;
    EXPECT_STREQ(console_edit_line.text, s.taken ? "" : s.line) << s.line;
  }
  // Refused lines are not in the history: up shows "later", then the first line.
  key(menu_key_up);
  EXPECT_STREQ(console_edit_line.text, "later");
  key(menu_key_up);
  EXPECT_STREQ(console_edit_line.text, "hello %s %n");
  EXPECT_EQ(last_chat_time, 102.5);
}

TEST_F(console_test, HistoryBrowsesEarlierLinesAndKeepsTheLast99) {
  for (int i = 0; i < 120; i++) ASSERT_EQ(run(("/bbopt " + std::to_string(i)).c_str()), 1);
  // Entry 0 is the line being edited, which leaves 99 places for earlier lines. Of the 120 run, 21
  // to 119 remain.
  EXPECT_EQ(console_history.count, 100);
  // The line being edited survives browsing.
  text_field_set(&console_edit_line, "half typed");
  key(menu_key_up);
  EXPECT_STREQ(console_edit_line.text, "/bbopt 119");
  key(menu_key_up);
  EXPECT_STREQ(console_edit_line.text, "/bbopt 118");
  // Far more presses than there are entries: browsing stops at index 99 and doesn't wrap round to
  // the newest.
  for (int i = 0; i < 200; i++) key(menu_key_up);
  EXPECT_STREQ(console_edit_line.text, "/bbopt 21") << "the oldest of 99 kept lines";
  EXPECT_EQ(console_history.index, 99);
  // From index 99, 98 steps down reach index 1, the newest line run; one more returns to the
  // unfinished line at index 0.
  for (int i = 0; i < 98; i++) key(menu_key_down);
  EXPECT_STREQ(console_edit_line.text, "/bbopt 119");
  key(menu_key_down);
  EXPECT_STREQ(console_edit_line.text, "half typed");
  key(menu_key_down);
  EXPECT_STREQ(console_edit_line.text, "half typed");
  EXPECT_EQ(console_history.index, 0);
}

TEST_F(console_test, EditedHistoryEntryIsKeptWhileBrowsing) {
  run("/bbopt 1");
  run("/bbopt 2");
  key(menu_key_up);
  console_handle_key('9');  // typed at the end of the recalled line
  EXPECT_STREQ(console_edit_line.text, "/bbopt 29");
  // Moving up and back down leaves and re-enters the changed entry, which must come back as
  // "/bbopt 29" and not as the "/bbopt 2" that was run.
  key(menu_key_up);
  key(menu_key_down);
  EXPECT_STREQ(console_edit_line.text, "/bbopt 29");
  key(menu_key_enter);
  EXPECT_EQ(billboard_optimize_lookahead, 29);
  EXPECT_STREQ(console_edit_line.text, "");
  key(menu_key_up);
  EXPECT_STREQ(console_edit_line.text, "/bbopt 29");
}

TEST_F(console_test, ScrollBackSelectsTheRingLinesShown) {
  for (int i = 0; i < 1005; i++) console_printf("line %d", i);
  // Unscrolled, row 49 is the newest line and row 0 the 50th newest.
  EXPECT_STREQ(console_ring.lines[console_row_ring_index(49)], "line 1004");
  EXPECT_STREQ(console_ring.lines[console_row_ring_index(0)], "line 955");
  key(menu_key_page_up);
  key(menu_key_page_up);
  EXPECT_EQ(console_scroll, 2);
  EXPECT_STREQ(console_ring.lines[console_row_ring_index(49)], "line 1002");
  for (int i = 0; i < 2000; i++) key(menu_key_page_up);
  EXPECT_EQ(console_scroll, 950);
  EXPECT_STREQ(console_ring.lines[console_row_ring_index(0)], "line 5") << "the oldest kept line";
  for (int i = 0; i < 2000; i++) key(menu_key_page_down);
  EXPECT_EQ(console_scroll, 0);
  // Each row's index has to stay inside the ring's array, as it is used to read the lines
  // directly.
  for (int r = 0; r < 50; r++) {
    EXPECT_GE(console_row_ring_index(r), 0);
    EXPECT_LT(console_row_ring_index(r), 1000);
  }
}

TEST_F(console_test, OtherKeysEditTheLine) {
  for (int c : {'/', 'f', 'o', 'v', ' ', '4', '5'}) console_handle_key(c);
  EXPECT_STREQ(console_edit_line.text, "/fov 45");
  console_handle_key(8);  // backspace
  EXPECT_STREQ(console_edit_line.text, "/fov 4");
  key(menu_key_keypad_enter);
  // The line run is "/fov 4", so the value is raised to the limit; with the backspace ignored it
  // would have been 45.
  EXPECT_DOUBLE_EQ(setting_fov.value, 10);  // the setting's minimum
  EXPECT_STREQ(console_edit_line.text, "");
}

}  // namespace
