// The built game in an online race against a fake race server on 127.0.0.1 (run under
// a virtual X server), whose clock runs on until, mid-race, it sends one tick message
// with the server tick 0x7FFFFFFF. The game must log that it ignores that tick and go
// on racing: its states keep coming every fourth race tick, their race ticks keep
// climbing for seconds afterwards, and the server tick they name stays the real one.
// Everything is bounded by wall time.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_process.h"
#include "support/files_roots.h"
#include "support/net_fake_server.h"
#include "support/platform_xvfb.h"

namespace {

using bytes = std::vector<uint8_t>;
using wall = std::chrono::steady_clock;

struct heard_state {
  int race_tick;
  int server_tick;  // the highest server tick the client names
};

}  // namespace

TEST(NetClock, AServerTickOf0x7FFFFFFFMidRaceIsIgnoredAndTheRaceGoesOn) {
  KV_NEED_DISPLAY();
  files_temp_roots roots;
  ASSERT_TRUE(files_write(roots.install + "zzzz.saf", files_slurp(KV_ARCHIVE_PATH)));
  fs_join join;
  join.folder = "duruvuzuri";
  ASSERT_TRUE(fs_track_digest(roots, join.folder.c_str(), join.digest));

  fake_server fs;
  ASSERT_TRUE(fake_server_open(&fs));
  e2e_options options = e2e_roots_options(roots);
  options.out = options.err = e2e_inherit;
  e2e_child c;
  ASSERT_TRUE(e2e_spawn(&c, options, {"--nosound", "--debug", "--connect", "127.0.0.1:" + std::to_string(fs.port)}));

  std::vector<heard_state> states;
  size_t states_at_hostile = 0;  // states heard before the hostile tick went out
  int server_tick = 100;  // the server's own clock
  int racing = 0, hostile_sent = 0, stopped = 0;
  auto start = wall::now();
  auto last_tick = start;
  while (wall::now() - start < std::chrono::seconds(90)) {
    for (const bytes& m : fake_server_drain(&fs)) {
      if (fs_answer_join(&fs, m, join)) continue;
      if (m[0] == 9 && !racing) {
        racing = 1;
        fake_server_send(&fs, fs_int_message(10, {join.race_id, server_tick, 0}));
      }
      if (m[0] == 11 && m.size() == 60) {
        states.push_back({fs_int_at(m, 17), fs_int_at(m, 13)});
        fake_server_send(&fs, fs_states(join.race_id, server_tick, fs_int_at(m, 17), {}));
      }
    }
    auto now = wall::now();
    if (racing && now - last_tick > std::chrono::milliseconds(100)) {
      server_tick += 13;  // 128 ticks a second
      last_tick = now;
      fake_server_send(&fs, fs_int_message(10, {join.race_id, server_tick, 0}));
    }
    if (states.size() >= 32 && !hostile_sent) {
      hostile_sent = 1;
      states_at_hostile = states.size();
      fake_server_send(&fs, fs_int_message(10, {join.race_id, INT_MAX, 0}));
    }
    // Three seconds of racing after it (96 states), then the game is ended.
    if (hostile_sent && states.size() >= states_at_hostile + 96 && !stopped) {
      stopped = 1;
      e2e_signal(&c, SIGTERM);
    }
    if (!e2e_running(&c)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  e2e_wait(&c, 20);
  fake_server_close(&fs);

  std::string log = files_slurp(roots.home + "lastlog.txt");
  ASSERT_TRUE(hostile_sent) << log;
  ASSERT_GE(states.size(), states_at_hostile + 96) << "the race stopped after the hostile tick\n" << log;
  EXPECT_NE(log.find("Ignoring server tick 2147483647"), std::string::npos) << log;
  int not_climbing = 0, wrong_server_tick = 0;
  for (size_t i = states_at_hostile; i < states.size(); i++) {
    EXPECT_EQ(states[i].race_tick % 4, 0) << states[i].race_tick;
    not_climbing += states[i].race_tick <= states[i - 1].race_tick;
    wrong_server_tick += states[i].server_tick <= 0 || states[i].server_tick > server_tick;
  }
  EXPECT_EQ(not_climbing, 0);
  EXPECT_EQ(wrong_server_tick, 0);
  printf("after the 0x7FFFFFFF tick: %zu states, race tick %d -> %d, server clock %d\n",
         states.size() - states_at_hostile, states[states_at_hostile].race_tick, states.back().race_tick, server_tick);
  // Three seconds of race ticks went by after the hostile tick.
  EXPECT_GE(states.back().race_tick - states[states_at_hostile].race_tick, 3 * 128 - 8);
  EXPECT_EQ(log.find("Client track modified"), std::string::npos);
}
