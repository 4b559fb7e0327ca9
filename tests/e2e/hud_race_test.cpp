// The built game started on the default track on the test's own X server with
// --record-video: the loading screen logs every step of the race restart, and the
// recorded frames of the race show the HUD (the tachometer dial in the bottom-right
// corner with its needle, the pit board in the bottom-left corner).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/e2e_process.h"
#include "support/platform_xvfb.h"
#include "support/files_roots.h"

namespace {

TEST(HudRace, RestartMessagesOnTheLoadingScreenAndTheHudInTheRace) {
  KV_NEED_DISPLAY();
  files_temp_roots roots;
  ASSERT_TRUE(files_write(roots.install + "zzzz.saf", files_slurp(KV_ARCHIVE_PATH)));
  e2e_options options = e2e_roots_options(roots);
  options.dummy_audio = false;
  options.err = e2e_inherit;
  e2e_child c;
  ASSERT_TRUE(e2e_spawn(&c, options,
                        {"--nosound", "--track=duruvuzuri", "--lock-fps=32", "--record-video", "--width=640",
                         "--height=480"}));

  // Frame 40 at 32 frames per second: the race clock is past the opening, the riders
  // wait behind the gates.
  e2e_frame frame;
  int frames = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (frames < 40 && e2e_next_frame(&c, &frame, deadline)) frames++;
  e2e_signal(&c, SIGTERM);
  // Keep draining so that the game never blocks on a full pipe while it shuts down.
  e2e_wait(&c, 30);

  std::string log = files_slurp(roots.home + "lastlog.txt");
  const char* const steps[] = {"Resetting...\n",     "Remembering lines...\n", "Cleaning up...\n",
                               "Loading track...\n", "Analyzing lines...\n",    "Loading bikes...\n"};
  for (const char* step : steps) EXPECT_NE(log.find(step), std::string::npos) << step << log;
  // In the order the restart takes them: the track loader shows its own step.
  for (size_t k = 1; k < sizeof steps / sizeof steps[0]; k++)
    EXPECT_LT(log.find(steps[k - 1]), log.find(steps[k])) << steps[k];

  ASSERT_EQ(frames, 40) << log;
  if (const char* dir = getenv("KV_HUD_PNG")) {
    FILE* f = fopen((std::string(dir) + "/race_frame.ppm").c_str(), "wb");
    if (f) {
      fprintf(f, "P6\n%d %d\n255\n", frame.width, frame.height);
      fwrite(frame.rgb.data(), 1, frame.rgb.size(), f);
      fclose(f);
    }
  }
  const int W = frame.width, H = frame.height;
  // The dial's radius is 0.2334 of half the screen height; its face is dark (28, 28, 32),
  // and the needle (191, 0, 0) lies within it, inside the dial's red zone (from 0.8 of
  // the radius out).
  const int r = (int)(0.2334025 * H / 2);
  const int cx = W - r, cy = H - r;
  int dark = 0, needle = 0;
  for (int y = cy - r; y < H; y++)
    for (int x = cx - r; x < W; x++) {
      const unsigned char* p = frame.at(x, y);
      dark += p[0] == 28 && p[1] == 28 && p[2] == 32;
      bool inner = (x - cx) * (x - cx) + (y - cy) * (y - cy) < (int)(0.78 * r) * (int)(0.78 * r);
      needle += inner && p[0] == 191 && p[1] == 0 && p[2] == 0;
    }
  EXPECT_GT(dark, r * r);
  EXPECT_GT(needle, 20);
  // The pit board's light panel (242, 238, 222) in the bottom-left corner.
  int panel = 0;
  for (int y = H / 2; y < H; y++)
    for (int x = 0; x < W / 3; x++) {
      const unsigned char* p = frame.at(x, y);
      panel += std::abs(p[0] - 242) < 6 && std::abs(p[1] - 238) < 6 && std::abs(p[2] - 222) < 6;
    }
  EXPECT_GT(panel, W * H / 60);
}

}  // namespace
