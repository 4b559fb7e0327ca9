// The config file across runs of the real program: start-up reads "@config" before the
// command line (an option overrides a config value), shutdown writes it, and a second
// run keeps what the first one changed. Each run ends through the orderly shutdown
// (SIGINT once the window is up). Fresh QZ_HOME and XDG_DATA_HOME; QZ_HOME links the
// built zzzz.saf.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/e2e_process.h"
#include "support/platform_xvfb.h"

namespace {

// Runs the game with the arguments until its window is up, then asks it to shut down;
// the exit code (-1 when it never came up or did not end; -100 - code when it ended
// before its window was up). The log goes to log_path.
int run_game(const e2e_home& home, const std::vector<std::string>& args, const std::string& log_path) {
  e2e_options options = e2e_home_options(home);
  options.log_file = log_path;
  options.out = options.err = e2e_discard;
  e2e_child c;
  if (!e2e_spawn(&c, options, args)) return -1;
  if (!e2e_wait_for_log(&c, log_path, "GL_VERSION:", 120)) {
    bool ended = !e2e_running(&c);
    int code = e2e_wait(&c, 0);
    return ended && code >= 0 ? -100 - code : -1;
  }
  e2e_signal(&c, SIGINT);
  return e2e_wait(&c, 120);
}

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

class SettingsPersist : public ::testing::Test {
 protected:
  void SetUp() override {
    KV_NEED_DISPLAY();
  }
};

TEST_F(SettingsPersist, WithoutAConfigTheDefaultsAreWrittenAtExit) {
  e2e_home home;
  ASSERT_EQ(run_game(home, {"--nosound"}, home.dir + "/log1.txt"), 0) << e2e_read_file(home.dir + "/log1.txt");
  std::string config = e2e_read_file(home.config);
  EXPECT_EQ(config.rfind("xres=640\nyres=480\n", 0), 0u) << config;
  EXPECT_TRUE(has_line(config, "laps=5.000000"));
  EXPECT_TRUE(has_line(config, "bike=crf250(2009)"));
  EXPECT_TRUE(has_line(config, "rider_texture=default"));
  EXPECT_TRUE(has_line(config, "video_mode=Default Fullscreen"));
  EXPECT_TRUE(has_line(config, "screenshot_key=(k)s"));
  EXPECT_FALSE(std::ifstream(home.config + ".tmp").good());
}

TEST_F(SettingsPersist, AnOptionOverridesTheConfigAndASecondRunKeepsTheFirstRunsChanges) {
  e2e_home home;
  {
    std::ofstream f(home.config, std::ios::binary);
    f << "xres=1024\r\nlaps=7\nbike=yz125\nbike_texture=alt2\nname=Second Run\nthrottle_key=(0.5,1)Joystick1-Y\n";
  }
  // First run: the option beats the file's xres; everything else comes from the file.
  ASSERT_EQ(run_game(home, {"--nosound", "--width=800"}, home.dir + "/log1.txt"), 0)
      << e2e_read_file(home.dir + "/log1.txt");
  std::string first = e2e_read_file(home.config);
  EXPECT_TRUE(has_line(first, "xres=800")) << first;
  EXPECT_TRUE(has_line(first, "laps=7.000000"));
  EXPECT_TRUE(has_line(first, "bike=yz125"));
  EXPECT_TRUE(has_line(first, "bike_texture=alt2"));
  EXPECT_TRUE(has_line(first, "name=Second Run"));
  EXPECT_TRUE(has_line(first, "throttle_key=(0.500000,1.000000)Joystick1-Y"));

  // Second run without options: the first run's width stays.
  ASSERT_EQ(run_game(home, {"--nosound"}, home.dir + "/log2.txt"), 0) << e2e_read_file(home.dir + "/log2.txt");
  EXPECT_EQ(e2e_read_file(home.config), first);
}

}  // namespace
