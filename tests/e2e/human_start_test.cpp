// The real program under a private Xvfb, played the way a person starts a race: New
// Race from the main menu with the player on gate 1 and robots on gates 2 to 6, Start,
// and the throttle key held down (xdotool keydown) from before the gates drop. The
// player's bike must leave the start pad. Where it is comes from the race's own demo
// ("Record Demo" on), which the game flushes every tick: frame z of the player (the
// first recorded rider) at each race tick, never from how long the test waited.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "support/e2e_process.h"
#include "support/e2e_window.h"
#include "support/platform_xvfb.h"

namespace {

// What the demo shows so far.
struct demo_view {
  int riders = 0, start_tick = 0;
  std::string first_plate;      // the first recorded rider's plate number
  int ticks = 0;                // whole ticks of frames written
  int left_pad_tick = -1;       // first tick at which the player's frame is past the pad
  float player_z = -1, start_z = -1;
};

constexpr int frame_bytes = 39;
constexpr float world_size = 1024.0f;  // the shipped track: 513 samples 2 ft apart
// The gates stand at z = 900 facing north (-z); the flat start pad ends at z = 650.
constexpr float pad_end_z = 650.0f;

float field3(const unsigned char* p) { return (float)(p[0] | p[1] << 8 | p[2] << 16) / 16777215.0f; }

demo_view read_demo(const std::string& path) {
  demo_view v;
  std::string data = e2e_read_file(path);
  int time_limit = 0, laps = 0;
  if (sscanf(data.c_str(), "QZ05 %d %d %d %d", &v.riders, &time_limit, &laps, &v.start_tick) != 4) return v;
  // Header: the first line, the track line, two lines per rider.
  size_t at = 0;
  for (int line = 0; line < 2 + 2 * v.riders; line++) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) return v;
    if (line == 3) v.first_plate = data.substr(at, end - at);
    at = end + 1;
  }
  if (v.riders <= 0) return v;
  const size_t tick_bytes = (size_t)v.riders * frame_bytes;
  v.ticks = (int)((data.size() - at) / tick_bytes);
  for (int t = 0; t < v.ticks; t++) {
    const unsigned char* f = (const unsigned char*)data.data() + at + (size_t)t * tick_bytes;  // slot 0 first
    float z = field3(f + 6) * world_size;
    if (t == 0) v.start_z = z;
    v.player_z = z;
    if (v.left_pad_tick < 0 && z < pad_end_z) v.left_pad_tick = t;
  }
  return v;
}

class HumanStart : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why = e2e_window_start();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    if (window) platform_shell("xdotool keyup --window " + std::to_string(window) + " x >/dev/null 2>&1");
    e2e_window_stop(&game);
  }
  void key(const char* name) { e2e_window_key(&game, window, name, 300); }  // a tick or more apart

  e2e_child game;
  unsigned long window = 0;
};

TEST_F(HumanStart, ThrottleHeldThroughTheCountdownRidesOffTheStartPad) {
  e2e_home home(false);
  // The player on gate 1, five robots beside him, the race recorded.
  {
    std::ofstream config(home.config);
    config << "record=Yes\nnumber=777\nslot00=Human\n";
    for (int g = 1; g <= 5; g++) config << "slot0" << g << "=Robot\n";
  }
  e2e_options o = e2e_home_options(home);
  o.out = e2e_discard;
  ASSERT_TRUE(e2e_spawn(&game, o, {"--nosound"}));
  ASSERT_TRUE(e2e_wait_for_log(&game, home.log, "GL_VERSION:", 30)) << e2e_read_file(home.log) << game.err;
  window = e2e_find_window(game.pid, 100);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  // Main menu: New Race (selected) -> the New Race screen; Down to Start and Enter.
  const std::string log_before = e2e_read_file(home.log);
  key("Return");
  key("Down");
  key("Return");
  const std::string demo = home.xdg + "/Kelvane/demos/default.qzdemo";
  // The race has restarted once the demo holds its first frames; the gates drop 13 to
  // 15 s of race time later, so the throttle goes down well before.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  demo_view v;
  while (std::chrono::steady_clock::now() < deadline && e2e_running(&game)) {
    e2e_drain(&game);
    v = read_demo(demo);
    if (v.ticks > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(v.ticks, 0) << "no race was recorded\n" << e2e_read_file(home.log);
  ASSERT_GE(v.riders, 2);
  ASSERT_EQ(v.first_plate, "777") << "the player is not the first recorded rider";
  ASSERT_LT(v.ticks, v.start_tick) << "the gates dropped before the throttle went down";
  platform_shell("xdotool keydown --window " + std::to_string(window) + " x >/dev/null 2>&1");

  // Wait for the player's bike to leave the pad (bounded only to end a hang).
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (std::chrono::steady_clock::now() < deadline && e2e_running(&game)) {
    e2e_drain(&game);
    v = read_demo(demo);
    if (v.left_pad_tick >= 0 || v.ticks > v.start_tick + 20 * 128) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string log = e2e_read_file(home.log);
  EXPECT_EQ(log.find("false start"), std::string::npos) << log;
  ASSERT_GE(v.left_pad_tick, 0) << "the player is still at z = " << v.player_z << " (started at z = " << v.start_z
                                << ") " << v.ticks - v.start_tick << " ticks after the drop\n"
                                << log.substr(log_before.size());
  // Never before the gates dropped, and a few seconds of race time after it.
  EXPECT_GT(v.left_pad_tick, v.start_tick);
  EXPECT_LE(v.left_pad_tick - v.start_tick, 10 * 128);
}

}  // namespace
