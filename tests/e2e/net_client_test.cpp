// The built game started with --connect against a fake race server on 127.0.0.1 (run
// on the test's own X server): it contacts the server, introduces itself, loads the
// server's track (the default track, identified by its digest), joins the race with a
// remote rider, sends its states every fourth tick, shows a chat line from the server,
// and says goodbye when it is terminated. The fake server answers each message as it
// comes and advances its race clock in real time, as a server does; the whole
// exchange is only bounded against a hang.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "files/search.h"
#include "support/e2e_process.h"
#include "support/platform_xvfb.h"
#include "support/files_roots.h"
#include "support/net_fake_server.h"
#include "support/platform_child.h"
#include "track/track.h"

namespace {

using bytes = std::vector<uint8_t>;

}  // namespace

TEST(NetClient, JoinsARaceOnTheDefaultTrackAndLeavesAtShutdown) {
  KV_NEED_DISPLAY();
  files_temp_roots roots;
  ASSERT_TRUE(files_write(roots.install + "zzzz.saf", files_slurp(KV_ARCHIVE_PATH)));
  uint8_t digest[20];
  ASSERT_TRUE(fs_track_digest(roots, "duruvuzuri", digest));

  fake_server fs;
  ASSERT_TRUE(fake_server_open(&fs));
  e2e_options options = e2e_roots_options(roots);
  options.out = options.err = e2e_inherit;
  e2e_child c;
  ASSERT_TRUE(e2e_spawn(&c, options, {"--nosound", "--connect", "127.0.0.1:" + std::to_string(fs.port)}));

  // The server side, step by step.
  std::vector<int> heard_types;
  std::vector<int> state_ticks;
  int server_tick = 100, racing = 0, chat_sent = 0, chat_acked = 0, own_rider_text = 0, stopped = 0;
  auto start = std::chrono::steady_clock::now();
  auto last_tick = start;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(300)) {
    for (const bytes& m : fake_server_drain(&fs)) {
      int type = m[0];
      heard_types.push_back(type);
      if (type == 0) fake_server_send(&fs, fs_int_message(2, {0, 4242, 4}));
      if (type == 3) {
        own_rider_text = m.size() > 41 && fs_int_at(m, 1) == 0 && fs_int_at(m, 5) == 4242;
        fake_server_send(&fs, fs_race(1, 0, 2, 1700, digest, "duruvuzuri"));
      }
      if (type == 5) fake_server_send(&fs, fs_text_message(6, 1, 1, "kx125||||\n77\nRemote"));
      if (type == 7) fake_server_send(&fs, fs_text_message(8, 1, 0, "kx250f(2009)||||\n1\nMe"));
      if (type == 9 && !racing) {
        racing = 1;
        fake_server_send(&fs, fs_int_message(10, {1, server_tick, 0}));
      }
      if (type == 11 && m.size() == 60) {
        state_ticks.push_back(fs_int_at(m, 17));
        // The remote rider stands where the client's own rider is.
        fs_state_record rec{};
        rec.w = 1 | (3 << 6);
        rec.tick = server_tick;
        memcpy(rec.frame, m.data() + 21, rider_state_frame_size);
        fake_server_send(&fs, fs_states(1, server_tick, fs_int_at(m, 17), {rec}));
      }
      if (type == 18 && fs_int_at(m, 9) == 0) chat_acked = 1;
    }
    auto now = std::chrono::steady_clock::now();
    if (racing && now - last_tick > std::chrono::milliseconds(100)) {
      server_tick += 13;
      last_tick = now;
      fake_server_send(&fs, fs_int_message(10, {1, server_tick, 0}));
    }
    if (state_ticks.size() >= 20 && !chat_sent) {
      chat_sent = 1;
      fake_server_send(&fs, fs_reliable(0, 19, fs_bytes("hello from the server")));
    }
    if (chat_acked && !stopped) {
      stopped = 1;
      e2e_signal(&c, SIGTERM);
    }
    if (!e2e_running(&c)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  e2e_wait(&c, 0);
  for (const bytes& m : fake_server_drain(&fs)) heard_types.push_back(m[0]);
  fake_server_close(&fs);

  std::string log = files_slurp(roots.home + "lastlog.txt");
  EXPECT_TRUE(own_rider_text);
  EXPECT_TRUE(chat_acked) << log;
  EXPECT_GE(state_ticks.size(), 20u) << log;
  for (size_t i = 0; i < state_ticks.size(); i++) {
    EXPECT_EQ(state_ticks[i] % 4, 0) << state_ticks[i];
    if (i) {
      EXPECT_GT(state_ticks[i], state_ticks[i - 1]);
    }
  }
  EXPECT_NE(log.find("Contacting server"), std::string::npos) << log;
  EXPECT_NE(log.find("Sending client info"), std::string::npos);
  EXPECT_NE(log.find("Sending track acknowledgment"), std::string::npos);
  EXPECT_NE(log.find("Sending bike acknowledgment 1"), std::string::npos);
  EXPECT_NE(log.find("2 laps"), std::string::npos);
  EXPECT_NE(log.find("hello from the server"), std::string::npos);
  EXPECT_EQ(log.find("Client track modified"), std::string::npos);
  EXPECT_NE(log.find("Disconnecting"), std::string::npos);
  ASSERT_FALSE(heard_types.empty());
  EXPECT_EQ(heard_types.back(), 15);  // the goodbye at shutdown
}
