// The built game with sound: under SDL's dummy audio driver it opens audio through the
// mixer driver and ends the audio thread on an orderly shutdown; with --record-audio
// it writes whole 1380-byte blocks, one per race tick. Each run goes on until what the
// test needs is there (a log line, so many blocks), on the test's own X server.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/e2e_process.h"
#include "support/files_roots.h"
#include "support/platform_xvfb.h"

namespace {

// Runs the game (installed in the build's game folder) until `ready` holds (checked
// while it runs, with the child), then asks it to stop with SIGTERM; its exit code,
// -2 when it did not shut down, -3 when it ended or hung before it was ready.
int run_game(const files_temp_roots& roots, const std::vector<std::string>& args,
             const std::function<bool(e2e_child*)>& ready) {
  e2e_options options = e2e_roots_options(roots);
  options.qz_home = std::string(KV_BINARY).substr(0, std::string(KV_BINARY).rfind('/'));
  options.out = options.err = e2e_inherit;
  e2e_child c;
  if (!e2e_spawn(&c, options, args)) return -1;
  bool was_ready = ready(&c);
  e2e_signal(&c, SIGTERM);
  int code = e2e_wait(&c, 120);
  if (!was_ready) return -3;
  return c.timed_out ? -2 : code;
}

std::function<bool(e2e_child*)> log_line(const files_temp_roots& roots, const char* text) {
  std::string path = roots.home + "lastlog.txt";
  return [path, text](e2e_child* c) { return e2e_wait_for_log(c, path, text, 120); };
}

std::function<bool(e2e_child*)> file_size(const std::string& path, size_t bytes) {
  return [path, bytes](e2e_child* c) { return e2e_wait_for_size(c, path, bytes, 300); };
}

TEST(AudioGame, OpensThroughThePerSoundBufferDriverAndShutsDownCleanly) {
  KV_NEED_DISPLAY();
  files_temp_roots roots;
  EXPECT_EQ(run_game(roots, {}, log_line(roots, "Audio opened!")), 0);
  std::string log = files_slurp(roots.home + "lastlog.txt");
  for (const char* line : {"Opening dsnd audio...", "Audio opened!", "Closing audio"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_LT(log.find("Closing audio"), log.find("Destroying window")) << log;
}

TEST(AudioGame, RecordAudioWritesOneBlockPerRaceTick) {
  KV_NEED_DISPLAY();
  files_temp_roots roots;
  std::string file = roots.base + "/capture.raw";
  EXPECT_EQ(run_game(roots, {"--record-audio", file, "--track", "duruvuzuri"}, file_size(file, 1380 * 32)), 0)
      << "32 blocks of race ticks in " << file;
  std::string log = files_slurp(roots.home + "lastlog.txt");
  EXPECT_NE(log.find("Opening readback audio..."), std::string::npos) << log;
  std::string bytes = files_slurp(file);
  EXPECT_EQ(bytes.size() % 1380, 0u);
  EXPECT_GE(bytes.size(), 1380u * 32);
}

// The same race recorded twice with the same inputs (a fixed frame advance, the robot
// of gate 1 riding the default track) gives the same samples, tick for tick; the
// engines are heard, not silence.
TEST(AudioGame, RecordAudioOfTheSameRaceIsIdenticalTwice) {
  KV_NEED_DISPLAY();
  // A quarter of a second of race, however long the machine takes to ride it.
  const size_t blocks = 32;
  std::string capture[2];
  for (int run = 0; run < 2; run++) {
    files_temp_roots roots;
    std::string file = roots.base + "/capture.raw";
    EXPECT_EQ(run_game(roots, {"--lock-fps=32", "--record-audio", file, "--track", "duruvuzuri"},
                       file_size(file, 1380 * blocks)),
              0)
        << blocks << " blocks of race ticks in " << file;
    capture[run] = files_slurp(file);
    ASSERT_EQ(capture[run].size() % 1380, 0u);
  }
  size_t common = std::min(capture[0].size(), capture[1].size());
  ASSERT_GE(common, 1380u * blocks) << "too little of the race was recorded";
  EXPECT_TRUE(capture[0].compare(0, common, capture[1], 0, common) == 0);
  size_t loud = 0;
  for (size_t i = 0; i < common; i++)
    if (std::abs((int)(unsigned char)capture[0][i] - 128) > 2) loud++;
  EXPECT_GT(loud, common / 20) << "the engine sound is missing";
}

}  // namespace
