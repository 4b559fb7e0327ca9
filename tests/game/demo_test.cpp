// Demo files: a recorded race's size and header, playback that rebuilds every tick's
// packed states, seeking back and forth, version-4 demos, refused and truncated demos,
// and the name a finished recording is renamed to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_create.h"
#include "bike/state_frame.h"
#include "files/stream.h"
#include "game/cmdline.h"
#include "game/demo.h"
#include "game/race.h"
#include "game/startup.h"
#include "support/files_roots.h"
#include "support/races_world.h"
#include "track/track.h"

namespace {

// The fields of a version 5 frame, in bytes.
const int frame_fields[] = {3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2};

// A rebuilt bike packs every field of the frame it was rebuilt from within one step
// (a field is read back as u / (256^n - 1) in single precision, quaternions are
// normalised, and everything is packed again with floor), gear and throttle exactly.
::testing::AssertionResult same_frame(const std::string& got, const std::string& want) {
  size_t p = 0;
  for (int n : frame_fields) {
    long a = 0, b = 0;
    for (int k = n - 1; k >= 0; k--) {
      a = a * 256 + (uint8_t)got[p + k];
      b = b * 256 + (uint8_t)want[p + k];
    }
    long slack = 1;
    if (p == 36) {
      // Gear and throttle (or the crash mark and count) exactly; the dab bit is the
      // state frame's own business and not compared here.
      a &= ~0x08L;
      b &= ~0x08L;
      slack = 0;
    }
    if (a - b > slack || b - a > slack) return ::testing::AssertionFailure() << "field at byte " << p << ": " << a << " for " << b;
    p += (size_t)n;
  }
  return ::testing::AssertionSuccess();
}

std::string pack(int slot) {
  uint8_t f[rider_state_frame_size];
  bike_pack_state(rider_slots[slot], f);
  return std::string((const char*)f, sizeof f);
}

// The frame of rider r at tick t in a recorded file.
std::string frame_at(const std::string& file, size_t header, int riders, int t, int r, int size = 39) {
  return file.substr(header + ((size_t)t * riders + r) * size, size);
}

size_t header_length(const std::string& file, int riders) {
  size_t p = 0;
  for (int line = 0; line < 2 + 2 * riders; line++) p = file.find('\n', p) + 1;
  return p;
}

struct demo_test : ::testing::Test {
  races_world world;
  // Records a race of a rider at full throttle, pushed sideways a little every tick so
  // that no two ticks' frames are alike, and two robots, for `ticks` ticks; returns
  // the file.
  std::string record(int ticks) {
    races_gates(3, gate_robot);
    gate_assignments[0] = gate_human;
    race_state.tick = 0;
    restart_race(gate_assignments, 0, 1, 0, 3, 0);
    for (int t = 0; t < ticks; t++) {
      bike_set_clutch(rider_slots[0], 1);
      bike_set_throttle(rider_slots[0], 1);
      bike_translate(rider_slots[0], 0.01f, 0, 0);
      race_tick();
    }
    demo_record_stop();
    return files_slurp(world.home() + "demos/default.qzdemo");
  }
  void write_demo(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(files_write(world.home() + "demos/" + name, bytes));
    snprintf(demo_file_arg, sizeof demo_file_arg, "@demos/%s", name.c_str());
  }
  void play() {
    races_gates(0, 0);
    restart_race(gate_assignments, 1, 0, 0, 3, 0);
  }
};

TEST_F(demo_test, RecordedRaceHoldsHeaderAndEveryTicksFrames) {
  const int ticks = 60;
  std::string file = record(ticks);
  int start = race_state.start_tick;
  size_t header = header_length(file, 3);
  std::string head = file.substr(0, header);
  std::string first = "QZ05 3 0 3 " + std::to_string(start) + "\ntesttrack\n";
  ASSERT_EQ(head.substr(0, first.size()), first);
  EXPECT_EQ(file.size(), header + (size_t)(ticks + 1) * 3 * 39);
  // Each rider: model and four skin fields, then the plate.
  size_t p = first.size();
  for (int r = 0; r < 3; r++) {
    size_t eol = head.find('\n', p);
    std::string line = head.substr(p, eol - p);
    EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 4) << line;
    EXPECT_EQ(line.substr(0, line.find('|')), bike_get_model_name(rider_slots[r]));
    p = eol + 1;
    eol = head.find('\n', p);
    EXPECT_EQ(head.substr(p, eol - p), bike_get_plate_number(rider_slots[r]));
    p = eol + 1;
  }
  // The last frame is the field as it stands now.
  for (int r = 0; r < 3; r++) EXPECT_EQ(frame_at(file, header, 3, ticks, r), pack(r));
}

TEST_F(demo_test, PlaybackRebuildsEveryTickAndSeeks) {
  const int ticks = 400;
  std::string file = record(ticks);
  size_t header = header_length(file, 3);
  play();
  ASSERT_EQ(demo_state.riders, 3);
  ASSERT_EQ(demo_state.version, 5);
  EXPECT_EQ(demo_state.first_frame, header);
  for (int r = 0; r < 3; r++) ASSERT_EQ(slot_kind[r], slot_outside);
  EXPECT_EQ(rider_slots[3], nullptr);
  for (int t = 0; t <= 300; t++) {
    if (t > 0) race_tick();
    ASSERT_EQ(race_state.tick, t);
    for (int r = 0; r < 3; r++) {
      ASSERT_EQ(playback_present[r], 1.0f);
      ASSERT_TRUE(same_frame(pack(r), frame_at(file, header, 3, t, r))) << "tick " << t << " rider " << r;
    }
  }

  // Back one second from 300: frames 170 and 171 are read, the clock says 172. A gate
  // passed later than that is dropped and the race is no longer finished.
  bike* b = rider_slots[1];
  bike_set_gate_tick(b, 0, 100);
  bike_set_gate_tick(b, 1, 250);
  b->next_gate = 2;
  race_state.finished = 1;
  demo_seek(-1);
  EXPECT_EQ(race_state.tick, 172);
  EXPECT_EQ(stream_position(demo_state.playback), header + 172u * 3 * 39);
  for (int r = 0; r < 3; r++) EXPECT_TRUE(same_frame(pack(r), frame_at(file, header, 3, 171, r)));
  EXPECT_EQ(bike_get_next_gate(b), 1);
  EXPECT_EQ(race_state.finished, 0);
  // Forward one second.
  demo_seek(+1);
  EXPECT_EQ(race_state.tick, 300);
  for (int r = 0; r < 3; r++) EXPECT_TRUE(same_frame(pack(r), frame_at(file, header, 3, 299, r)));
  // From tick 100 back one second: clamped to the first frames.
  race_state.tick = 100;
  demo_seek(-1);
  EXPECT_EQ(race_state.tick, 2);
  for (int r = 0; r < 3; r++) EXPECT_TRUE(same_frame(pack(r), frame_at(file, header, 3, 1, r)));

  // Past the end the reads come up short and the riders stay where they are.
  race_state.tick = ticks;
  demo_seek(+1);
  std::string still = pack(0);
  race_tick();
  EXPECT_EQ(playback_present[0], 0.0f);
  EXPECT_EQ(pack(0), still);
}

TEST_F(demo_test, VersionFourDemoPlaysInTwentySixByteSteps) {
  // A version-4 frame from a real bike: bytes 0-19, a rider offset, axles, state, rpm.
  races_gates(1, gate_robot);
  restart_race(gate_assignments, 0, 0, 0, 3, 0);
  std::string v5 = pack(0);
  std::string v4 = v5.substr(0, 20) + std::string(1, (char)128) + v5.substr(34, 5);
  ASSERT_EQ(v4.size(), 26u);
  std::string bytes = "QZ04 2 0 4\ntesttrack\nkx125||||\n12\ncr125\n7\n";
  size_t header = bytes.size();
  for (int t = 0; t < 300 * 2; t++) bytes += v4;
  write_demo("v4.qzdemo", bytes);
  play();
  ASSERT_EQ(demo_state.version, 4);
  EXPECT_EQ(race_state.start_tick, 1792);
  EXPECT_EQ(race_state.laps, 4);
  ASSERT_NE(rider_slots[0], nullptr);
  ASSERT_NE(rider_slots[1], nullptr);
  EXPECT_STREQ(bike_get_plate_number(rider_slots[0]), "12");
  EXPECT_STREQ(bike_get_plate_number(rider_slots[1]), "7");
  EXPECT_NE(strstr(bike_get_model_name(rider_slots[1]), "cr125"), nullptr);
  for (int t = 0; t < 3; t++) race_tick();
  EXPECT_EQ(stream_position(demo_state.playback), header + 4u * 2 * 26);
  EXPECT_EQ(playback_present[1], 1.0f);
  demo_seek(+1);
  EXPECT_EQ(race_state.tick, 131);
  EXPECT_EQ(stream_position(demo_state.playback), header + 131u * 2 * 26);
}

TEST_F(demo_test, BadHeadersAreRefused) {
  const std::string long_line(2000, 'a');
  const char* const refused[] = {
      "",
      "QZ05 2\n",
      "QZ03 1 0 3 1800\ntesttrack\nkx125||||\n1\n",
      "QZ05 41 0 3 1800\ntesttrack\n",
      "QZ05 -1 0 3 1800\ntesttrack\n",
      "QZ05 1 0 3 1800\ntesttrack",
      "QZ05 1 0 3 1800\nnosuchtrack\nkx125||||\n1\n",
      "QZ05 1 0 3 1800\n../testtrack\nkx125||||\n1\n",
      "QZ05 2 0 3 1800\ntesttrack\nkx125||||\n1\n",
      "QZ05 1 0 3 1800\ntesttrack\nkx125||||\n",
      "XX05 1 0 3 1800\ntesttrack\nkx125||||\n1\n",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    write_demo("bad.qzdemo", text);
    EXPECT_EQ(demo_playback_open(), 0);
    EXPECT_EQ(demo_state.riders, 0);
    EXPECT_EQ(demo_state.playback, nullptr);
    EXPECT_STREQ(demo_playback_track(), "");
  }
  write_demo("bad.qzdemo", "QZ05 1 0 3 1800\ntesttrack\n" + long_line + "\n1\n");
  EXPECT_EQ(demo_playback_open(), 0);

  // Accepted: no start tick (1792), missing skin fields, a plate cut to 3 characters.
  write_demo("good.qzdemo", "QZ05 1 640 2\ntesttrack\nkx125|@a.png||@w.png\n1234\n");
  ASSERT_EQ(demo_playback_open(), 1);
  EXPECT_EQ(race_state.start_tick, 1792);
  EXPECT_EQ(race_state.time_limit, 640);
  EXPECT_STREQ(demo_riders[0].model, "kx125");
  EXPECT_STREQ(demo_riders[0].body, "@a.png");
  EXPECT_EQ(demo_riders[0].bike, nullptr);
  EXPECT_STREQ(demo_riders[0].wheels, "@w.png");
  EXPECT_EQ(demo_riders[0].helmet, nullptr);
  EXPECT_STREQ(demo_riders[0].plate, "123");
  EXPECT_STREQ(demo_playback_track(), "testtrack");
  demo_playback_close();
}

TEST_F(demo_test, TruncatedFramesEndCleanly) {
  std::string file = record(5);
  size_t header = header_length(file, 3);
  write_demo("short.qzdemo", file.substr(0, header + 2 * 3 * 39 + 20));
  play();
  ASSERT_EQ(demo_state.riders, 3);
  race_tick();
  EXPECT_EQ(playback_present[2], 1.0f);
  race_tick();
  EXPECT_EQ(playback_present[0], 0.0f);
  for (int t = 0; t < 10; t++) race_tick();
  for (int r = 0; r < 3; r++) EXPECT_EQ(playback_present[r], 0.0f);
}

TEST_F(demo_test, RenameNeverReplacesAnExistingDemo) {
  EXPECT_EQ(demo_set_name("../evil"), 0);
  EXPECT_EQ(demo_set_name("a/b"), 0);
  EXPECT_EQ(demo_set_name(".hidden"), 0);
  EXPECT_STREQ(demo_name, "");
  ASSERT_TRUE(files_write(world.home() + "demos/mine.qzdemo", "keep"));
  ASSERT_EQ(demo_set_name("mine.qzdemo"), 1);
  std::string recorded = record(3);
  EXPECT_FALSE(recorded.empty());
  EXPECT_EQ(files_slurp(world.home() + "demos/mine.qzdemo"), "keep");
  EXPECT_EQ(files_slurp(world.home() + "demos/default.qzdemo"), recorded);
  EXPECT_STREQ(demo_name, "");
  ASSERT_EQ(demo_set_name("second.qzdemo"), 1);
  recorded = record(3);
  EXPECT_TRUE(recorded.empty());  // renamed away
  EXPECT_FALSE(files_exists(world.home() + "demos/default.qzdemo"));
  EXPECT_FALSE(files_slurp(world.home() + "demos/second.qzdemo").empty());
}

// The Playback Race list, made at start-up, gains the race demos recorded since: the
// default demo once however often it is recorded, a renamed one under its new name
// (and not as "default", which it no longer is), never a time-trial lap.
TEST_F(demo_test, RecordedDemosJoinThePlaybackList) {
  demo_list_t saved = demo_list;
  demo_list = demo_list_t{};
  auto listed = [] {
    std::string all;
    for (int i = 0; i < demo_list.count; i++) all += std::string(demo_list.files[i]) + "=" + demo_list.names[i] + ";";
    return all;
  };
  restart_race(nullptr, 0, 0, 0, 1000, 0);
  for (int t = 0; t < 3; t++) race_tick();
  demo_record_stop();
  EXPECT_EQ(listed(), "");
  ASSERT_EQ(demo_set_name("first.qzdemo"), 1);
  record(3);
  EXPECT_EQ(listed(), "demos/first.qzdemo=first;");
  record(3);
  record(3);
  EXPECT_EQ(listed(), "demos/first.qzdemo=first;demos/default.qzdemo=default;");
  // A name that is taken leaves the recording in the default demo, listed already.
  ASSERT_EQ(demo_set_name("first.qzdemo"), 1);
  record(3);
  EXPECT_EQ(listed(), "demos/first.qzdemo=first;demos/default.qzdemo=default;");
  // Named while it records: the default demo is renamed away and leaves the list.
  races_gates(3, gate_robot);
  restart_race(gate_assignments, 0, 1, 0, 3, 0);
  race_tick();
  ASSERT_EQ(demo_set_name("third.qzdemo"), 1);
  demo_record_stop();
  EXPECT_EQ(listed(), "demos/first.qzdemo=first;demos/third.qzdemo=third;");
  demo_list_add("lastlap.qzdemo");
  demo_list_add("demos/notes.txt");
  EXPECT_EQ(demo_list.count, 2);
  demo_list_clear();
  EXPECT_EQ(demo_list.count, 0);
  demo_list = saved;
}

TEST(demo_fields, OutsideTextLosesBarsAndLineBreaks) {
  char out[64];
  demo_clean_field(out, sizeof out, "a|b\rc\nd|");
  EXPECT_STREQ(out, "abcd");
  demo_clean_field(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(demo_frame_size(4), 26);
  EXPECT_EQ(demo_frame_size(5), 39);
  EXPECT_EQ(demo_frame_size(6), 0);
}

}  // namespace
