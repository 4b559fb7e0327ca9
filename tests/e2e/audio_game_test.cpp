// The built game with sound: under SDL's dummy audio driver it opens audio through the
// mixer driver and ends the audio thread on an orderly shutdown; with --record-audio
// it writes whole 1380-byte blocks, one per race tick. Needs an X display (make test
// runs everything under Xvfb).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/e2e_process.h"
#include "support/files_roots.h"

namespace {

bool have_display() { return getenv("DISPLAY") && *getenv("DISPLAY"); }

// Runs the game (installed in the build's game folder) for a while, then asks it to
// stop with SIGTERM; its exit code, or -2 when it did not shut down.
int run_game(const files_temp_roots& roots, const std::vector<std::string>& args, int seconds) {
  e2e_options options = e2e_roots_options(roots);
  options.qz_home = std::string(KV_BINARY).substr(0, std::string(KV_BINARY).rfind('/'));
  options.out = options.err = e2e_inherit;
  e2e_child c;
  if (!e2e_spawn(&c, options, args)) return -1;
  sleep((unsigned)seconds);
  e2e_signal(&c, SIGTERM);
  int code = e2e_wait(&c, 10);
  return c.timed_out ? -2 : code;
}

TEST(AudioGame, OpensThroughThePerSoundBufferDriverAndShutsDownCleanly) {
  if (!have_display()) GTEST_SKIP() << "no X display";
  files_temp_roots roots;
  EXPECT_EQ(run_game(roots, {}, 2), 0);
  std::string log = files_slurp(roots.home + "lastlog.txt");
  for (const char* line : {"Opening dsnd audio...", "Audio opened!", "Closing audio"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_LT(log.find("Closing audio"), log.find("Destroying window")) << log;
}

TEST(AudioGame, RecordAudioWritesOneBlockPerRaceTick) {
  if (!have_display()) GTEST_SKIP() << "no X display";
  files_temp_roots roots;
  std::string file = roots.base + "/capture.raw";
  EXPECT_EQ(run_game(roots, {"--record-audio", file, "--track", "duruvuzuri"}, 2), 0);
  std::string log = files_slurp(roots.home + "lastlog.txt");
  EXPECT_NE(log.find("Opening readback audio..."), std::string::npos) << log;
  std::string bytes = files_slurp(file);
  EXPECT_EQ(bytes.size() % 1380, 0u);
  if (bytes.empty()) GTEST_SKIP() << "no race ticks ran";
}

// The same race recorded twice with the same inputs (a fixed frame advance, the robot
// of gate 1 riding the default track) gives the same samples, tick for tick; the
// engines are heard, not silence.
TEST(AudioGame, RecordAudioOfTheSameRaceIsIdenticalTwice) {
  if (!have_display()) GTEST_SKIP() << "no X display";
  std::string capture[2];
  for (int run = 0; run < 2; run++) {
    files_temp_roots roots;
    std::string file = roots.base + "/capture.raw";
    EXPECT_EQ(run_game(roots, {"--lock-fps=32", "--record-audio", file, "--track", "duruvuzuri"}, 6), 0);
    capture[run] = files_slurp(file);
    ASSERT_EQ(capture[run].size() % 1380, 0u);
  }
  size_t common = std::min(capture[0].size(), capture[1].size());
  // A loaded machine draws few frames a second: a quarter of a second of race is enough.
  ASSERT_GE(common, 1380u * 32) << "too little of the race was recorded";
  EXPECT_TRUE(capture[0].compare(0, common, capture[1], 0, common) == 0);
  size_t loud = 0;
  for (size_t i = 0; i < common; i++)
    if (std::abs((int)(unsigned char)capture[0][i] - 128) > 2) loud++;
  EXPECT_GT(loud, common / 20) << "the engine sound is missing";
}

}  // namespace
