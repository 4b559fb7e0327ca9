// The headless race runner on the default track: 40 robots placed clear of the ground
// on the start gates, every gate up at the start tick and down 16 ticks later, the
// ticks-per-second figure printed, and the robots' lines written to the home folder
// by the game's own code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/e2e_process.h"
#include "support/files_roots.h"

namespace {

// Runs the race runner with the roots; its standard output and error together.
std::string run(const files_temp_roots& roots, const std::vector<std::string>& args) {
  e2e_options options = e2e_roots_options(roots);
  options.binary = std::string(KV_BUILD_DIR) + "/race_runner";
  options.dummy_audio = false;
  options.err = e2e_to_out;
  e2e_child c;
  if (!e2e_spawn(&c, options, args)) return "";
  e2e_wait(&c, 600);
  return c.out;
}

int number_after(const std::string& text, const std::string& key) {
  size_t p = text.find(key);
  return p == std::string::npos ? -1 : atoi(text.c_str() + p + key.size());
}

TEST(RaceRunner, FortyRobotsOnTheDefaultTrack) {
  files_temp_roots roots;
  ASSERT_TRUE(files_write(roots.install + "zzzz.saf", files_slurp(KV_ARCHIVE_PATH)));
  std::string out = run(roots, {"--data", roots.install, "--robots", "40", "--laps", "2", "--ticks", "2100", "--quiet"});
  SCOPED_TRACE(out);
  ASSERT_NE(out.find("track duruvuzuri, 40 riders"), std::string::npos);
  int start = number_after(out, "start tick ");
  EXPECT_GE(start, 1664);
  EXPECT_LE(start, 1919);
  float lowest = -1, closest = -1;
  size_t p = out.find("placed: lowest frame ");
  ASSERT_NE(p, std::string::npos);
  ASSERT_EQ(sscanf(out.c_str() + p, "placed: lowest frame %f ft above the ground, closest frames %f", &lowest, &closest), 2);
  EXPECT_GT(lowest, 0.5f);
  EXPECT_GT(closest, 2.0f);
  EXPECT_NE(out.find("start gates: 40 of 40 up at the start tick, all down in tick " + std::to_string(start + 16)),
            std::string::npos);
  EXPECT_GT(number_after(out, "ticks per second "), 0);
  EXPECT_NE(out.find("Order (race not finished)"), std::string::npos);
  EXPECT_TRUE(files_exists(roots.home + "duruvuzuri/lines_novice"));
}

TEST(RaceRunner, ScriptedHumanAndRecordedDemo) {
  files_temp_roots roots;
  ASSERT_TRUE(files_write(roots.install + "zzzz.saf", files_slurp(KV_ARCHIVE_PATH)));
  std::string out = run(roots, {"--data", roots.install, "--human", "--robots", "3", "--at", "0:throttle=1,clutch=1",
                                "--record", "--ticks", "300", "--quiet"});
  SCOPED_TRACE(out);
  ASSERT_NE(out.find("4 riders"), std::string::npos);
  std::string demo = files_slurp(roots.home + "demos/default.qzdemo");
  ASSERT_EQ(demo.rfind("QZ05 4 0 2 ", 0), 0u);
  // Header, then 301 ticks of four 39-byte frames.
  size_t header = 0;
  for (int line = 0; line < 2 + 2 * 4; line++) header = demo.find('\n', header) + 1;
  EXPECT_EQ(demo.size(), header + 301u * 4 * 39);
}

}  // namespace
