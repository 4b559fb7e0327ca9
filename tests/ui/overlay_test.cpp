// The race overlay drawn under Xvfb, read back through the log of drawn texts: the
// results table (unofficial while the field rides on, final with the total time and
// cut-track penalties), the frame-rate, race-time, render-statistics and console
// lines, and the main loop's centred notices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "editor/editor.h"
#include "game/mainloop.h"
#include "game/cmdline.h"
#include "game/race.h"
#include "game/results.h"
#include "game/util.h"
#include "render/camera.h"
#include "render/render_stats.h"
#include "support/hud_frame.h"
#include "support/races_fixture.h"
#include "support/render_fixtures.h"
#include "ui/hud.h"

namespace {

struct overlay : ::testing::Test {
  int saved[4];
  void SetUp() override {
    if (!hud_gl_ready()) GTEST_SKIP() << "needs an X display and the built game's pictures";
    saved[0] = draw_fps, saved[1] = draw_time, saved[2] = draw_render_stats, saved[3] = draw_ping;
    draw_fps = draw_time = draw_render_stats = 0;
    render_console_clear();
    race_fixture_clear();
    race_fixture_race(0, 3, 1792);
    race_state.tick = 8000;
    race_fixture_laps(2, 3);
  }
  void TearDown() override {
    race_fixture_clear();
    draw_fps = saved[0], draw_time = saved[1], draw_render_stats = saved[2], draw_ping = saved[3];
    render_console_clear();
  }
};

bool grey(const hud_drawn_text* t) { return t->rgba[0] == 0.75f && t->rgba[1] == 0.75f && t->rgba[3] == 1; }
bool white(const hud_drawn_text* t) { return t->rgba[0] == 1 && t->rgba[1] == 1 && t->rgba[2] == 1 && t->rgba[3] == 1; }

// Slot 1 ("12") has finished its three laps (8 gates); slot 0 ("7") is two gates short.
TEST_F(overlay, UnofficialResultsListOnlyTheFinishedRiders) {
  race_fixture_rider(0, "7", "kx125", {2000, 3000, 3500, 4000, 4408, 5000});
  race_fixture_rider(1, "12", "kx125", {1990, 2900, 3400, 3900, 4300, 4800, 5300, 5790});
  update_results();
  ASSERT_EQ(race_state.finished, 0);
  hud_frame f(640, 480);
  hud_text_log log(480);
  draw_race_overlay(0);
  for (const char* text : {"Unofficial Results", "No.", "Lap", "Gap", "Best Time", "BLap", " 12", "L3", "  0.000",
                           "0:10.937", "(2)"})
    EXPECT_TRUE(log.has(text)) << text << "\n" << log.all();
  EXPECT_FALSE(log.has("  7")) << log.all();
  EXPECT_FALSE(log.has("Final Results"));
  // Not the viewed rider: grey; the row lies below the title, left to right.
  const hud_drawn_text* plate = log.find(" 12");
  EXPECT_TRUE(grey(plate));
  EXPECT_GT(plate->y, log.find("Unofficial Results")->y);
  EXPECT_LT(plate->x, log.find("L3")->x);
  EXPECT_LT(log.find("L3")->x, log.find("  0.000")->x);
  EXPECT_LT(log.find("0:10.937")->x, log.find("(2)")->x);
}

TEST_F(overlay, FinalResultsShowTotalTimeAndCutTrackPenalties) {
  // Slot 0 skipped gate position 5 and reached 6 only 1092 ticks after 4, where slot 1
  // took 1000: 1000 + 128 - 1092 = 36 ticks (0.28 s) are added to its time.
  race_fixture_rider(0, "7", "kx125", {2000, 3000, 3500, 4000, 4408, -1, 5500, 5982});
  race_fixture_rider(1, "12", "kx125", {1990, 2900, 3400, 3900, 4300, 4800, 5300, 5790});
  update_results();
  ASSERT_EQ(race_state.finished, 1);
  hud_frame f(640, 480, 0.3f, 0.5f, 0.7f);
  hud_text_log log(480);
  draw_race_overlay(0);
  f.read();
  if (const char* dir = getenv("KV_HUD_PNG")) f.write_png(std::string(dir) + "/results.png");
  // (5790 - 1792) / 128 = 31.234 s; slot 0 is (5982 + 36 - 5790) / 128 behind.
  for (const char* text : {"Final Results", " 12", "  7", "  1.781", "Total Race Time: 0:31.234",
                           "  7 penalized 0.28 seconds for cutting track"})
    EXPECT_TRUE(log.has(text)) << text << "\n" << log.all();
  EXPECT_TRUE(white(log.find("  7")));  // the viewed rider
  EXPECT_TRUE(grey(log.find("Total Race Time: 0:31.234")));
  const hud_drawn_text* penalty = log.find("  7 penalized 0.28 seconds for cutting track");
  EXPECT_EQ(penalty->rgba[0], 1);
  EXPECT_EQ(penalty->rgba[1], 0);
  EXPECT_GT(penalty->y, log.find("Total Race Time: 0:31.234")->y);
  EXPECT_GT(log.find("  7")->y, log.find(" 12")->y);  // in classification order
  EXPECT_FALSE(log.has(" 12 penalized 0.00 seconds for cutting track"));
}

TEST_F(overlay, LinesBesideTheTableAndConsoleLinesOldestFirst) {
  race_fixture_rider(0, "7", "kx125", {2000});
  update_results();
  draw_fps = draw_time = 1;
  race_state.tick = 1792 + 192;
  console_print("first line");
  console_print("second line");
  {
    hud_frame f(640, 480);
    hud_text_log log(480);
    draw_race_overlay(0);
    ASSERT_TRUE(log.has("Time - 0:01.5 ")) << log.all();
    const hud_drawn_text* fps = log.find("FPS - 0");
    ASSERT_NE(fps, nullptr) << log.all();
    EXPECT_NEAR(fps->x, 0, 1);  // no results table: at the left edge
    EXPECT_NEAR(fps->y, 480 / 50.0f, 1);
    const hud_drawn_text *a = log.find("first line"), *b = log.find("second line");
    ASSERT_TRUE(a && b) << log.all();
    EXPECT_LT(a->y, b->y);
    EXPECT_GT(a->y, log.find("Time - 0:01.5 ")->y);
  }
  // Before the start the race time stays at 0.
  race_state.tick = 100;
  hud_frame f(640, 480);
  hud_text_log log(480);
  draw_race_overlay(0);
  EXPECT_TRUE(log.has("Time - 0:00.0 ")) << log.all();
}

TEST_F(overlay, LinesMoveRightOfAShownTable) {
  race_fixture_rider(1, "12", "kx125", {1990, 2900, 3400, 3900, 4300, 4800, 5300, 5790});
  race_fixture_rider(0, "7", "kx125", {2000});
  update_results();
  draw_fps = 1;
  hud_frame f(640, 480);
  hud_text_log log(480);
  draw_race_overlay(0);
  const hud_drawn_text* fps = log.find("FPS - 0");
  ASSERT_NE(fps, nullptr) << log.all();
  EXPECT_NEAR(fps->x, 17.5f * 480 / 50.0f, 1);
}

// Over the editor view the lines start right of the sidebar, so a save's console
// message never covers the sidebar's status line.
TEST_F(overlay, InTheEditorLinesStartRightOfTheSidebar) {
  const int saved_mode = render_mode;
  const struct {
    int mode;
    float min_x, max_x;  // pixels in a 640 x 480 frame
  } cases[] = {{mode_chase, 0, 1}, {mode_editor, editor_sidebar_width * 480, editor_sidebar_width * 480 + 12}};
  for (const auto& c : cases) {
    render_mode = c.mode;
    render_console_clear();
    console_print("Can't open 'statues'");
    hud_frame f(640, 480);
    hud_text_log log(480);
    draw_race_overlay(0);
    const hud_drawn_text* t = log.find("Can't open 'statues'");
    ASSERT_NE(t, nullptr) << log.all();
    EXPECT_GE(t->x, c.min_x) << c.mode;
    EXPECT_LE(t->x, c.max_x) << c.mode;
  }
  render_mode = saved_mode;
}

TEST_F(overlay, RenderStatisticsKeepTheirMaxima) {
  race_overlay_render_stats_on();
  render_stats.billboards = 5;
  render_stats.model_triangles = 100;
  {
    hud_frame f(640, 480);
    draw_race_overlay(0);
  }
  render_stats.billboards = 3;
  render_stats.model_triangles = 40;
  {
    hud_frame f(640, 480);
    hud_text_log log(480);
    draw_race_overlay(0);
    EXPECT_TRUE(log.has("Billboards - 3 max=5")) << log.all();
    EXPECT_TRUE(log.has("Model polygons - 40 max=100"));
    for (const char* prefix : {"Ground polygons - ", "Decals - ", "Texture Changes - ", "Shader Changes - "}) {
      bool found = false;
      for (auto& t : log.texts) found |= t.text.rfind(prefix, 0) == 0;
      EXPECT_TRUE(found) << prefix;
    }
  }
  // The console command zeroes the maxima.
  race_overlay_render_stats_on();
  hud_frame f(640, 480);
  hud_text_log log(480);
  draw_race_overlay(0);
  EXPECT_TRUE(log.has("Billboards - 3 max=3")) << log.all();
  draw_render_stats = 0;
  render_stats = render_stats_t{};
}

TEST_F(overlay, NoticesAreCentredOnTheirLine) {
  hud_frame f(640, 480, 0, 0, 0);
  hud_text_log log(480);
  draw_overlay_text(30, 1, "Paused");
  draw_overlay_text(30, 28, "Warmup mode - collisions disabled");
  f.read();
  const hud_drawn_text *paused = log.find("Paused"), *warmup = log.find("Warmup mode - collisions disabled");
  ASSERT_TRUE(paused && warmup) << log.all();
  EXPECT_TRUE(white(paused));
  EXPECT_NEAR(paused->y, 2 * 16, 1);  // the bottom of the second line of 30 (16 px each)
  EXPECT_NEAR(warmup->y, 29 * 16, 1);
  // Centred: as much room left of the text as right of it.
  int lit_min = 640, lit_max = 0;
  for (int y = 16; y < 32; y++)
    for (int x = 0; x < 640; x++)
      if (f.at(x, y)[0] > 128) {
        lit_min = std::min(lit_min, x);
        lit_max = std::max(lit_max, x);
      }
  ASSERT_LT(lit_min, lit_max);
  EXPECT_NEAR(lit_min, 640 - 1 - lit_max, 6);
}

}  // namespace
