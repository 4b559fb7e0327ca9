// The race on screen from the real program on the test's own Xvfb: with --lock-fps
// every frame advances the same game time, so the same frame of the default track
// comes out byte for byte the same in two runs, with shader programs on and off; the
// frame shows sky above and the track's dirt and grass below.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/e2e_process.h"
#include "support/platform_xvfb.h"

namespace {

// Runs the game on the default track until it has written frame `index` of its video
// and returns that frame (empty when the game ended first). shaders: the config's
// "Use Shader Programs".
e2e_frame run_and_grab(int index, bool shaders, std::string* log) {
  e2e_home home(false);
  std::ofstream(home.config) << "use_shader=" << (shaders ? "Yes" : "No") << "\n";
  e2e_options options = e2e_home_options(home);
  options.err = e2e_inherit;
  e2e_child c;
  e2e_frame result;
  if (e2e_spawn(&c, options, {"--nosound", "--lock-fps=32", "--record-video", "--track=duruvuzuri"})) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    e2e_frame f;
    for (int frames = 0; e2e_next_frame(&c, &f, until); frames++) {
      if (frames == index) {
        result = f;
        break;
      }
    }
    e2e_signal(&c, SIGINT);
    // Keep draining while the game shuts down.
    e2e_wait(&c, 120);
  }
  if (log) *log = e2e_read_file(home.log);
  return result;
}

TEST(scene_e2e, TheSameFrameOfTheDefaultTrackTwiceWithShadersOnAndOff) {
  KV_NEED_DISPLAY();
  std::vector<unsigned char> with_shaders;
  for (bool shaders : {true, false}) {
    SCOPED_TRACE(shaders ? "shaders on" : "shaders off");
    std::string log;
    e2e_frame a = run_and_grab(48, shaders, &log);
    if (log.find("duruvuzuri -> ") == std::string::npos && a.rgb.empty())
      GTEST_SKIP() << "the data holds no default track";
    ASSERT_FALSE(a.rgb.empty()) << log;
    std::string log_b;
    e2e_frame b = run_and_grab(48, shaders, &log_b);
    ASSERT_FALSE(b.rgb.empty()) << "the second run wrote no frame 48\n" << log_b;
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgb == b.rgb) << "frame 48 differs between two runs";
    // Sky in the top eighth, the track's ground in the lower half.
    int sky = 0, ground = 0, w = a.width, h = a.height;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const unsigned char* p = &a.rgb[((size_t)y * w + x) * 3];
        if (y < h / 8 && p[2] > 150 && p[2] > p[0] + 20) sky++;
        bool green = p[1] > p[0] + 10 && p[1] > p[2] + 10, dirt = p[0] > p[2] + 25 && p[0] >= p[1];
        if (y > h / 2 && (green || dirt)) ground++;
      }
    EXPECT_GT(sky, w * h / 8 / 2);
    EXPECT_GT(ground, w * h / 2 / 3);
    // The setting reaches the renderer: lighting per pixel draws another picture.
    if (shaders) with_shaders = a.rgb;
    else if (!with_shaders.empty()) {
      EXPECT_FALSE(with_shaders == a.rgb);
    }
  }
}

}  // namespace
