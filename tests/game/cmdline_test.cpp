// The option matcher and the option table, driven in process (the end-to-end tests
// check the same messages and exit codes from outside).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/cmdline.h"

namespace {

// Runs one command line through parse_command_line with a program name at argv[0]. cmdline_reset
// comes first because the options are globals: without it, a value set by one call would still be
// there in the next. The tests expect -1 when parsing succeeds and 1 when an argument is refused.
int parse(std::vector<std::string> args) {
  cmdline_reset();
  std::vector<char*> argv;
  static std::string program = "kelvane";
  argv.push_back(program.data());
  for (std::string& a : args) argv.push_back(a.data());
  return parse_command_line((int)argv.size() - 0, argv.data());
}

TEST(MatchOption, ValueAfterEqualsOrAsNextArgument) {
  EXPECT_EQ(parse({"--width=800"}), -1);
  EXPECT_EQ(window_width, 800);
  EXPECT_EQ(parse({"--width", "801", "--height", "602"}), -1);
  EXPECT_EQ(window_width, 801);
  EXPECT_EQ(window_height, 602);
  // A name that only begins like an option is not that option.
  EXPECT_EQ(parse({"--widthx=3"}), 1);
}

TEST(MatchOption, ValuedOptionGivenLastHasNoValue) {
  // A text option given last takes the empty text and parsing goes on, while a number option in
  // the same place is refused.
  EXPECT_EQ(parse({"--track"}), -1);
  EXPECT_STREQ(start_track, "");
  EXPECT_EQ(parse({"--lod-scale"}), 1);  // converts as an empty text: bad
}

TEST(MatchOption, DoubleHyphenEndsTheOptions) {
  EXPECT_EQ(parse({"--", "-odd.qzdemo"}), -1);
  EXPECT_STREQ(demo_file_arg, "-odd.qzdemo");
  // The empty name also shows that the file from the call before was reset.
  EXPECT_EQ(parse({"--"}), -1);
  EXPECT_STREQ(demo_file_arg, "");
  EXPECT_EQ(parse({"--", "--fugly"}), -1);  // after "--" an option name is a file
  EXPECT_STREQ(demo_file_arg, "--fugly");
  // Still 0, so the name after "--" was not taken as the option as well.
  EXPECT_EQ(flat_shading, 0);
}

TEST(Options, Clamps) {
  // 9 is cut to the limit of 4. The ground value was not given, so it follows the general one.
  EXPECT_EQ(parse({"--texture-detail=9"}), -1);
  EXPECT_EQ(texture_mip_drop, 4);
  EXPECT_EQ(ground_texture_mip_drop, 4);
  // A negative value is raised to 0, and a ground value given on its own is kept instead of
  // following.
  EXPECT_EQ(parse({"--texture-detail=-3", "--ground-texture-detail=2"}), -1);
  EXPECT_EQ(texture_mip_drop, 0);
  EXPECT_EQ(ground_texture_mip_drop, 2);
  // Zero is accepted but raised to a tiny positive scale.
  EXPECT_EQ(parse({"--lod-scale=0"}), -1);
  EXPECT_FLOAT_EQ(lod_scale, 1e-6f);
  // Lag is given in milliseconds and kept in seconds: 250 becomes 0.25, and 5000 would be 5 but is
  // cut to 1. Loss stops at 100.
  EXPECT_EQ(parse({"--fake-lag=5000", "--fake-loss=150"}), -1);
  EXPECT_DOUBLE_EQ(fake_lag, 1.0);
  EXPECT_EQ(fake_loss, 100);
  EXPECT_EQ(parse({"--fake-lag=250"}), -1);
  EXPECT_NEAR(fake_lag, 0.25, 1e-9);
  EXPECT_EQ(parse({"--roostfrequency=5000", "--erode=2"}), -1);
  EXPECT_EQ(roost_frequency, 1000);
  EXPECT_FLOAT_EQ(erode, 1.0f);
}

TEST(Options, FlagsAndValues) {
  EXPECT_EQ(parse({"--fugly", "--nosound", "--nolearn", "--super-debug", "--warp", "--record-video",
                   "--lock-fps=32", "--editor", "--hidden-hud", "--hidden-pause", "--depth", "24",
                   "--chase-center=1,2.5,-3"}),
            -1);
  EXPECT_EQ(flat_shading, 1);
  EXPECT_EQ(no_sound, 1);
  EXPECT_EQ(learn_flag, 0);
  EXPECT_EQ(verbose, 2);
  EXPECT_EQ(warp_mode, 1);
  EXPECT_EQ(record_video, 1);
  EXPECT_FLOAT_EQ(lock_fps, 32.0f);
  EXPECT_EQ(editor_enabled, 1);
  EXPECT_EQ(show_hud, 0);
  EXPECT_EQ(show_pause_text, 0);
  EXPECT_EQ(colour_depth, 24);
  // The option takes three numbers split by commas; the error test below shows that two are
  // refused.
  EXPECT_FLOAT_EQ(chase_center[1], 2.5f);
  EXPECT_FLOAT_EQ(chase_center[2], -3.0f);
}

TEST(Options, ConnectStripsItsPrefixAndDropsTheTrack) {
  // The track comes first here, so --connect has to clear a track that was already set. The
  // "kelvane:" prefix is removed, but "host:19800" stays whole, as its colon belongs to a port.
  EXPECT_EQ(parse({"--track=duruvuzuri", "--connect=kelvane:race.example.org"}), -1);
  EXPECT_STREQ(server_address, "race.example.org");
  EXPECT_STREQ(start_track, "");
  EXPECT_EQ(parse({"--connect", "host:19800"}), -1);
  EXPECT_STREQ(server_address, "host:19800");
}

TEST(Options, ErrorsEndWithExitCode1) {
  const char* bad[] = {"--texture-detail=x", "--ground-texture-detail=x", "--roostfrequency=x",
                       "--erode=x",          "--detail=x",                "--max-detail-distance=x",
                       "--lod-scale=x",      "--lod-bias=x",              "--lock-fps=x",
                       "--fake-lag=x",       "--fake-loss=x",             "--chase-center=1,2",
                       "--lod-scale=nan",    "--unknown",                 "-x"};
  for (const char* arg : bad) EXPECT_EQ(parse({arg}), 1) << arg;
  // One demo file is the limit; a second one is an error.
  EXPECT_EQ(parse({"one.qzdemo", "two.qzdemo"}), 1);
  EXPECT_EQ(parse({"one.qzdemo"}), -1);
  EXPECT_STREQ(demo_file_arg, "one.qzdemo");
}

TEST(Options, LockFpsRefusesRatesTheLoopCannotHonour) {
  // Tiny rates would sleep for ages per frame and run thousands of ticks; huge ones
  // would all but stop game time (and with it the events a quit arrives by).
  for (const char* arg : {"--lock-fps=1e-30", "--lock-fps=0.001", "--lock-fps=0.5", "--lock-fps=1e30",
                          "--lock-fps=inf"}) {
    // Capture starts anew for each argument, so the comparison sees that argument's message alone.
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse({arg}), 1) << arg;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad arg for --lock-fps\n") << arg;
  }
  for (const char* arg : {"--lock-fps=1", "--lock-fps=30", "--lock-fps=1000"}) EXPECT_EQ(parse({arg}), -1) << arg;
  // Zero is accepted although it lies below the lowest rate of 1, and is stored as it is.
  EXPECT_EQ(parse({"--lock-fps=0"}), -1);
  EXPECT_EQ(lock_fps, 0.0f);
}

}  // namespace
