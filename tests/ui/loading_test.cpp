// The loading screen drawn under Xvfb: black around the title picture, the status
// line at the top left (and in the log), the version text at the bottom right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/hud_frame.h"
#include "support/render_fixtures.h"
#include "ui/hud.h"

namespace {

TEST(loading, TitleStatusLineAndVersion) {
  if (!hud_gl_ready()) GTEST_SKIP() << "needs an X display and the built game's pictures";
  hud_frame f(640, 480, 1, 0, 1);
  hud_text_log log(480);
  draw_loading_screen("Loading bikes...");
  f.read();
  if (const char* dir = getenv("KV_HUD_PNG")) f.write_png(std::string(dir) + "/loading.png");
  const hud_drawn_text* message = log.find("Loading bikes...");
  ASSERT_NE(message, nullptr) << log.all();
  EXPECT_NEAR(message->x, 0, 1);
  EXPECT_NEAR(message->y, 480 / 25.0f, 1);  // the first of 25 lines
  EXPECT_EQ(message->rgba[0] + message->rgba[1] + message->rgba[2] + message->rgba[3], 4);
  const hud_drawn_text* version = log.find("2011-02-20 snapshot");
  ASSERT_NE(version, nullptr);
  EXPECT_NEAR(version->y, 480, 1);
  EXPECT_GT(version->x, 320);
  EXPECT_EQ(version->rgba[0], 0.75f);
  EXPECT_NE(render_log_text().find("Loading bikes...\n"), std::string::npos);
  // Black around the picture, the title's sky inside its square (a square of half
  // the view's height: 240 pixels in the middle).
  for (auto xy : {std::pair<int, int>{100, 240}, {540, 240}, {320, 100}, {320, 380}}) {
    const unsigned char* p = f.at(xy.first, xy.second);
    EXPECT_EQ(p[0] + p[1] + p[2], 0) << xy.first << "," << xy.second;
  }
  const unsigned char* sky = f.at(203, 123);
  EXPECT_NEAR(sky[0], 52, 8);
  EXPECT_NEAR(sky[1], 154, 8);
  EXPECT_NEAR(sky[2], 205, 8);
}

TEST(loading, AnEmptyMessageIsNeitherDrawnNorLogged) {
  if (!hud_gl_ready()) GTEST_SKIP() << "needs an X display and the built game's pictures";
  std::string before = render_log_text();
  hud_frame f(640, 480);
  hud_text_log log(480);
  draw_loading_screen("");
  ASSERT_EQ(log.texts.size(), 1u) << log.all();
  EXPECT_EQ(log.texts[0].text, "2011-02-20 snapshot");
  EXPECT_EQ(render_log_text(), before);
}

}  // namespace
