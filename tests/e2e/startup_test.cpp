// The real program started from outside: the command line's messages and exit codes,
// the window on the test's own Xvfb, video capture on standard output, and the
// orderly shutdown on SIGINT, SIGTERM and the window's close request. Every run gets
// fresh QZ_HOME and XDG_DATA_HOME folders; QZ_HOME links the built zzzz.saf.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/e2e_process.h"
#include "support/e2e_window.h"
#include "support/platform_xvfb.h"

namespace {

struct RunResult {
  int exit_code = -1;
  std::string out, err, log;
};

RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, double timeout = 120) {
  e2e_home home;
  e2e_options options = e2e_home_options(home);
  options.env = env;
  e2e_child c;
  e2e_spawn(&c, options, args);
  RunResult r;
  r.exit_code = e2e_wait(&c, timeout);
  r.out = c.out;
  r.err = c.err;
  r.log = e2e_read_file(home.log);
  return r;
}

// ---- the command line

TEST(CommandLine, BadValuesNameTheirOption) {
  const char* options[] = {"--texture-detail", "--ground-texture-detail", "--roostfrequency", "--erode",
                           "--detail",         "--max-detail-distance",   "--lod-scale",      "--lod-bias",
                           "--lock-fps",       "--fake-lag",              "--fake-loss",      "--chase-center"};
  for (const char* option : options) {
    RunResult r = run({std::string(option) + "=abc"});
    EXPECT_EQ(r.exit_code, 1) << option;
    EXPECT_EQ(r.err, std::string("Bad arg for ") + option + "\n") << option;
    // The same with the value as the next argument.
    RunResult r2 = run({option, "abc"});
    EXPECT_EQ(r2.exit_code, 1) << option;
    EXPECT_NE(r2.err.find(std::string("Bad arg for ") + option), std::string::npos) << option;
  }
  RunResult last = run({"--nosound", "--lod-scale"});  // given last: no value at all
  EXPECT_EQ(last.exit_code, 1);
  EXPECT_EQ(last.err, "Bad arg for --lod-scale\n");
}

TEST(CommandLine, UnknownOptionsAndSecondFile) {
  RunResult r = run({"--nosound", "--no-such-option"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "bad option '--no-such-option'\n");
  RunResult r2 = run({"first.qzdemo", "second.qzdemo"});
  EXPECT_EQ(r2.exit_code, 1);
  EXPECT_EQ(r2.err, "Too many files!\n");
  // After "--" a name with a hyphen is a file, and a second file is still too many.
  RunResult r3 = run({"--", "-x.qzdemo", "-y.qzdemo"});
  EXPECT_EQ(r3.exit_code, 1);
  EXPECT_EQ(r3.err, "Too many files!\n");
}

TEST(CommandLine, ValuesBothWaysClampsAndConnect) {
  // --debug logs what the options stored; with the dummy video driver the run then
  // ends where the window would open.
  struct Case {
    std::vector<std::string> args;
    std::string expect;
  } cases[] = {
      {{"--debug", "--texture-detail=9"}, "texture_mip_drop 4 ground_texture_mip_drop 4"},
      {{"--debug", "--texture-detail", "9"}, "texture_mip_drop 4 ground_texture_mip_drop 4"},
      {{"--debug", "--lod-scale=0"}, "lod_scale 1e-06"},
      {{"--debug", "--fake-lag=5000"}, "fake_lag 1 "},
      {{"--debug", "--fake-lag", "5000"}, "fake_lag 1 "},
      {{"--debug", "--connect=kelvane:race.example.org"}, "server 'race.example.org'"},
      {{"--debug", "--connect", "host.example.org"}, "server 'host.example.org'"},
  };
  for (Case& c : cases) {
    RunResult r = run(c.args, {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.log.find(c.expect), std::string::npos) << c.args[1] << "\n" << r.log;
  }
}

TEST(CommandLine, DummyVideoDriverCannotOpenTheWindow) {
  RunResult r = run({"--nosound", "--debug"}, {"SDL_VIDEODRIVER=dummy"});
  EXPECT_EQ(r.exit_code, 1) << r.err << r.log;
  // It got past the data check, the options and the track scan to the window.
  EXPECT_NE(r.log.find("Options: "), std::string::npos) << r.log;
  EXPECT_EQ(r.err.find("No tracks found"), std::string::npos) << r.err;
}

// ---- the window (on the test's own Xvfb)

struct Window : ::testing::Test {
  void SetUp() override {
    std::string why = e2e_window_start();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override { platform_display_stop(); }
  // Starts the game and waits until its window is up and has drawn a few frames of
  // the main loop; false (with the reason) when it never got there.
  ::testing::AssertionResult start(e2e_child* c, const e2e_home& home, const std::vector<std::string>& args) {
    if (!e2e_spawn(c, e2e_home_options(home), args)) return ::testing::AssertionFailure() << "not started";
    if (!e2e_wait_for_log(c, home.log, "GL_VERSION:", 120))
      return ::testing::AssertionFailure() << "no \"GL_VERSION:\" in the log";
    window = e2e_find_window(c->pid);
    if (!window) return ::testing::AssertionFailure() << "no window of the game's process on the display";
    if (!e2e_window_frames(c, window, 5)) return ::testing::AssertionFailure() << "the window drew no 5 frames";
    return ::testing::AssertionSuccess();
  }
  unsigned long window = 0;
};

TEST_F(Window, OpensDrawsAndShutsDownOnSigint) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    e2e_home home;
    e2e_child c;
    ASSERT_TRUE(start(&c, home, {"--nosound"}));
    e2e_signal(&c, sig);
    EXPECT_EQ(e2e_wait(&c, 120), 0) << "the orderly shutdown ends with exit code 0";
    std::string log = e2e_read_file(home.log);
    size_t create = log.find("Creating window");
    size_t context = log.find("Creating OpenGL context");
    size_t dealloc = log.find("Deallocating bikes");
    size_t finished = log.find("Finished deallocating bikes");
    size_t closing = log.find("Deleting OpenGL context");
    EXPECT_NE(create, std::string::npos) << log;
    EXPECT_LT(create, context) << log;
    EXPECT_LT(context, dealloc) << log;
    EXPECT_LT(dealloc, finished) << log;
    EXPECT_LT(finished, closing) << log;
  }
}

TEST_F(Window, RecordVideoWritesP6FramesOfTheWindowSize) {
  e2e_home home;
  e2e_child c;
  ASSERT_TRUE(e2e_spawn(&c, e2e_home_options(home),
                        {"--nosound", "--debug", "--lock-fps=32", "--record-video", "--track=duruvuzuri"}));
  // Frames follow each other on standard output, "P6\n<w> <h>\n255\n" and w*h*3
  // bytes, all of the window's size. Counted, not timed: a loaded machine just takes
  // longer to write them.
  const int wanted = 10;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  std::vector<e2e_frame> frames;
  e2e_frame f;
  while ((int)frames.size() < wanted && e2e_next_frame(&c, &f, deadline)) frames.push_back(f);
  unsigned long window = e2e_find_window(c.pid);
  e2e_frame shown;
  bool grabbed = window && e2e_window_grab(window, &shown);
  e2e_signal(&c, SIGINT);
  EXPECT_EQ(e2e_wait(&c, 120), 0) << "the orderly shutdown ends with exit code 0";
  std::string log = e2e_read_file(home.log);
  if (frames.empty() && log.find("duruvuzuri -> ") == std::string::npos)
    GTEST_SKIP() << "the data holds no default track yet";
  ASSERT_EQ((int)frames.size(), wanted) << "whole P6 frames on standard output before the hang bound";
  ASSERT_TRUE(grabbed) << "the game's window on the display";
  for (size_t i = 0; i < frames.size(); i++) {
    EXPECT_EQ(frames[i].width, shown.width) << "frame " << i;
    EXPECT_EQ(frames[i].height, shown.height) << "frame " << i;
  }
}

TEST_F(Window, CloseRequestEndsThroughTheOrderlyShutdown) {
  e2e_home home;
  e2e_child c;
  ASSERT_TRUE(start(&c, home, {"--nosound"}));
  // The close button's request, to the game's own window.
  ASSERT_TRUE(platform_send_close_request(window));
  EXPECT_EQ(e2e_wait(&c, 120), 0) << "the orderly shutdown ends with exit code 0";
  std::string log = e2e_read_file(home.log);
  EXPECT_NE(log.find("Deallocating bikes"), std::string::npos) << log;
  EXPECT_NE(log.find("Finished deallocating bikes"), std::string::npos) << log;
}

}  // namespace
