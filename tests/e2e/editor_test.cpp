// The real program as the track editor on the test's own Xvfb: started with --editor on
// the test track, Esc closes the main menu and Tab reaches the editor's top view (the
// dark sidebar on the left, the lit map beside it); 's' writes the track files and
// edinfo into the home folder and 'p' writes track.pov. The window's pixels are also
// kept in the build folder (editor_view.ppm) for a look at the view. Every step waits
// for frames, a picture or a file, never for a length of time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/e2e_process.h"
#include "support/e2e_window.h"
#include "support/files_roots.h"
#include "support/platform_xvfb.h"
#include "support/track_builder.h"

namespace {

class EditorGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why = e2e_window_start();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override { e2e_window_stop(&game); }
  void spawn(const files_temp_roots& roots) {
    e2e_options o = e2e_roots_options(roots);
    o.out = e2e_discard;
    e2e_spawn(&game, o, {"--nosound", "--editor", "--track=testtrack"});
  }
  void key(const char* name) { EXPECT_TRUE(e2e_window_key_frames(&game, window, name)) << "frames after " << name; }
  bool wait_for(const std::string& path, double seconds = 120) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      e2e_drain(&game);
      if (files_exists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // What the game wrote to its standard error so far.
  const std::string& err() {
    e2e_drain(&game);
    return game.err;
  }

  e2e_child game;
  unsigned long window = 0;
};

TEST_F(EditorGame, OpensTheEditorViewAndSavesTheTrack) {
  files_temp_roots roots;
  ASSERT_TRUE(build_test_track(roots.install + "testtrack", "testtrack"));
  ASSERT_TRUE(files_write(roots.install + "startgate.shp", "1\n0 2 0 1.5 1 5000 200\n"));
  ASSERT_TRUE(files_write(roots.install + "zzzz.saf", files_slurp(KV_ARCHIVE_PATH)));
  spawn(roots);
  ASSERT_GT(game.pid, 0);
  window = e2e_find_window(game.pid);
  ASSERT_NE(window, 0u) << err();
  // The main loop runs once the window presents frames.
  ASSERT_TRUE(e2e_window_frames(&game, window, 5)) << err();
  platform_shell("xdotool mousemove --window " + std::to_string(window) + " 420 240");
  key("Escape");  // close the main menu
  key("Tab");     // first person -> editor

  // The sidebar panel (20 of 64 units of the height) is darker than the map beside it.
  int sidebar = 0, map = 0;
  auto editor_view = [&](const e2e_frame& view) {
    const int w = view.width, h = view.height;
    auto px = [&](int X, int Y) {
      const unsigned char* p = view.at(X, Y);
      return (int)p[0] + p[1] + p[2];
    };
    sidebar = map = 0;
    for (int y = h / 4; y < h * 3 / 4; y += 8) {
      sidebar += px(h * 20 / 64 - 4, y);
      map += px(w * 3 / 4, y);
    }
    return sidebar * 4 < map * 3 && map > 0;
  };
  e2e_frame view;
  bool shown = e2e_window_wait(&game, window, editor_view, &view);
  std::string shot = std::string(KV_BUILD_DIR) + "/editor_view.ppm";
  if (FILE* f = fopen(shot.c_str(), "wb")) {
    fprintf(f, "P6\n%d %d\n255\n", view.width, view.height);
    fwrite(view.rgb.data(), 1, view.rgb.size(), f);
    fclose(f);
  }
  EXPECT_TRUE(shown) << "the editor's top view: a dark sidebar beside the lit map; last seen sidebar " << sidebar
                     << " map " << map << " (" << shot << ")";

  key("s");
  const std::string folder = roots.base + "/xdg/Kelvane/testtrack/";
  EXPECT_TRUE(wait_for(folder + "edinfo")) << "'s' saves the track into the home folder";
  for (const char* f : {"billboards", "timing_gates", "terrain.hf", "terrain.png", "statues"})
    EXPECT_TRUE(files_exists(folder + f)) << f;
  key("p");
  EXPECT_TRUE(wait_for(folder + "track.pov")) << "'p' writes track.pov";
  EXPECT_NE(files_slurp(folder + "track.pov").find("#declare ground = height_field {"), std::string::npos);
}

}  // namespace
