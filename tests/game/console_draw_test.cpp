// The console screen drawn under Xvfb and read back: the dark veil over the game, grey
// ring lines in the rows above the edit line, the scroll-back marker on the last row,
// and the edit line's stored rectangle.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/console.h"
#include "game/mainloop.h"
#include "game/util.h"
#include "support/hud_frame.h"
#include "ui/menu.h"

namespace {

constexpr int W = 640, H = 480;  // 4:3, so one layout row is H / 53 pixels
constexpr float row_px = (float)H / 53;

// The brightest red value between rows first..last of the layout.
int brightest(const hud_frame& f, int first, int last) {
  int best = 0;
  for (int y = (int)(first * row_px) + 1; y < (int)((last + 1) * row_px) - 1; y++)
    for (int x = 0; x < W; x++) best = std::max(best, (int)f.at(x, y)[0]);
  return best;
}

struct console_draw : ::testing::Test {
  void SetUp() override {
    saved_size[0] = window_size[0], saved_size[1] = window_size[1];
    if (!hud_gl_ready()) GTEST_SKIP() << "needs an X display and the built game's pictures";
    console_clear();
    console_reset();
    menu_row = 0;
    window_size[0] = W, window_size[1] = H;
  }
  int saved_size[2];
  void TearDown() override {
    window_size[0] = saved_size[0], window_size[1] = saved_size[1];
    console_clear();
    console_reset();
  }
};

TEST_F(console_draw, VeilDarkensTheGame) {
  hud_frame f(W, H, 1, 1, 1);
  draw_console();
  f.read();
  const unsigned char* corner = f.at(W - 4, H - 4);  // below the edit line: no text
  EXPECT_NEAR(corner[0], 64, 3);
  EXPECT_NEAR(corner[2], 64, 3);
  EXPECT_GT(console_edit_line.rect.x1, console_edit_line.rect.x0) << "the edit line's rectangle is stored";
  EXPECT_GT(console_edit_line.rect.y0, (int)(49 * row_px)) << "the edit line under the 50 ring rows";
}

TEST_F(console_draw, RingLinesFillTheRowsInGrey) {
  {
    hud_frame f(W, H);
    draw_console();
    f.read();
    EXPECT_LT(brightest(f, 0, 49), 10) << "an empty ring draws nothing";
  }
  for (int i = 0; i < 50; i++) console_printf("message number %d", i);
  hud_frame f(W, H);
  draw_console();
  f.read();
  for (int row : {0, 25, 49}) {
    int b = brightest(f, row, row);
    EXPECT_GT(b, 120) << "row " << row;
    EXPECT_LT(b, 215) << "grey, not white: row " << row;
  }
}

TEST_F(console_draw, ScrolledBackShowsTheMarkerOnTheLastRow) {
  // One line back, row 48 shows the third newest line (row 49 holds the marker).
  console_printf("third newest");
  console_print("");
  console_print("");
  console_scroll = 1;
  hud_frame f(W, H);
  draw_console();
  f.read();
  EXPECT_GT(brightest(f, 49, 49), 40) << "the marker";
  EXPECT_GT(brightest(f, 48, 48), 120) << "the third newest line";
  EXPECT_LT(brightest(f, 0, 47), 10);
}

}  // namespace
